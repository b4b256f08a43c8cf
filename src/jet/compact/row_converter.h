#pragma once
// Converts one decoded source row to the values the writer takes, applying
// the Id remapping to the catalog's and the permissions' Id column.

#include <cstdint>
#include <span>
#include <vector>

#include "jet/compact/table_copier.h"

namespace jet::compact {

class RowConverter {
 public:
  explicit RowConverter(const CopyJob& job);
  // The values stay valid until the next call, and while `fields` do: most
  // rows are written as read, and are returned as they came.
  std::span<const FieldValue> Convert(std::span<const FieldValue> fields);

 private:
  bool WrittenAsRead(std::span<const FieldValue> fields) const;
  bool IsTableRow() const;
  std::int32_t TableId(std::int32_t old_id) const;

  const CopyJob& job_;
  std::size_t id_position_ = ~std::size_t{0};
  std::size_t type_position_ = ~std::size_t{0};
  std::vector<std::size_t> required_positions_;  // columns of required indexes
  std::vector<FieldValue> values_;
  std::uint8_t id_bytes_[4] = {};
};

}  // namespace jet::compact
