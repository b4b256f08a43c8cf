/*
 * Creates a new Jet database file through a DatabaseBuilder: table specs become table definitions,
 * caller Values become stored column bytes, and Close writes the catalog rows and commits. The
 * four system tables are declared in the constructor, and user tables are added later with
 * AddTable. Rows are written either one table at a time (BeginRows, Insert, EndRows, tracked by
 * current_ and rows_) or for several tables at once (OpenRows, the InsertInto family, CloseRows,
 * tracked in open_). OpenRows refuses to start while a single-table run is active. Each user table
 * keeps its own AutoNumber counter and a written flag that stops its rows from being written
 * twice.
 */
#include "jet/write/database_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/error.h"
#include "base/unicode.h"
#include "jet/format/page_cipher_encode.h"
#include "jet/format/text_encode.h"
#include "jet/io/error_numbers.h"
#include "jet/write/system_tables.h"

namespace jet::write {
namespace {

// Both the header page and the builder are made from this, so they always agree on version, code
// page, sort order and date.
encode::HeaderSettings Settings(const CreateOptions& o) {
  encode::HeaderSettings s;
  s.version = o.version;
  s.code_page = o.code_page;
  s.sort_order = o.sort_order;
  s.creation_date = o.creation_date;
  return s;
}

// Gives the bytes a column takes in the row's fixed area. Zero means the type is handled
// elsewhere: Boolean gets its own branch, and Text, Binary, Memo and OLE are variable-length.
std::uint16_t FixedSize(ColumnType type) {
  switch (type) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long: case ColumnType::Single: return 4;
    case ColumnType::Currency: case ColumnType::Double: case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return 0;
  }
}

[[noreturn]] void BadSpec(const std::string& what) { throw vondrel::Error(errors::kCorrupt, "cannot create table: " + what); }

// Column numbers follow the spec's order. Fixed columns get consecutive offsets, variable columns
// get consecutive var indexes, and each fixed column records the var index count so far. Example:
// Long, Text, Double gives Long at offset 0 with var_index 0, Text with var_index 0 (the counter
// becomes 1), and Double at offset 4 with length 8 and var_index 1.
TableDefinition DefinitionFor(const TableSpec& spec, const CreateOptions& o) {
  const bool jet3 = o.version == FormatVersion::Jet3;
  TableDefinition t;
  t.version = o.version;
  t.table_type = kTableTypeNormal;
  std::uint16_t fixed_offset = 0, var_index = 0;
  for (std::size_t i = 0; i < spec.columns.size(); ++i) {
    const ColumnSpec& s = spec.columns[i];
    ColumnDefinition c;
    c.name = s.name;
    c.type = s.type;
    c.number = static_cast<std::uint16_t>(i);
    c.second_number = c.number;
    c.sort_order = s.type == ColumnType::Numeric ? 0 : o.sort_order;
    if (jet3) { c.jet3_unknown = 1; c.code_page = o.code_page; }
    if (s.type == ColumnType::Numeric) { c.precision = 18; c.scale = 0; }
    const std::uint16_t fixed = FixedSize(s.type);
    // A Boolean takes no fixed offset and does not advance fixed_offset: Convert passes its value
    // as bool_value, not as bytes.
    if (s.type == ColumnType::Boolean) {
      c.flags = column_flags::kFixed | column_flags::kUpdatable;
      c.length = 1;
      c.var_index = var_index;
    } else if (fixed) {
      c.flags = column_flags::kFixed | column_flags::kUpdatable;
      if (s.autonumber) {
        if (s.type != ColumnType::Long) BadSpec("AutoNumber column " + s.name + " must be Long");
        c.flags |= column_flags::kAutoNumber;
      }
      c.fixed_offset = fixed_offset;
      c.length = fixed;
      c.var_index = var_index;
      fixed_offset = static_cast<std::uint16_t>(fixed_offset + fixed);
    } else {
      c.flags = column_flags::kUpdatable;
      c.var_index = var_index++;
      // A size of 0 means 255. Memo and OLE ignore the size and keep the default length.
      const std::uint16_t size = s.size ? s.size : 255;
      if (s.type == ColumnType::Text) {
        if (size > 255) BadSpec("Text column " + s.name + " longer than 255 characters");
        // Jet4 lengths count bytes at two per character, so Text(50) stores 100. Jet3 stores the
        // character count.
        c.length = jet3 ? size : static_cast<std::uint16_t>(2 * size);
        if (!jet3) c.ext_flags = column_ext_flags::kCompressedUnicode;
      } else if (s.type == ColumnType::Binary) {
        c.length = size;
      } else if (s.type == ColumnType::Memo) {
        if (!jet3) c.ext_flags = column_ext_flags::kCompressedUnicode;
      } else if (s.type != ColumnType::OLE) {
        BadSpec("column " + s.name + " has a type this writer does not create");
      }
    }
    t.columns.push_back(c);
  }
  // var_slots ends as the number of variable-length columns.
  t.max_columns = static_cast<std::uint16_t>(t.columns.size());
  t.var_slots = var_index;
  // Matches exact names. An unknown name throws, and BadSpec is noreturn, so the lambda needs no
  // return after the loop.
  auto column_number = [&](const std::string& name) -> std::uint16_t {
    for (const ColumnDefinition& c : t.columns) if (c.name == name) return c.number;
    BadSpec("index names a missing column " + name);
  };
  for (const IndexSpec& s : spec.indexes) {
    RealIndexDefinition real;
    // Real and logical numbers are both the index's position in spec.indexes, so logical index n
    // always refers to real index n.
    real.number = static_cast<std::uint32_t>(t.real_indexes.size());
    for (const auto& [name, ascending] : s.columns) real.columns.push_back({column_number(name), ascending});
    // Runs after the column lookups, so a missing column throws before this count check.
    if (real.columns.empty() || real.columns.size() > 10) BadSpec("index " + s.name + " needs 1 to 10 columns");
    // A primary key is unique and required whatever its spec's unique and ignore_nulls say.
    if (s.primary_key) real.flags = index_flags::kUnique | index_flags::kRequired;
    else {
      if (s.unique) real.flags |= index_flags::kUnique;
      if (s.ignore_nulls) real.flags |= index_flags::kIgnoreNulls;
    }
    if (!jet3) real.flags |= 0x80;
    LogicalIndexDefinition logical;
    logical.name = s.name;
    logical.number = static_cast<std::int32_t>(t.logical_indexes.size());
    logical.real_index = static_cast<std::int32_t>(real.number);
    logical.type = s.primary_key ? LogicalIndexType::PrimaryKey : LogicalIndexType::Normal;
    logical.cascade_update = 0x04;
    logical.cascade_delete = 0x04;
    t.real_indexes.push_back(std::move(real));
    t.logical_indexes.push_back(std::move(logical));
  }
  return t;
}

// The four-byte stored form of an AutoNumber, the length Convert's fixed-size check expects for a
// Long.
encode::Bytes Le32(std::int32_t v) {
  encode::Bytes b(4);
  encode::PutU32(b, 0, static_cast<std::uint32_t>(v));
  return b;
}

}  // namespace

