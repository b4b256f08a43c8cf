// Index reading over the page file of an open database.

#include "jet/read/index_reader.h"

#include <vector>

namespace jet {

namespace {

// Page 0 is treated as absent, and so is any page the file lacks. The span views the file's own
// page, and the lambda holds `file` by reference, so the PageFile must outlive every use of the
// fetch.
IndexPageFetch PageFetchOf(const io::PageFile& file) {
  return [&file](std::uint32_t n) -> std::optional<std::span<const std::uint8_t>> {
    if (n == 0 || !file.HasPage(n)) return std::nullopt;
    const io::ByteView page = file.Page(n);
    return std::span<const std::uint8_t>(page.data(), page.size());
  };
}

// The walk decodes each page whole before it fetches the next, so one
// buffer serves every page.
IndexPageFetch PageCopyFetchOf(const io::PageFile& file, std::vector<std::uint8_t>& buffer) {
  // Each CopyPage overwrites `buffer`, so a span from one fetch is no longer valid once the next
  // fetch runs.
  return [&file, &buffer](std::uint32_t n) -> std::optional<std::span<const std::uint8_t>> {
    if (n == 0 || !file.HasPage(n)) return std::nullopt;
    const io::ByteView page = file.CopyPage(n, buffer);
    return std::span<const std::uint8_t>(page.data(), page.size());
  };
}

}  // namespace

IndexTreeWalk ReadIndexEntries(const Database& database, const TableDefinition& table,
                               const RealIndexDefinition& index) {
  const io::PageFile& file = database.file();
  // With no sink, the walk keeps the leaf entries in the returned IndexTreeWalk.
  return WalkIndexTree(index.root_page, table.tdef_page, IndexLayoutFor(database.version()), PageFetchOf(file),
                       file.page_count());
}

IndexTreeWalk ReadIndexEntries(const Database& database, const TableDefinition& table,
                               const RealIndexDefinition& index, const IndexEntrySink& sink) {
  const io::PageFile& file = database.file();
  return WalkIndexTree(index.root_page, table.tdef_page, IndexLayoutFor(database.version()), PageFetchOf(file),
                       file.page_count(), sink);
}

IndexTreeWalk ReadIndexEntriesApart(const Database& database, const TableDefinition& table,
                                    const RealIndexDefinition& index, const IndexEntrySink& sink) {
  const io::PageFile& file = database.file();
  // The lambda refers to this local buffer. That is only sound because WalkIndexTree finishes
  // inside this call, before the buffer goes out of scope.
  std::vector<std::uint8_t> buffer;
  return WalkIndexTree(index.root_page, table.tdef_page, IndexLayoutFor(database.version()),
                       PageCopyFetchOf(file, buffer), file.page_count(), sink);
}

// Key computation needs the header's collation and code page along with the version, so all three
// are copied here.
KeyDatabaseSettings KeySettingsOf(const Database& database) {
  KeyDatabaseSettings settings;
  settings.version = database.version();
  settings.sort_order = database.header().sort_order;
  settings.code_page = database.header().code_page;
  return settings;
}

std::string RealIndexName(const TableDefinition& table, const RealIndexDefinition& index) {
  std::string names;
  for (const LogicalIndexDefinition& logical : table.logical_indexes) {
    // A real index shared by several logical indexes collects every name. For example, logical
    // indexes "PK" and "ById" that both point at real index 2 yield "PK, ById".
    if (logical.real_index != static_cast<std::int32_t>(index.number)) continue;
    if (!names.empty()) names += ", ";
    names += logical.name;
  }
  // When no logical index names it, real index 3 is reported as "index 3".
  return names.empty() ? "index " + std::to_string(index.number) : names;
}

}  // namespace jet
