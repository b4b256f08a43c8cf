#pragma once
// One column's value in a row, as it passes from the reader to the row
// encoder and the index keys: whether it is NULL, a Boolean's value (kept in
// the null mask, so Boolean columns are never NULL), and the stored bytes.
// The bytes are borrowed: fixed or variable bytes, or for memo/OLE the
// long-value field (the encoder's input) or the assembled value (a key's).

#include <cstdint>
#include <span>

namespace jet {

struct FieldValue {
  bool is_null = true;
  bool bool_value = false;
  std::span<const std::uint8_t> bytes;
};

}  // namespace jet
