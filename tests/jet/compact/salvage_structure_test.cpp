// Salvage of damaged structures: a zeroed header is rebuilt from the page
// layout, a table whose definition cannot be read is lost together with
// everything that names it, a catalog that cannot be found anywhere fails
// with a numbered error and leaves nothing, and a row whose key repeats a
// unique key after damage is dropped rather than written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "base/error.h"
#include "jet/compact/compactor.h"
#include "jet/format/format_constants.h"
#include "support/file_bytes.h"
#include "support/salvage_corpus.h"
#include "support/salvage_readback.h"
#include "support/samples.h"

namespace {

using namespace vondrel::testing;
using vondrel::testing::ReadFileBytes;
using vondrel::testing::ScratchDir;

// The fixture runs every test once per format version. Each test corrupts the in-memory copy
// `bytes_`, compacts a file written from it, and compares the output with `original_`, which is
// opened from the undamaged bytes.
class SalvageStructure : public ::testing::TestWithParam<jet::FormatVersion> {
 protected:
  // `bytes_` is read once from the freshly built file so tests can damage it in place. `original_`
  // is opened from those bytes before any damage and serves as the expected readback. `page_size_`
  // turns page numbers into file offsets.
  void SetUp() override {
    source_ = dir_ / "source.mdb";
    BuildPeopleDatabase(source_, GetParam());
    bytes_ = ReadFileBytes(source_);
    original_ = jet::Database::FromBytes(bytes_, "original");
    page_size_ = original_->constants().page_size;
  }

  // Any earlier damaged file is removed first, so the file always holds `bytes_` as they stand at
  // the moment of the call. `EXPECT_TRUE` records a failed write without stopping the test.
  std::filesystem::path WriteDamaged() {
    const auto damaged = dir_ / "damaged.mdb";
    std::filesystem::remove(damaged);
    EXPECT_TRUE(WriteFileBytes(damaged, bytes_));
    return damaged;
  }

  // The error number of a compaction expected to fail; the output must not exist.
  int FailingCompaction() {
    // The output is expected to be absent after the throw. If `CompactDatabase` returns normally,
    // the failure is recorded and 0 is returned, which matches no expected number.
    const auto output = dir_ / "output.mdb";
    try {
      jet::compact::CompactDatabase(WriteDamaged(), output);
    } catch (const vondrel::Error& error) {
      EXPECT_FALSE(std::filesystem::exists(output));
      EXPECT_FALSE(error.description().empty());
      return error.number();
    }
    ADD_FAILURE() << "the compaction succeeded";
    return 0;
  }