// header_ is declared before builder_, so it is built before builder_ receives it. The SID mask
// key is later derived from this unmasked page.
DatabaseWriter::DatabaseWriter(const std::filesystem::path& path, const CreateOptions& options)
    : options_(options),
      header_(encode::BuildHeaderPage(Settings(options), nullptr)),
      builder_(path, Settings(options), header_) {
  builder_.SetIndexMemoryBudget(options.index_memory_budget);
  objects_ = builder_.DeclareTable(MSysObjectsDefinition(options.version, options.code_page));
  aces_ = builder_.DeclareTable(MSysACEsDefinition(options.version, options.code_page));
  queries_ = builder_.DeclareTable(MSysQueriesDefinition(options.version, options.code_page));
  relationships_ = builder_.DeclareTable(MSysRelationshipsDefinition(options.version, options.code_page));
}

DatabaseWriter::~DatabaseWriter() = default;

// DefinitionFor runs before DeclareTable, so a duplicate name or a bad spec throws before the
// builder sees any table.
DatabaseWriter::TableHandle DatabaseWriter::AddTable(const TableSpec& spec) {
  for (const TableInfo& t : user_tables_) {
    if (t.name == spec.name) BadSpec("table " + spec.name + " exists");
  }
  const TableHandle handle = builder_.DeclareTable(DefinitionFor(spec, options_));
  user_tables_.push_back({spec.name, handle});
  return handle;
}

const TableDefinition& DatabaseWriter::Definition(TableHandle table) const { return builder_.Table(table); }

// Only user tables are accepted, and each table's rows only once. The counter in the matched
// TableInfo feeds Insert.
void DatabaseWriter::BeginRows(TableHandle table) {
  for (TableInfo& t : user_tables_) {
    if (t.handle == table) {
      if (t.written) throw std::logic_error("rows of " + t.name + " were written already");
      current_ = &t;
      rows_ = &builder_.BeginRows(table);
      return;
    }
  }
  throw std::logic_error("no such table");
}

