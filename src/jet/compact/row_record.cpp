/*
 * Packs one row into a byte string and reads it back. The layout is two raw RowPointers, a 16-bit
 * event count, and then each event as a kind byte, a 16-bit column, a 32-bit number and a
 * length-prefixed description. After these come a 32-bit field count and each field as a flag byte
 * and length-prefixed bytes. Values are copied in host byte order. EncodeRowRecord does no bounds
 * checks, so RowRecordSize must count exactly the bytes it writes.
 */
#include "jet/compact/row_record.h"

#include <cstring>
#include <stdexcept>

namespace jet::compact {
namespace {

// Places a record into space sized for it beforehand.
class Writer {
 public:
  explicit Writer(std::uint8_t* at) : at_(at) {}
  template <typename T>
  void Put(T value) {
    // memcpy because a value may sit at any offset, with no alignment.
    std::memcpy(at_, &value, sizeof value);
    at_ += sizeof value;
  }
  void PutBytes(const std::uint8_t* data, std::size_t size) {
    Put(static_cast<std::uint32_t>(size));
    if (size > 0) std::memcpy(at_, data, size);
    at_ += size;
  }

 private:
  std::uint8_t* at_;
};

// Reads what EncodeRowRecord wrote; the bytes come from our own temporary
// file, so a short record is a logic error, not damage.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <typename T>
  T Get() {
    T value;
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  std::span<const std::uint8_t> GetBytes() {
    const auto size = Get<std::uint32_t>();
    return {Take(size), size};
  }

 private:
  const std::uint8_t* Take(std::size_t size) {
    // The remaining length is compared, not at_ + size, so a huge length read from a record cannot
    // overflow the sum. at_ never passes bytes_.size(), so the subtraction cannot wrap.
    if (bytes_.size() - at_ < size) throw std::logic_error("row record cut short");
    const std::uint8_t* data = bytes_.data() + at_;
    at_ += size;
    return data;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

constexpr std::uint8_t kNull = 1, kTrue = 2, kDamaged = 4;

}  // namespace

std::size_t RowRecordSize(std::span<const RowEvent> events, std::span<const FieldValue> fields) {
  // The two pointers, the event count and the field count. For example, one event with a 5-byte
  // description and fields of 3 and 0 bytes give 14 + (11 + 5) + (5 + 3) + (5 + 0) = 43.
  std::size_t size = 4 + 4 + 2 + 4;
  for (const RowEvent& e : events) size += 1 + 2 + 4 + 4 + e.description.size();
  for (const FieldValue& f : fields) size += 1 + 4 + f.bytes.size();
  return size;
}

void EncodeRowRecord(RowPointer pointer, RowPointer listed_at, std::span<const RowEvent> events,
                     std::span<const FieldValue> fields, std::uint8_t* out) {
  Writer put(out);
  put.Put(pointer.ToRaw());
  put.Put(listed_at.ToRaw());
  put.Put(static_cast<std::uint16_t>(events.size()));
  for (const RowEvent& e : events) {
    put.Put(static_cast<std::uint8_t>(e.kind));
    put.Put(e.column);
    put.Put(e.number);
    put.PutBytes(reinterpret_cast<const std::uint8_t*>(e.description.data()), e.description.size());
  }
  put.Put(static_cast<std::uint32_t>(fields.size()));
  for (const FieldValue& f : fields) {
    // The three flags share one byte. A null true field is written as 1 | 2 = 3.
    put.Put(static_cast<std::uint8_t>((f.is_null ? kNull : 0) | (f.bool_value ? kTrue : 0) | (f.damaged ? kDamaged : 0)));
    put.PutBytes(f.bytes.data(), f.bytes.size());
  }
}

void DecodeRowRecord(std::span<const std::uint8_t> bytes, RowRecord& record) {
  Reader in(bytes);
  record.pointer = RowPointer::FromRaw(in.Get<std::uint32_t>());
  record.listed_at = RowPointer::FromRaw(in.Get<std::uint32_t>());
  // resize keeps the record's capacity, so a record decoded again and again reuses its vectors.
  record.events.resize(in.Get<std::uint16_t>());
  for (RowEvent& e : record.events) {
    e.kind = static_cast<RowEvent::Kind>(in.Get<std::uint8_t>());
    e.column = in.Get<std::uint16_t>();
    e.number = in.Get<std::int32_t>();
    const auto text = in.GetBytes();
    e.description.assign(reinterpret_cast<const char*>(text.data()), text.size());
  }
  record.fields.resize(in.Get<std::uint32_t>());
  for (FieldValue& f : record.fields) {
    const auto flags = in.Get<std::uint8_t>();
    f.is_null = flags & kNull;
    f.bool_value = flags & kTrue;
    f.damaged = flags & kDamaged;
    const auto data = in.GetBytes();
    // The field views the caller's buffer, so it stays valid only while `bytes` does.
    f.bytes = data;
  }
}

}  // namespace jet::compact
