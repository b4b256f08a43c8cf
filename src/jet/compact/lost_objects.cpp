/*
 * Records the tables a copy lost, by definition page and lower-cased name, and builds row filters
 * that drop catalog, ACE and relationship rows referring to them. A filter returns false for a row
 * to drop. An empty function means every row of that table is kept. FindRelationships must run
 * before the catalog's filter is used, because that filter drops relationship rows by the names it
 * collects.
 */
#include "jet/compact/lost_objects.h"

#include <cctype>

#include "jet/read/catalog.h"

namespace jet::compact {
namespace {

int Position(const TableDefinition& table, const char* column) {
  const ColumnDefinition* found = table.FindColumn(std::string(column));
  return found ? static_cast<int>(found - table.columns.data()) : -1;
}

// Reads a 2- or 4-byte integer; a missing column, a null field or any other size gives 0.
std::int64_t IntegerAt(std::span<const FieldValue> fields, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= fields.size()) return 0;
  const FieldValue& field = fields[position];
  if (field.is_null) return 0;
  switch (field.bytes.size()) {
    case 2: return field.view().I16(0);
    case 4: return field.view().I32(0);
    default: return 0;
  }
}

std::string TextAt(const Database& db, std::span<const FieldValue> fields, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= fields.size()) return {};
  const FieldValue& field = fields[position];
  if (field.is_null) return {};
  return db.DecodeText(field.bytes);
}

}  // namespace

// Compares byte by byte with std::tolower, so only single-byte case differences are ignored, and
// the lengths must match.
bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::char_traits<char>::length(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string LostObjects::Lower(const std::string& name) {
  std::string lowered;
  for (unsigned char ch : name) lowered.push_back(static_cast<char>(std::tolower(ch)));
  return lowered;
}

void LostObjects::Add(std::uint32_t tdef_page, const std::string& name) {
  pages_.insert(tdef_page);
  names_.insert(Lower(name));
}

void LostObjects::FindRelationships(const Database& db, const TableDefinition* relationships) {
  // Nothing to find when no table was lost or there is no relationships table.
  if (empty() || !relationships) return;
  const int name = Position(*relationships, "szRelationship");
  const int object = Position(*relationships, "szObject");
  const int referenced = Position(*relationships, "szReferencedObject");
  ScanOptions options;
  options.assemble_long_values = false;
  options.on_damaged_row = [](RowPointer, const vondrel::Error&) {};  // the copy records them
  options.on_damaged_page = [](std::uint32_t, const vondrel::Error&) {};
  const SalvagePages pages = db.SalvageDataPages(*relationships);
  options.pages = &pages.pages;
  db.ScanRows(
      *relationships,
      [&](const Row& row) {
        // A relationship is recorded when either of its two tables was lost.
        if (IsLostName(TextAt(db, row.fields, object)) || IsLostName(TextAt(db, row.fields, referenced)))
          relationships_.insert(Lower(TextAt(db, row.fields, name)));
        return true;
      },
      options);
}

std::function<bool(std::span<const FieldValue>)> LostObjects::FilterFor(const Database& db,
                                                                         const TableDefinition& table,
                                                                         const std::string& table_name) const {
  if (empty()) return {};
  if (table.tdef_page == kCatalogTdefPage) {
    // A missing column gives position -1, which IntegerAt and TextAt read as 0 or empty.
    const int id = Position(table, "Id"), type = Position(table, "Type"), name = Position(table, "Name");
    return [this, &db, id, type, name](std::span<const FieldValue> fields) {
      const std::int64_t kind = IntegerAt(fields, type);
      const auto object = static_cast<std::uint32_t>(IntegerAt(fields, id));
      // A table's definition page is its Id's low 24 bits, whatever the high byte holds.
      if (kind == object_types::kTable && IsLostPage(object & 0x00FFFFFFu)) return false;
      if (kind == object_types::kRelationship && relationships_.count(Lower(TextAt(db, fields, name)))) return false;
      return true;
    };
  }
  if (SameName(table_name, "MSysACEs")) {
    const int id = Position(table, "ObjectId");
    return [this, id](std::span<const FieldValue> fields) {
      const auto object = static_cast<std::uint32_t>(IntegerAt(fields, id));
      // An ObjectId with any high-byte bit set is kept whatever its low bits, so 0x01000005
      // survives even when page 5 is lost; only a plain page number is looked up.
      return (object & 0xFF000000u) != 0 || !IsLostPage(object);
    };
  }
  if (SameName(table_name, "MSysRelationships")) {
    const int object = Position(table, "szObject"), referenced = Position(table, "szReferencedObject");
    return [this, &db, object, referenced](std::span<const FieldValue> fields) {
      return !IsLostName(TextAt(db, fields, object)) && !IsLostName(TextAt(db, fields, referenced));
    };
  }
  // Other tables get no filter.
  return {};
}

// Cuts an index loose from its related table, with no related page or index and the cascade fields
// set to 0x04. A foreign-key index becomes a normal one.
void DetachRelationship(LogicalIndexDefinition& index) {
  index.related_table_page = 0;
  index.related_index = -1;
  index.related_side = 0;
  index.cascade_update = 0x04;
  index.cascade_delete = 0x04;
  if (index.type == LogicalIndexType::ForeignKey) index.type = LogicalIndexType::Normal;
}

}  // namespace jet::compact