// Boolean columns are never null and take v.boolean(). A null becomes the next AutoNumber only
// when a counter is given; otherwise the field stays default-constructed. f.bytes views stored[i],
// which is why Fields keeps both vectors together.
void DatabaseWriter::Convert(const TableDefinition& table, const std::vector<Value>& values, std::int32_t* autonumber,
                             Fields& out) {
  if (values.size() != table.columns.size()) throw std::invalid_argument("wrong number of values");
  std::vector<encode::Bytes>& stored = out.stored;
  std::vector<FieldValue>& fields = out.fields;
  // assign resizes and clears both vectors, so a Fields object can be reused across rows.
  stored.assign(values.size(), {});
  fields.assign(values.size(), {});
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ColumnDefinition& c = table.columns[i];
    const Value& v = values[i];
    FieldValue& f = fields[i];
    if (c.type == ColumnType::Boolean) {
      f.is_null = false;
      f.bool_value = v.boolean();
      continue;
    }
    if (v.is_null()) {
      if (c.IsAutoNumber() && autonumber) stored[i] = Le32((*autonumber)++);
      else continue;
    } else if (v.kind() == Value::Kind::Text) {
      stored[i] = options_.version == FormatVersion::Jet4
                      ? encode::EncodeJet4Text(v.text(), c.IsCompressedUnicode())
                      : encode::EncodeCodePageText(v.text(), options_.code_page);
      // The limit counts UTF-16 units, so a character outside the BMP counts as two. Jet4 example:
      // Text(50) has length 100, and a 51-character string needs 102 bytes, so it throws.
      const std::size_t units = vondrel::unicode::Utf8ToUtf16(v.text()).size();
      if (c.type == ColumnType::Text && (options_.version == FormatVersion::Jet4 ? 2 * units : stored[i].size()) > c.length) {
        throw std::invalid_argument("text too long for column " + c.name);
      }
    } else {
      stored[i] = v.bytes();
      // An explicit AutoNumber pushes the counter past itself: with the counter at 3, an explicit
      // 10 moves it to 11, so later nulls do not reuse numbers. Values that are not four bytes are
      // left for the size check below to reject.
      if (c.IsAutoNumber() && autonumber && stored[i].size() == 4) {
        std::int32_t x;
        std::memcpy(&x, stored[i].data(), 4);
        *autonumber = std::max(*autonumber, x + 1);
      }
    }
    if (c.IsFixed() && stored[i].size() != c.length) throw std::invalid_argument("value of the wrong size for column " + c.name);
    f.is_null = false;
    f.bytes = stored[i];
  }
}

// Every row path ends here, both the caller's rows and the system rows.
RowPointer DatabaseWriter::InsertInto(TableBuilder& builder, const TableDefinition& table, const std::vector<Value>& values,
                                std::int32_t* autonumber) {
  Fields row;
  Convert(table, values, autonumber, row);
  return builder.AddRow(row.fields);
}

// Searches user tables only, so system table handles throw here.
DatabaseWriter::TableInfo& DatabaseWriter::Info(TableHandle table) {
  for (TableInfo& t : user_tables_)
    if (t.handle == table) return t;
  throw std::logic_error("no such table");
}

// Finds the builder opened by OpenRows. A table that was never opened, or is already closed,
// throws.
TableBuilder& DatabaseWriter::Open(TableHandle table) {
  for (const auto& [handle, rows] : open_)
    if (handle == table) return *rows;
  throw std::logic_error("OpenRows first");
}

// Refuses a table whose rows are already written, and refuses while a BeginRows run is active.
void DatabaseWriter::OpenRows(TableHandle table) {
  TableInfo& info = Info(table);
  if (info.written) throw std::logic_error("rows of " + info.name + " were written already");
  if (rows_) throw std::logic_error("a table is being written alone");
  open_.emplace_back(table, &builder_.BeginRowsAlongside(table));
}

RowPointer DatabaseWriter::InsertInto(TableHandle table, const std::vector<Value>& values) {
  TableBuilder& rows = Open(table);
  return InsertInto(rows, builder_.Table(table), values, &Info(table).next_autonumber);
}

