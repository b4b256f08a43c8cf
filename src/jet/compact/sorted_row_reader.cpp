/*
 * The reading thread runs the sorter's merge and decodes each record. It assembles the record's
 * long values when asked, and Place copies the row into the batch being filled. Full batches go to
 * full_ under mutex_. Next consumes them on the calling thread and returns each drained batch to
 * empty_ for reuse. Only kBatches batches are ever made, so the reading thread waits in
 * TakeEmptyBatch when the caller falls behind. The destructor sets stopping_, which makes that
 * wait throw Stopped and unwind the merge. A failure of the merge is stored and rethrown by Next
 * only once full_ is empty.
 */
#include "jet/compact/sorted_row_reader.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/error.h"

namespace jet::compact {
namespace {

// Few enough batches that the rows read ahead stay a few MiB.
constexpr std::size_t kBatches = 3;

// std::less_equal gives a total order even for pointers into different buffers, where the built-in
// <= does not. The result is true when `view` lies wholly inside `bytes`.
bool Within(std::span<const std::uint8_t> view, std::span<const std::uint8_t> bytes) {
  const std::less_equal<const std::uint8_t*> at_or_before;
  return at_or_before(bytes.data(), view.data()) && at_or_before(view.data() + view.size(), bytes.data() + bytes.size());
}

}  // namespace

// It counts what the rows use, not the capacity reserved.
std::size_t SortedRowReader::Batch::size() const {
  return bytes.size() + fields.size() * sizeof(FieldValue) + rows.size() * sizeof(Placed);
}

void SortedRowReader::Batch::Clear() {
  // A buffer grown for one oversized row is released. Reserving kBatchBytes again restores the
  // capacity that Place relies on to keep views from moving.
  if (bytes.capacity() > kBatchBytes) {  // grown for one large row: not kept
    bytes = {};
    bytes.reserve(kBatchBytes);
  }
  // Nor are the lists of one row with more fields than a batch holds.
  if (fields.capacity() * sizeof(FieldValue) > kBatchBytes) fields = {};
  // clear keeps each vector's capacity, so a reused batch allocates nothing for ordinary rows.
  bytes.clear();
  fields.clear();
  events.clear();
  damage.clear();
  rows.clear();
}

SortedRowReader::SortedRowReader(RowSorter& sorter, const Database& source, const TableDefinition& table,
                                 bool read_long_values, bool report_damage)
    : sorter_(sorter),
      source_(source),
      table_(table),
      read_long_values_(read_long_values),
      report_damage_(report_damage),
      thread_([this] { Read(); }) {}

SortedRowReader::~SortedRowReader() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock so that the predicate in TakeEmptyBatch sees it when woken.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

const SortedRow* SortedRowReader::Next() {
  for (;;) {
    // The spans view the lists of reading_, which stays in place until this loop hands it back
    // after its last row.
    if (reading_ && next_row_ < reading_->rows.size()) {
      const Placed& placed = reading_->rows[next_row_++];
      row_.pointer = placed.pointer;
      row_.listed_at = placed.listed_at;
      row_.events = std::span(reading_->events).subspan(placed.events_at, placed.event_count);
      row_.long_value_damage = std::span(reading_->damage).subspan(placed.damage_at, placed.damage_count);
      row_.fields = std::span(reading_->fields).subspan(placed.fields_at, placed.field_count);
      return &row_;
    }
    std::unique_lock lock(mutex_);
    if (reading_) {
      // A batch returned here may wake the reading thread, which may be waiting in TakeEmptyBatch.
      empty_.push_back(std::move(reading_));
      changed_.notify_all();
    }
    // ended_ is set only after the last batch is queued, so an empty full_ with ended_ means every
    // row has been handed out.
    changed_.wait(lock, [&] { return !full_.empty() || ended_; });
    if (full_.empty()) {
      if (end_failure_) std::rethrow_exception(end_failure_);
      return nullptr;
    }
    reading_ = std::move(full_.front());
    full_.pop_front();
    next_row_ = 0;
  }
}

void SortedRowReader::Read() {
  std::exception_ptr failure;
  try {
    ScanOptions options;  // the long-value reads consult only the damage report
    if (report_damage_) {
      options.on_damaged_value = [this](RowPointer, const ColumnDefinition& column, const vondrel::Error& error) {
        // The column's position is its offset in table_.columns, since the column reported is one
        // of table_'s.
        const auto position = static_cast<std::uint16_t>(&column - table_.columns.data());
        row_damage_.push_back({position, error.number(), error.description()});
      };
    }
    sorter_.Merge([&](RowSorter::Bytes, std::uint64_t, RowSorter::Bytes payload) {
      DecodeRowRecord(payload, record_);
      // Cleared before the long values are read, so row_damage_ holds only this row's damage when
      // Place moves it into the batch.
      row_damage_.clear();
      if (read_long_values_)
        source_.AssembleLongValuesApart(table_, record_.pointer, record_.fields, long_values_, options);
      Place(payload);
    });
  } catch (const Stopped&) {
    // The destructor is waiting to join. Nothing is queued and ended_ stays unset, since no one
    // calls Next any more.
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only this thread writes largest_batch_, so the separate load and store cannot lose an update.
  if (filling_) largest_batch_ = std::max(largest_batch_.load(), filling_->size());
  std::lock_guard lock(mutex_);
  // The last partial batch is queued before ended_ and end_failure_ are set, so Next hands out its
  // rows before rethrowing.
  if (filling_) full_.push_back(std::move(filling_));
  ended_ = true;
  end_failure_ = failure;
  changed_.notify_all();
}

// Copies the decoded row into the batch being filled: the record's bytes,
// then each long value read apart from them, with the fields made to view
// the copies.
void SortedRowReader::Place(std::span<const std::uint8_t> payload) {
  std::size_t needed = payload.size();
  for (const FieldValue& field : record_.fields)
    if (field.bytes.size() > 0 && !Within(field.bytes, payload)) needed += field.bytes.size();
  const std::size_t cost = needed + record_.fields.size() * sizeof(FieldValue) + sizeof(Placed);
  // A full batch is handed over only when it holds a row. For example, with 900 KiB used and a row
  // costing 200 KiB, the 1100 KiB would pass kBatchBytes, so the row starts a new batch. An empty
  // batch takes any row, however large.
  if (filling_ && !filling_->rows.empty() && filling_->size() + cost > kBatchBytes) HandOver(std::move(filling_));
  if (!filling_) filling_ = TakeEmptyBatch();
  Batch& batch = *filling_;
  // Within its size the bytes never outgrow the capacity reserved; only a
  // batch that holds no row yet grows for a row larger than a batch.
  if (batch.bytes.size() + needed > batch.bytes.capacity()) batch.bytes.reserve(needed);

  const std::size_t copy_at = batch.bytes.size();
  batch.bytes.insert(batch.bytes.end(), payload.begin(), payload.end());
  const std::uint8_t* copy = batch.bytes.data() + copy_at;
  batch.rows.push_back({record_.pointer, record_.listed_at, batch.fields.size(), record_.fields.size(),
                        batch.events.size(), record_.events.size(), batch.damage.size(), row_damage_.size()});
  for (const FieldValue& field : record_.fields) {
    FieldValue& placed = batch.fields.emplace_back(field);
    const std::span<const std::uint8_t> view = field.bytes;
    if (view.empty()) {
      // An empty field points into the batch too, so no field views memory outside it.
      placed.bytes = {copy, 0};
    } else if (Within(view, payload)) {
      // A view into the payload keeps its offset within the copy just made.
      placed.bytes = {copy + (view.data() - payload.data()), view.size()};
    } else {
      // A long value is appended after the payload. This stays within the capacity, so `copy` and
      // the earlier views do not move.
      const std::size_t at = batch.bytes.size();
      batch.bytes.insert(batch.bytes.end(), view.begin(), view.end());
      placed.bytes = {batch.bytes.data() + at, view.size()};
    }
  }
  batch.events.insert(batch.events.end(), record_.events.begin(), record_.events.end());
  batch.damage.insert(batch.damage.end(), std::make_move_iterator(row_damage_.begin()),
                      std::make_move_iterator(row_damage_.end()));
}

std::unique_ptr<SortedRowReader::Batch> SortedRowReader::TakeEmptyBatch() {
  std::unique_lock lock(mutex_);
  // A new batch is made only while fewer than kBatches exist. Otherwise the thread waits for Next
  // to return one, or for the destructor to stop it.
  changed_.wait(lock, [&] { return stopping_ || !empty_.empty() || batches_made_ < kBatches; });
  if (stopping_) throw Stopped{};
  if (!empty_.empty()) {
    std::unique_ptr<Batch> batch = std::move(empty_.back());
    empty_.pop_back();
    lock.unlock();
    // The batch is cleared outside the lock, so Next is not held up.
    batch->Clear();
    return batch;
  }
  ++batches_made_;
  lock.unlock();
  auto batch = std::make_unique<Batch>();
  // Address space until used: the lists never move, and no memory is
  // touched twice as they grow.
  batch->bytes.reserve(kBatchBytes);
  batch->fields.reserve(kBatchBytes / sizeof(FieldValue));
  batch->rows.reserve(kBatchBytes / sizeof(Placed));
  return batch;
}

void SortedRowReader::HandOver(std::unique_ptr<Batch> batch) {
  largest_batch_ = std::max(largest_batch_.load(), batch->size());
  {
    std::lock_guard lock(mutex_);
    full_.push_back(std::move(batch));
  }
  // The caller is woken after the lock is released, so it does not wake only to block on the
  // mutex.
  changed_.notify_all();
}

}  // namespace jet::compact
