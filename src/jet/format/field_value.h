#pragma once
// One column's value in a row, as it passes from the reader to the row
// encoder and the index keys: whether it is NULL, a Boolean's value (kept in
// the null mask, so Boolean columns are never NULL), and the stored bytes.
// The bytes are borrowed: fixed or variable bytes, or for memo/OLE the
// long-value field (12-byte header plus any inline data) or, once a reader
// has assembled it, the whole value. Rows hold their fields in the order of
// TableDefinition::columns.

#include <cstdint>
#include <span>

#include "jet/io/byte_view.h"

namespace jet {

struct FieldValue {
  bool is_null = true;  // NULL, or the column did not exist when the row was written
  bool bool_value = false;
  std::span<const std::uint8_t> bytes;
  bool damaged = false;  // a reader could not assemble this memo/OLE value (it then reads as NULL)

  // The bytes with bounds-checked reads.
  io::ByteView view() const { return io::ByteView(bytes); }
};

}  // namespace jet
