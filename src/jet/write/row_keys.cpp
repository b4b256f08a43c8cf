/*
 * Fills a RowKey from the engine's key encoder: the key bytes, the encoder's coverage verdict, and
 * whether every key column of the row is null.
 */
#include "jet/write/row_keys.h"

namespace jet::write {

void ComputeRowKey(const TableDefinition& table, const RealIndexDefinition& index,
                   std::span<const FieldValue> values, const KeyDatabaseSettings& settings, RowKey& out) {
  // Cleared first, so that a reused buffer holds only this row's key.
  out.key.clear();
  out.coverage = jet::ComputeRowKey(table, index, values, settings, out.key);
  out.all_null = AllKeyColumnsNull(table, index, values);
}

RowKey ComputeRowKey(const TableDefinition& table, const RealIndexDefinition& index,
                     std::span<const FieldValue> values, const KeyDatabaseSettings& settings) {
  RowKey out;
  ComputeRowKey(table, index, values, settings, out);
  return out;
}

}  // namespace jet::write