// Deleted rows get no counter: a null AutoNumber stays null and the counter does not move.
RowPointer DatabaseWriter::InsertDeleted(TableHandle table, const std::vector<Value>& values) {
  TableBuilder& rows = Open(table);
  Fields row;
  Convert(builder_.Table(table), values, nullptr, row);
  return rows.AddDeletedRow(row.fields);
}

// Long-value columns of the old version become null. The loop stops at the shorter of the two
// lengths, and Convert then rejects a `before` of the wrong length. Only `after` consumes
// AutoNumbers.
RowPointer DatabaseWriter::InsertMoved(TableHandle table, const std::vector<Value>& before, const std::vector<Value>& after) {
  TableBuilder& rows = Open(table);
  const TableDefinition& definition = builder_.Table(table);
  std::vector<Value> stale = before;
  for (std::size_t i = 0; i < stale.size() && i < definition.columns.size(); ++i)
    if (IsLongValueType(definition.columns[i].type)) stale[i] = Value::Null();
  Fields old_row, new_row;
  Convert(definition, stale, nullptr, old_row);
  Convert(definition, after, &Info(table).next_autonumber, new_row);
  return rows.AddMovedRow(old_row.fields, new_row.fields);
}

void DatabaseWriter::CloseRows(TableHandle table) {
  // Called only for its check: it throws unless the table is open.
  Open(table);
  builder_.EndRows(table);
  Info(table).written = true;
  std::erase_if(open_, [&](const auto& open) { return open.first == table; });
}

// The same path as InsertInto, but for the table chosen by BeginRows.
RowPointer DatabaseWriter::Insert(const std::vector<Value>& values) {
  if (!rows_) throw std::logic_error("BeginRows first");
  return InsertInto(*rows_, builder_.Table(current_->handle), values, &current_->next_autonumber);
}

void DatabaseWriter::EndRows() {
  if (!rows_) throw std::logic_error("BeginRows first");
  builder_.EndRows();
  current_->written = true;
  rows_ = nullptr;
  current_ = nullptr;
}

