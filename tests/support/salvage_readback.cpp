/*
 * Reads a database back for salvage tests as comparable strings: rows keyed by their first
 * column's id as hex lines, MSysCompactError rows as short text, and the checker's problems. It
 * also lists a table's data pages and the ids stored on given pages, and ZeroPage blanks one page
 * of a file image in memory.
 */
#include "support/salvage_readback.h"

#include <algorithm>

#include "jet/check/checker.h"

namespace vondrel::testing {

namespace {

// Two lowercase hex digits per byte; NULL gives "-", so it differs from an empty value, which
// gives "".
std::string Hex(const jet::FieldValue& field) {
  if (field.is_null) return "-";
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t byte : field.bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

}  // namespace

RowsById ReadRows(const jet::Database& db, const std::string& table) {
  RowsById rows;
  const jet::CatalogEntry* entry = db.FindTable(table);
  if (!entry) return rows;
  const jet::TableDefinition definition = db.ReadTableDefinition(*entry);
  db.ScanRows(definition, [&](const jet::Row& row) {
    std::string line;
    for (const jet::FieldValue& field : row.fields) line += Hex(field) + ",";
    // The first column is read as a 32-bit integer at offset 0, and a NULL id maps to -1; rows
    // sharing an id keep only the last line scanned.
    rows[row.fields[0].is_null ? -1 : row.fields[0].view().I32(0)] = line;
    return true;
  });
  return rows;
}

std::vector<std::string> CompactErrors(const jet::Database& db) {
  std::vector<std::string> errors;
  const jet::CatalogEntry* entry = db.FindTable("MSysCompactError");
  if (!entry) return errors;
  const jet::TableDefinition definition = db.ReadTableDefinition(*entry);
  db.ScanRows(definition, [&](const jet::Row& row) {
    auto text = [&](std::size_t k) {
      const jet::FieldValue& f = row.fields[k];
      return f.is_null ? std::string("-") : db.DecodeText(f.bytes);
    };
    // Fields 0, 1 and 3 joined with "|", with "-" for a NULL text field.
    errors.push_back(std::to_string(row.fields[0].view().I32(0)) + "|" + text(1) + "|" + text(3));
    return true;
  });
  return errors;
}

std::vector<std::string> CheckProblems(const jet::Database& db) {
  std::vector<std::string> problems;
  for (const jet::Finding& finding : jet::CheckDatabase(db).findings) {
    // Only findings of Problem severity are kept.
    if (finding.severity == jet::Severity::Problem) problems.push_back(finding.table + ": " + finding.message);
  }
  return problems;
}

std::vector<std::uint32_t> DataPagesOf(const jet::Database& db, const std::string& table) {
  return db.TableDataPages(db.ReadTableDefinition(*db.FindTable(table)));
}

std::set<std::int32_t> IdsOnPages(const jet::Database& db, const std::string& table, const std::set<std::uint32_t>& pages) {
  std::set<std::int32_t> ids;
  db.ScanRows(db.ReadTableDefinition(*db.FindTable(table)), [&](const jet::Row& row) {
    if (pages.count(row.pointer.page)) ids.insert(row.fields[0].view().I32(0));
    return true;
  });
  return ids;
}

void ZeroPage(std::vector<std::uint8_t>& bytes, std::size_t page_size, std::uint32_t page) {
  // For page 3 of 4096-byte pages this zeroes bytes 12288 through 16383.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page * page_size),
            bytes.begin() + static_cast<std::ptrdiff_t>((page + 1) * page_size), 0);
}

}  // namespace vondrel::testing
