#include "jet/compact/row_converter.h"

#include <cstring>

namespace jet::compact {

RowConverter::RowConverter(const CopyJob& job) : job_(job) {
  const std::uint16_t id_column = 0;  // MSysObjects.Id and MSysACEs.ObjectId are column 0
  if (job.id_role != IdColumnRole::None) {
    for (std::size_t i = 0; i < job.target_table.columns.size(); ++i) {
      const ColumnDefinition& c = job.target_table.columns[i];
      if (c.number == id_column && c.type == ColumnType::Long) id_position_ = i;
      if (job.id_role == IdColumnRole::CatalogId && c.name == "Type" && c.type == ColumnType::Integer)
        type_position_ = i;
    }
  }
  // A column of a required index must not become NULL when its value is lost.
  std::vector<bool> required(job.target_table.columns.size(), false);
  for (const RealIndexDefinition& index : job.target_table.real_indexes) {
    if (!index.IsRequired()) continue;
    for (const IndexKeyColumn& k : index.columns) {
      for (std::size_t i = 0; i < job.target_table.columns.size(); ++i)
        if (job.target_table.columns[i].number == k.column_number) required[i] = true;
    }
  }
  for (std::size_t i = 0; i < required.size(); ++i)
    if (required[i]) required_positions_.push_back(i);
}

bool RowConverter::WrittenAsRead(std::span<const FieldValue> fields) const {
  if (id_position_ < fields.size()) return false;
  for (std::size_t i : required_positions_)
    if (i < fields.size() && fields[i].damaged) return false;
  return true;
}

std::span<const FieldValue> RowConverter::Convert(std::span<const FieldValue> fields) {
  if (WrittenAsRead(fields)) return fields;
  values_.assign(fields.begin(), fields.end());
  for (std::size_t i : required_positions_) {
    if (i >= values_.size() || !values_[i].damaged) continue;
    static const std::uint8_t kNothing = 0;
    values_[i].is_null = false;
    values_[i].bytes = {&kNothing, 0};
  }
  if (id_position_ < values_.size() && !values_[id_position_].is_null && values_[id_position_].bytes.size() == 4) {
    std::int32_t id;
    std::memcpy(&id, values_[id_position_].bytes.data(), 4);
    id = IsTableRow() ? TableId(id) : job_.remap.Id(id);
    std::memcpy(id_bytes_, &id, 4);
    values_[id_position_].bytes = id_bytes_;
  }
  return values_;
}

bool RowConverter::IsTableRow() const {
  if (type_position_ >= values_.size() || values_[type_position_].is_null || values_[type_position_].bytes.size() != 2)
    return false;
  std::int16_t type;
  std::memcpy(&type, values_[type_position_].bytes.data(), 2);
  return type == object_types::kTable;
}

// A table's Id is its definition page, which the compaction reads from the
// Id's low 24 bits; high bits on a table row can only be damage, so the
// row gets the new page of the table it was read as.
std::int32_t RowConverter::TableId(std::int32_t old_id) const {
  const std::uint32_t page = static_cast<std::uint32_t>(old_id) & 0x00FFFFFFu;
  return job_.remap.IsTable(page) ? static_cast<std::int32_t>(job_.remap.Page(page)) : job_.remap.Id(old_id);
}

}  // namespace jet::compact