  ScratchDir dir_;
  std::filesystem::path source_;
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<jet::Database> original_;
  std::size_t page_size_ = 0;
};

TEST_P(SalvageStructure, AZeroedHeaderIsRebuiltFromThePageLayout) {
  // Page 0 is the one `SetUp`'s header fields come from; zeroing it wipes the header entirely.
  ZeroPage(bytes_, page_size_, 0);
  const auto output = dir_ / "output.mdb";
  const jet::compact::CompactStatistics stats = jet::compact::CompactDatabase(WriteDamaged(), output);
  EXPECT_TRUE(stats.header_rebuilt);
  const auto out = jet::Database::Open(output);
  EXPECT_EQ(out->version(), GetParam());
  EXPECT_EQ(out->header().code_page, 1252);
  EXPECT_EQ(ReadRows(*out, "People"), ReadRows(*original_, "People"));
  const std::vector<std::string> errors = CompactErrors(*out);
  // Exactly one error row must be recorded. It must say that the header was rebuilt from the
  // version's defaults.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("header"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("defaults of the version"), std::string::npos) << errors[0];
  EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
  // The rebuilt output is itself sound: compacting it again records nothing.
  const auto again = dir_ / "again.mdb";
  // `Salvaged()` being false means the second pass found nothing to repair.
  EXPECT_FALSE(jet::compact::CompactDatabase(output, again).Salvaged());
}

TEST_P(SalvageStructure, TheStateOfAnInterruptedWriteIsCleared) {
  // Commit slots left by a writer that never finished.
  const std::size_t commit = original_->constants().commit_area_offset;
  // Each commit slot is two bytes at `commit + 2 * slot`, so slot 3 covers bytes `commit+6` and
  // `commit+7`. Slots 3 to 8 are filled with 0x07 0x02.
  for (std::size_t slot = 3; slot < 9; ++slot) {
    bytes_[commit + 2 * slot] = 0x07;
    bytes_[commit + 2 * slot + 1] = 0x02;
  }
  const auto output = dir_ / "output.mdb";
  jet::compact::CompactDatabase(WriteDamaged(), output);
  const std::vector<std::uint8_t> written = ReadFileBytes(output);
  // Guards the indexing below, which reads only within the first page.
  ASSERT_GE(written.size(), page_size_);
  // Slot 0 must come out as 0x01 0x01 and every slot from 1 to 255 as 0x00 0x01. This is checked
  // whether or not the source had damaged that slot.
  EXPECT_EQ(written[commit], 0x01);
  EXPECT_EQ(written[commit + 1], 0x01);
  for (std::size_t slot = 1; slot < 256; ++slot) {
    EXPECT_EQ(written[commit + 2 * slot], 0x00) << slot;
    EXPECT_EQ(written[commit + 2 * slot + 1], 0x01) << slot;
  }
}

// A bit flipped into the high byte of a table's catalog Id: the table is
// still read from the page in the Id's low bits, and its catalog row must
// name the table's new definition page, not keep the damaged Id.
TEST_P(SalvageStructure, ADamagedHighByteOfATableIdStillNamesItsTable) {
  const jet::CatalogEntry people = *original_->FindTable("People");
  const jet::TableDefinition& catalog = original_->catalog_definition();
  std::size_t id_offset = 0;
  // The callback returns true to keep scanning and false to stop. It stops at the catalog row
  // whose first field is a four-byte Id equal to People's.
  original_->ScanRows(catalog, [&](const jet::Row& row) {
    if (row.fields[0].is_null || row.fields[0].bytes.size() != 4) return true;
    std::int32_t id;
    std::memcpy(&id, row.fields[0].bytes.data(), 4);
    if (id != people.id) return true;
    const jet::io::ByteView page = original_->file().Page(row.pointer.page);
    // The field's bytes point into the page view, so their distance from `page.data()` is the
    // offset within the page. For example, page 2 with 4096-byte pages and a field 100 bytes in
    // gives file offset 8292.
    id_offset = std::size_t{row.pointer.page} * page_size_ +
                static_cast<std::size_t>(row.fields[0].bytes.data() - page.data());
    return false;
  });
  // A value of 0 means no catalog row matched.
  ASSERT_NE(id_offset, 0u);
  // Byte 3 of the little-endian Id is its high byte. XOR with 0x40 flips bit 30 and leaves the low
  // bits that locate the table unchanged.
  bytes_[id_offset + 3] ^= 0x40;

  const auto output = dir_ / "output.mdb";
  jet::compact::CompactDatabase(WriteDamaged(), output);
  const auto out = jet::Database::Open(output);
  EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
  const jet::CatalogEntry* written = out->FindTable("People");
  ASSERT_NE(written, nullptr);
  // The written Id must equal the table's definition page, not carry the flipped bit.
  EXPECT_EQ(static_cast<std::uint32_t>(written->id), written->TdefPage());
  EXPECT_EQ(ReadRows(*out, "People"), ReadRows(*original_, "People"));
}

TEST_P(SalvageStructure, ALostDefinitionTakesItsCatalogRowAndPermissionsWithIt) {
  const jet::CatalogEntry wide_entry = *original_->FindTable("Wide");
  const jet::TableDefinition wide = original_->ReadTableDefinition(wide_entry);
  // Zeroing the first definition page makes the whole definition unreadable.
  ZeroPage(bytes_, page_size_, wide.pages[0]);

  const auto output = dir_ / "output.mdb";
  const jet::compact::CompactStatistics stats = jet::compact::CompactDatabase(WriteDamaged(), output);
  EXPECT_EQ(stats.tables_lost, 1u);
  const auto out = jet::Database::Open(output);
  EXPECT_EQ(out->FindTable("Wide"), nullptr);
  EXPECT_EQ(ReadRows(*out, "People"), ReadRows(*original_, "People"));
  // Every permission row names an object of the catalog.
  std::set<std::int32_t> ids;
  for (const jet::CatalogEntry& entry : out->catalog()) ids.insert(entry.id);
  // The map key of each `MSysACEs` row is the object it names. Every such key must appear among
  // the catalog Ids.
  for (const auto& [object, row] : ReadRows(*out, "MSysACEs")) EXPECT_EQ(ids.count(object), 1u) << object;
  const std::vector<std::string> errors = CompactErrors(*out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("|Wide"), std::string::npos) << errors[0];
  EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
  // The table that holds the recorded errors must itself be flagged as a system object.
  ASSERT_NE(out->FindTable("MSysCompactError"), nullptr);
  EXPECT_TRUE(out->FindTable("MSysCompactError")->IsSystemObject());
}

TEST_P(SalvageStructure, ADefinitionWhoseLastPageIsLostKeepsTheColumnsItsFirstPageDescribes) {
  const jet::CatalogEntry wide_entry = *original_->FindTable("Wide");
  const jet::TableDefinition wide = original_->ReadTableDefinition(wide_entry);
  // Only the second definition page is zeroed, so the first still describes at least some columns.
  ASSERT_GE(wide.pages.size(), 2u) << "the definition must span pages";
  ZeroPage(bytes_, page_size_, wide.pages[1]);
  jet::DefinitionSalvage salvage;
  const auto damaged = jet::Database::FromBytes(bytes_, "damaged");
  bool columns_survive = true;
  // Reading the damaged definition directly decides which outcome to expect. It also fills
  // `salvage.names_read` with the count of names the first page gave.
  try {
    damaged->ReadDamagedTableDefinition(wide.tdef_page, salvage);
  } catch (const vondrel::Error&) {
    columns_survive = false;  // the descriptors themselves reach the lost page
  }

  const auto output = dir_ / "output.mdb";
  const jet::compact::CompactStatistics stats = jet::compact::CompactDatabase(WriteDamaged(), output);
  const auto out = jet::Database::Open(output);
  EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
  EXPECT_EQ(ReadRows(*out, "People"), ReadRows(*original_, "People"));
  // If the column descriptors themselves ran into the lost page, the table goes the same way as a
  // wholly lost definition.
  if (!columns_survive) {
    EXPECT_EQ(stats.tables_lost, 1u);
    EXPECT_EQ(out->FindTable("Wide"), nullptr);
    return;
  }
  // Kept with the rows as stored, the names read from the first page.
  EXPECT_EQ(stats.tables_lost, 0u);
  const RowsById rows = ReadRows(*original_, "Wide");
  EXPECT_EQ(ReadRows(*out, "Wide"), rows);
  const jet::TableDefinition kept = out->ReadTableDefinition(*out->FindTable("Wide"));
  ASSERT_EQ(kept.columns.size(), wide.columns.size());
  // Only names read from the first page are compared; columns beyond `names_read` are not checked
  // by name.
  for (std::size_t k = 0; k < salvage.names_read; ++k)
    EXPECT_EQ(kept.columns[k].name, wide.columns[k].name);
  const std::vector<std::string> errors = CompactErrors(*out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("The definition of Wide was damaged"), std::string::npos) << errors[0];
}

TEST_P(SalvageStructure, ACatalogWhoseDefinitionIsLostIsReadWithTheStandardLayout) {
  // Only the catalog's own definition page is lost; its data pages remain intact.
  ZeroPage(bytes_, page_size_, jet::kCatalogTdefPage);
  const auto output = dir_ / "output.mdb";
  const jet::compact::CompactStatistics stats = jet::compact::CompactDatabase(WriteDamaged(), output);
  EXPECT_TRUE(stats.Salvaged());
  const auto out = jet::Database::Open(output);
  EXPECT_EQ(ReadRows(*out, "People"), ReadRows(*original_, "People"));
  EXPECT_EQ(ReadRows(*out, "Wide"), ReadRows(*original_, "Wide"));
  const std::vector<std::string> errors = CompactErrors(*out);
  // There may be more than one error row, but the first must name the standard layout.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("standard layout"), std::string::npos) << errors[0];
  EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
}

TEST_P(SalvageStructure, ACatalogThatCannotBeFoundAnywhereFailsWithANumber) {
  // The catalog's data pages are listed from the undamaged database, before any page is zeroed.
  const std::vector<std::uint32_t> catalog_pages = DataPagesOf(*original_, "MSysObjects");
  ZeroPage(bytes_, page_size_, jet::kCatalogTdefPage);
  for (std::uint32_t page : catalog_pages) ZeroPage(bytes_, page_size_, page);
  EXPECT_EQ(FailingCompaction(), 3049);
}

TEST_P(SalvageStructure, ACatalogWithoutReadableRowsFailsWithANumber) {
  // Here the catalog definition stays intact, yet losing every data page gives the same 3049.
  for (std::uint32_t page : DataPagesOf(*original_, "MSysObjects")) ZeroPage(bytes_, page_size_, page);
  EXPECT_EQ(FailingCompaction(), 3049);
}

TEST_P(SalvageStructure, AFileWithoutJetStructureIsNotADatabase) {
  // The byte pattern `i*131+7` is truncated to 8 bits. It leaves no page with the structure the
  // reader expects, so opening fails with 3343.
  for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(i * 131 + 7);
  EXPECT_EQ(FailingCompaction(), 3343);
}

TEST_P(SalvageStructure, ARepeatedUniqueKeyIsDroppedNotWritten) {
  // Damage gives a person the Id of person 1: person 2, next to it, so that
  // the keys still ascend; or the last person, so that the rows are sorted
  // by key and the twins meet only there.
  const jet::TableDefinition people = original_->ReadTableDefinition(*original_->FindTable("People"));
  const std::vector<std::uint8_t> undamaged = bytes_;
  // Both cases start again from the undamaged bytes, so damage from the first never carries into
  // the second.
  for (const std::int32_t id : {2, 600}) {
    SCOPED_TRACE(id);
    bytes_ = undamaged;
    jet::RowPointer damaged;
    original_->ScanRows(people, [&](const jet::Row& row) {
      if (row.fields[0].view().I32(0) == id) damaged = row.pointer;
      return true;
    });
    // The row table entry for row `r` sits at `data_row_table_offset + 2*r` on its page, stored
    // little-endian. The `0x1FFF` mask keeps the low 13 bits as the row start. For example, bytes
    // 0x34 0x4F give 0x4F34, which masks to 0x0F34.
    const std::size_t entry = damaged.page * page_size_ + original_->constants().data_row_table_offset + 2 * damaged.row;
    const std::size_t start = (bytes_[entry] | (bytes_[entry + 1] << 8)) & 0x1FFF;
    // The Id is the first fixed column. It follows the column count, which is one byte in Jet3 and
    // two in Jet4.
    const std::size_t id_at = damaged.page * page_size_ + start + (GetParam() == jet::FormatVersion::Jet3 ? 1 : 2);
    // These checks confirm the offset really holds the Id before overwriting it. For 600 (0x0258),
    // the two bytes are 0x58 and 0x02.
    ASSERT_EQ(bytes_[id_at], id & 0xFF);
    ASSERT_EQ(bytes_[id_at + 1], id >> 8);
    bytes_[id_at] = 1;
    bytes_[id_at + 1] = 0;

    const auto output = dir_ / ("output" + std::to_string(id) + ".mdb");
    const jet::compact::CompactStatistics stats = jet::compact::CompactDatabase(WriteDamaged(), output);
    // The twin is dropped, leaving 599 rows. Person 1 stays and the damaged Id is gone.
    EXPECT_EQ(stats.rows_dropped, 1u);
    const auto out = jet::Database::Open(output);
    const RowsById rows = ReadRows(*out, "People");
    EXPECT_EQ(rows.size(), 599u);
    EXPECT_EQ(rows.count(id), 0u);
    EXPECT_EQ(rows.count(1), 1u);
    const std::vector<std::string> errors = CompactErrors(*out);
    ASSERT_EQ(errors.size(), 1u);
    // `rfind` with position 0 returning 0 means the error text starts with `"3022|"`.
    EXPECT_EQ(errors[0].rfind("3022|", 0), 0u) << errors[0];
    EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
  }
}

TEST_P(SalvageStructure, ARepeatedKeyOfASecondaryUniqueIndexIsDroppedNotWritten) {
  // Person 7's name becomes person 1's: the primary key is sound, and only
  // the unique index on Name receives a key twice.
  const jet::TableDefinition people = original_->ReadTableDefinition(*original_->FindTable("People"));
  jet::RowPointer seventh;
  original_->ScanRows(people, [&](const jet::Row& row) {
    if (row.fields[0].view().I32(0) == 7) seventh = row.pointer;
    return true;
  });
  const std::size_t entry = seventh.page * page_size_ + original_->constants().data_row_table_offset + 2 * seventh.row;
  // Unlike the previous test, `start` here is an absolute file offset, so it can index `bytes_`
  // directly.
  const std::size_t start = seventh.page * page_size_ + ((bytes_[entry] | (bytes_[entry + 1] << 8)) & 0x1FFF);
  const std::string name = "person 7";
  const auto row = bytes_.begin() + static_cast<std::ptrdiff_t>(start);
  // Only the first 64 bytes of the row are searched. The name is found only if it is stored one
  // byte per character.
  const auto found = std::search(row, row + 64, name.begin(), name.end());
  ASSERT_NE(found, row + 64) << "the name is stored one byte a character";
  // Index 7 is the '7' in "person 7", so the name becomes "person 1".
  found[7] = '1';

  const auto output = dir_ / "output.mdb";
  const jet::compact::CompactStatistics stats = jet::compact::CompactDatabase(WriteDamaged(), output);
  EXPECT_EQ(stats.rows_dropped, 1u);
  const auto out = jet::Database::Open(output);
  const RowsById rows = ReadRows(*out, "People");
  EXPECT_EQ(rows.size(), 599u);
  // Exactly one of the two rows sharing the name survives. Which one is not fixed by the test.
  EXPECT_EQ(rows.count(1) + rows.count(7), 1u);
  const std::vector<std::string> errors = CompactErrors(*out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("3022|", 0), 0u) << errors[0];
  EXPECT_EQ(CheckProblems(*out), std::vector<std::string>{});
}

// The name generator gives each instantiation a readable suffix instead of a parameter index.
INSTANTIATE_TEST_SUITE_P(Versions, SalvageStructure, ::testing::Values(jet::FormatVersion::Jet3, jet::FormatVersion::Jet4),
                         [](const auto& info) { return info.param == jet::FormatVersion::Jet3 ? "Jet3" : "Jet4"; });

}  // namespace
