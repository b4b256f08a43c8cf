/*
 * Describes the MSysObjects catalog as two constant tables, one of columns and one of indexes, and
 * builds definitions and checks from them. SystemColumnDefinition turns one column row into a
 * descriptor for a format version. StandardCatalogDefinition assembles the whole catalog
 * definition from both tables. The two fault checks test a definition read from a file, or one of
 * its decoded rows, against the same column rows. A change to kColumns therefore changes both what
 * is built and what a file's definition must match.
 */
#include "jet/format/catalog_layout.h"

#include <algorithm>

namespace jet {
namespace {

using system_column_flags::kFixed;
using system_column_flags::kSid;
using system_column_flags::kVariable;

// The rows are in ascending number order, which the break in CatalogDefinitionFault relies on. The
// fixed offsets are packed: each is the previous offset plus its length (Id 0+4, ParentId 4+4,
// Type 8+2, the dates 10 and 18, Flags 26). The variable columns take slots 0 to 10 in number
// order. Memo and OLE columns have length 0.
constexpr SystemColumnLayout kColumns[] = {
    {"Id", ColumnType::Long, msys_objects::kId, 0, kFixed, 0, 4},
    {"ParentId", ColumnType::Long, msys_objects::kParentId, 0, kFixed, 4, 4},
    {"Name", ColumnType::Text, msys_objects::kName, 0, kVariable, 0, 510},
    {"Type", ColumnType::Integer, msys_objects::kType, 1, kFixed, 8, 2},
    {"DateCreate", ColumnType::DateTime, msys_objects::kDateCreate, 1, kFixed, 10, 8},
    {"DateUpdate", ColumnType::DateTime, msys_objects::kDateUpdate, 1, kFixed, 18, 8},
    {"Owner", ColumnType::Binary, msys_objects::kOwner, 1, kSid, 0, 510},
    {"Flags", ColumnType::Long, msys_objects::kFlags, 2, kFixed, 26, 4},
    {"Database", ColumnType::Memo, 8, 2, kVariable, 0, 0},
    {"Connect", ColumnType::Memo, 9, 3, kVariable, 0, 0},
    {"ForeignName", ColumnType::Text, 10, 4, kVariable, 0, 510},
    {"RmtInfoShort", ColumnType::Binary, 11, 5, kVariable, 0, 510},
    {"RmtInfoLong", ColumnType::OLE, 12, 6, kVariable, 0, 0},
    {"Lv", ColumnType::OLE, 13, 7, kVariable, 0, 0},
    {"LvProp", ColumnType::OLE, 14, 8, kVariable, 0, 0},
    {"LvModule", ColumnType::OLE, 15, 9, kVariable, 0, 0},
    {"LvExtra", ColumnType::OLE, 16, 10, kVariable, 0, 0},
};

// These arrays have static storage, so the spans in kIndexes stay valid; the ParentIdName key runs
// ParentId, then Name.
constexpr std::uint16_t kParentIdName[] = {msys_objects::kParentId, msys_objects::kName};
constexpr std::uint16_t kIdKey[] = {msys_objects::kId};

// Listed in number order (0, then 1), not in the name order that files use.
constexpr SystemIndexLayout kIndexes[] = {
    {"ParentIdName", 0, LogicalIndexType::Normal, index_flags::kUnique, kParentIdName},
    {"Id", 1, LogicalIndexType::PrimaryKey, index_flags::kUnique, kIdKey},
};

}  // namespace

std::span<const SystemColumnLayout> CatalogColumns() { return kColumns; }

std::span<const SystemIndexLayout> CatalogIndexes() { return kIndexes; }

// The descriptor comes straight from the layout row; sort order 1033 is set for both versions, and
// a code page only for Jet 3.
ColumnDefinition SystemColumnDefinition(const SystemColumnLayout& layout, FormatVersion version,
                                        std::uint16_t code_page) {
  ColumnDefinition c;
  c.name = layout.name;
  c.type = layout.type;
  c.number = layout.number;
  c.var_index = layout.var_index;
  c.flags = layout.flags;
  // A variable column's offset is zeroed whatever the row holds, so only fixed columns carry a
  // place in the fixed area.
  c.fixed_offset = (layout.flags & column_flags::kFixed) ? layout.fixed_offset : 0;
  c.length = layout.length;
  c.sort_order = 1033;
  if (version == FormatVersion::Jet3) {
    c.jet3_unknown = 1;
    c.code_page = code_page;
    // Jet 3 Text and Binary lengths are halved, so Name's 510 becomes 255.
    if (c.type == ColumnType::Text || c.type == ColumnType::Binary) c.length = static_cast<std::uint16_t>(c.length / 2);
  }
  return c;
}

// Every column of kColumns and every index of kIndexes is added, each index as a real index paired
// with a logical index of the same number.
TableDefinition StandardCatalogDefinition(FormatVersion version, std::uint16_t code_page) {
  TableDefinition t;
  t.version = version;
  t.tdef_page = kCatalogTdefPage;
  t.pages = {kCatalogTdefPage};
  t.table_type = kTableTypeSystem;
  for (const SystemColumnLayout& layout : CatalogColumns()) {
    const ColumnDefinition c = SystemColumnDefinition(layout, version, code_page);
    // max_columns is the highest column number plus one, so LvExtra (number 16) gives 17.
    t.max_columns = std::max<std::uint16_t>(t.max_columns, static_cast<std::uint16_t>(c.number + 1));
    // Fixed columns are left out, so var_slots is the highest variable slot plus one: LvExtra's
    // slot 10 gives 11.
    if (!c.IsFixed()) t.var_slots = std::max<std::uint16_t>(t.var_slots, static_cast<std::uint16_t>(c.var_index + 1));
    t.columns.push_back(c);
  }
  t.column_count = static_cast<std::uint16_t>(t.columns.size());
  for (const SystemIndexLayout& layout : CatalogIndexes()) {
    RealIndexDefinition real;
    real.number = static_cast<std::uint32_t>(layout.number);
    // Each key column is marked ascending.
    for (std::uint16_t column : layout.key_columns) real.columns.push_back({column, true});
    // Jet 4 sets bit 0x80 on top of the layout's flags; Jet 3 stores them unchanged.
    real.flags = version == FormatVersion::Jet4 ? static_cast<std::uint8_t>(layout.jet3_flags | 0x80) : layout.jet3_flags;
    t.real_indexes.push_back(real);
    LogicalIndexDefinition logical;
    logical.name = layout.name;
    logical.number = layout.number;
    logical.real_index = layout.number;
    logical.type = layout.type;
    logical.cascade_update = 0x04;
    logical.cascade_delete = 0x04;
    t.logical_indexes.push_back(logical);
  }
  // The counts must match the vectors filled above: 2 real and 2 logical indexes.
  t.real_index_count = static_cast<std::uint32_t>(t.real_indexes.size());
  t.logical_index_count = static_cast<std::uint32_t>(t.logical_indexes.size());
  return t;
}

// Returns the first fault found, in column-number order. A column is found by name, and is then
// checked for its type, its number, and its place (the same fixed offset, or the same variable
// slot).
std::optional<std::string> CatalogDefinitionFault(const TableDefinition& definition) {
  for (const SystemColumnLayout& layout : CatalogColumns()) {
    // The check covers only numbers 0 to 7 (Id to Flags); Database and the later columns may be
    // absent or differ.
    if (layout.number > msys_objects::kFlags) break;
    const ColumnDefinition* column = definition.FindColumn(std::string(layout.name));
    if (!column) return std::string("it lacks the column ") + layout.name;
    const bool fixed = (layout.flags & column_flags::kFixed) != 0;
    // For example, Type must be fixed at offset 8, so a definition with Type at offset 10, or as a
    // variable column, is refused.
    const bool placed = fixed ? column->IsFixed() && column->fixed_offset == layout.fixed_offset
                              : !column->IsFixed() && column->var_index == layout.var_index;
    if (column->type != layout.type || column->number != layout.number || !placed)
      return std::string("its column ") + layout.name + " has another type, number or place";
  }
  return std::nullopt;
}

// Only Id, ParentId, Name and Type are checked, in that order, and the first NULL among them is
// reported.
std::optional<std::string> CatalogRowFault(const TableDefinition& catalog, std::span<const FieldValue> fields) {
  for (const std::uint16_t number : {msys_objects::kId, msys_objects::kParentId, msys_objects::kName, msys_objects::kType}) {
    const ColumnDefinition* column = catalog.FindColumn(number);
    if (!column) continue;  // a definition without it is refused before its rows are read
    // The offset of the found descriptor within catalog.columns is also the field's index, because
    // rows hold their fields in column order.
    const auto position = static_cast<std::size_t>(column - catalog.columns.data());
    // A row too short to reach the column is not counted as a fault.
    if (position < fields.size() && fields[position].is_null)
      return "the catalog row has no " + column->name + ", which every object has";
  }
  return std::nullopt;
}

}  // namespace jet