// Runs from Close after every user table is written. Under Jet4 each two-byte SID is masked with a
// key taken from the header page; Jet3 stores the bytes as given.
void DatabaseWriter::WriteSystemRows() {
  const FormatVersion version = options_.version;
  const std::uint32_t sid_key = version == FormatVersion::Jet4 ? encode::SidMaskKey(header_.data(), header_.size()) : 0;
  auto sid = [&](std::uint8_t a, std::uint8_t b) {
    encode::Bytes s{a, b};
    if (version == FormatVersion::Jet4) encode::ApplySidMask(sid_key, s.data(), s.size());
    return Value::Binary(s);
  };
  // This one owner value is used for every MSysObjects row.
  const Value engine_owner = sid(0x02, 0x03);
  const Value date = Value::Date(options_.creation_date);

  struct Object {
    std::int32_t id, parent;
    std::string name;
    std::int16_t type;
    std::int32_t flags;
  };
  constexpr auto kEngineFlags = static_cast<std::int32_t>(object_flags::kEngineSystem);
  std::vector<Object> objects = {
      {kTablesContainerId, kRootId, "Tables", object_types::kContainer, kEngineFlags},
      {kDatabasesContainerId, kRootId, "Databases", object_types::kContainer, kEngineFlags},
      {kRelationshipsContainerId, kRootId, "Relationships", object_types::kContainer, kEngineFlags},
      {kMSysDbId, kDatabasesContainerId, "MSysDb", object_types::kDatabase, kEngineFlags},
      {static_cast<std::int32_t>(objects_), kTablesContainerId, "MSysObjects", object_types::kTable, kEngineFlags},
      {static_cast<std::int32_t>(aces_), kTablesContainerId, "MSysACEs", object_types::kTable, kEngineFlags},
      {static_cast<std::int32_t>(queries_), kTablesContainerId, "MSysQueries", object_types::kTable, kEngineFlags},
      {static_cast<std::int32_t>(relationships_), kTablesContainerId, "MSysRelationships", object_types::kTable, kEngineFlags},
  };
  for (const TableInfo& t : user_tables_) {
    // A user table's object id is its handle, with flags 0.
    objects.push_back({static_cast<std::int32_t>(t.handle), kTablesContainerId, t.name, object_types::kTable, 0});
  }
  // Rows go in primary-key (Id) order.
  std::sort(objects.begin(), objects.end(), [](const Object& a, const Object& b) { return a.id < b.id; });
  const TableDefinition& objects_table = builder_.Table(objects_);
  TableBuilder& rows = builder_.BeginRows(objects_);
  for (const Object& o : objects) {
    // Columns not set below stay null.
    std::vector<Value> v(objects_table.columns.size(), Value::Null());
    v[msys_objects::kId] = Value::Long(o.id);
    v[msys_objects::kParentId] = Value::Long(o.parent);
    v[msys_objects::kName] = Value::Text(o.name);
    v[msys_objects::kType] = Value::Integer(o.type);
    v[msys_objects::kDateCreate] = date;
    v[msys_objects::kDateUpdate] = date;
    v[msys_objects::kOwner] = engine_owner;
    v[msys_objects::kFlags] = Value::Long(o.flags);
    // No counter is passed, so the explicit ids are used as given.
    InsertInto(rows, objects_table, v, nullptr);
  }
  builder_.EndRows();

  // Permissions: the engine's defaults for its own objects (admins 02 01,
  // users 02 04, the creator 03 01); user tables inherit those of "Tables".
  struct Ace {
    std::int32_t object;
    std::uint8_t sid_a, sid_b;
    std::int32_t acm;
    bool inheritable;
  };
  std::vector<Ace> aces = {
      {static_cast<std::int32_t>(objects_), 0x03, 0x01, 393216, false},
      {static_cast<std::int32_t>(aces_), 0x03, 0x01, 393216, false},
      {static_cast<std::int32_t>(queries_), 0x03, 0x01, 393216, false},
      {static_cast<std::int32_t>(relationships_), 0x03, 0x01, 917504, false},
      {kTablesContainerId, 0x02, 0x04, 983294, true},
      {kTablesContainerId, 0x03, 0x01, 393217, false},
      {kRelationshipsContainerId, 0x02, 0x04, 983294, true},
      {kRelationshipsContainerId, 0x03, 0x01, 393217, false},
      {kDatabasesContainerId, 0x03, 0x01, 393216, false},
      {kMSysDbId, 0x03, 0x01, 393230, false},
      {kMSysDbId, 0x02, 0x01, 14, false},
      {static_cast<std::int32_t>(queries_), 0x02, 0x01, 20, false},
      {static_cast<std::int32_t>(relationships_), 0x02, 0x01, 20, false},
      {static_cast<std::int32_t>(objects_), 0x02, 0x01, 20, false},
      {kTablesContainerId, 0x02, 0x01, 1048319, true},
      {kRelationshipsContainerId, 0x02, 0x01, 1048575, true},
  };
  for (const TableInfo& t : user_tables_) {
    // Each user table gets three entries, one for each SID group.
    aces.push_back({static_cast<std::int32_t>(t.handle), 0x02, 0x04, 983294, false});
    aces.push_back({static_cast<std::int32_t>(t.handle), 0x03, 0x01, 1048575, false});
    aces.push_back({static_cast<std::int32_t>(t.handle), 0x02, 0x01, 1048319, false});
  }
  // Groups entries by ascending object id, and stable_sort keeps the listed order among entries of
  // the same object.
  std::stable_sort(aces.begin(), aces.end(), [](const Ace& a, const Ace& b) { return a.object < b.object; });
  const TableDefinition& aces_table = builder_.Table(aces_);
  TableBuilder& ace_rows = builder_.BeginRows(aces_);
  for (const Ace& a : aces) {
    std::vector<Value> v(aces_table.columns.size(), Value::Null());
    v[msys_aces::kObjectId] = Value::Long(a.object);
    v[msys_aces::kSid] = sid(a.sid_a, a.sid_b);
    v[msys_aces::kAcm] = Value::Long(a.acm);
    v[msys_aces::kInheritable] = Value::Boolean(a.inheritable);
    InsertInto(ace_rows, aces_table, v, nullptr);
  }
  builder_.EndRows();
  // The tables with no rows still get an empty BeginRows/EndRows pass so that they are written.
  builder_.BeginRows(queries_);
  builder_.EndRows();
  builder_.BeginRows(relationships_);
  builder_.EndRows();
}

// A second call does nothing. A BeginRows run is ended, then each open table is closed, tables
// never written get empty rows, and the catalog is written before the commit.
void DatabaseWriter::Close() {
  if (closed_) return;
  if (rows_) EndRows();
  while (!open_.empty()) CloseRows(open_.front().first);
  for (TableInfo& t : user_tables_) {
    if (!t.written) {
      builder_.BeginRows(t.handle);
      builder_.EndRows();
      t.written = true;
    }
  }
  WriteSystemRows();
  builder_.Commit();
  closed_ = true;
}

}  // namespace jet::write
