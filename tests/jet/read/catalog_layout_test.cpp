// The catalog layout the engine keeps for MSysObjects against the catalogs
// Access wrote: every sample stores the same columns and indexes, so a file
// whose page 2 was destroyed can be read through it and a written catalog
// looks like Access's own.

#include "jet/format/catalog_layout.h"

#include <gtest/gtest.h>

#include <set>

#include "jet/read/database.h"
#include "support/samples.h"

namespace jet {
namespace {

using vondrel::testing::AllSamples;

// Variable columns keep stray fixed offsets in some files, which nothing reads.
std::string ColumnsOf(const TableDefinition& t, std::uint8_t ignored_flags = 0) {
  // Builds one line per column in the definition's own order, so the caller's string comparison
  // also checks column order. Flag bits in ignored_flags are masked out before printing.
  // fixed_offset is printed only for fixed columns and 0 otherwise, so stray offsets on variable
  // columns cannot cause a mismatch.
  std::string text;
  for (const ColumnDefinition& c : t.columns) {
    text += c.name + " type " + std::to_string(static_cast<int>(c.type)) + " number " + std::to_string(c.number) +
            " var " + std::to_string(c.var_index) + " flags " + std::to_string(c.flags & ~ignored_flags) + " offset " +
            std::to_string(c.IsFixed() ? c.fixed_offset : 0) + " length " + std::to_string(c.length) + "\n";
  }
  return text;
}

// Each logical index becomes one line: its name, number and type, then the key column numbers and
// flags of the real index whose number equals its real_index. Collecting the lines in a set sorts
// them, so two definitions compare equal whatever order they list their indexes in.
std::string IndexesOf(const TableDefinition& t) {
  std::set<std::string> indexes;  // files and the layout list them in different orders
  for (const LogicalIndexDefinition& logical : t.logical_indexes) {
    std::string text = logical.name + " number " + std::to_string(logical.number) + " type " +
                       std::to_string(static_cast<int>(logical.type)) + " keys";
    for (const RealIndexDefinition& real : t.real_indexes) {
      // real.number is cast to int32 to compare with the signed real_index. A logical index that
      // matches no real index gets a line ending in "keys" with nothing after it.
      if (static_cast<std::int32_t>(real.number) != logical.real_index) continue;
      for (const IndexKeyColumn& key : real.columns) text += " " + std::to_string(key.column_number);
      text += " flags " + std::to_string(real.flags);
    }
    indexes.insert(text);
  }
  std::string text;
  for (const std::string& index : indexes) text += index + "\n";
  return text;
}

// For each sample that opens, StandardCatalogDefinition is built for the same version and header
// code page. The stored and built definitions must agree on columns, indexes, max_columns,
// var_slots and table_type, and CatalogDefinitionFault must find nothing in the stored one.
TEST(CatalogLayout, EverySampleStoresTheStandardCatalog) {
  VONDREL_REQUIRE_SAMPLES();
  int compared = 0;
  std::set<std::string> owner_without_sid;
  for (const auto& path : AllSamples()) {
    std::unique_ptr<Database> database;
    try {
      database = Database::Open(path);
    } catch (const vondrel::Error&) {
      continue;  // the refused samples are covered by DatabaseSamples
    }
    const TableDefinition& stored = database->catalog_definition();
    const TableDefinition standard = StandardCatalogDefinition(stored.version, database->header().code_page);
    const std::string name = path.filename().string();
    // Access 95 does not mark MSysObjects.Owner as a SID column.
    const ColumnDefinition* owner = stored.FindColumn(std::string("Owner"));
    // A missing Owner column leaves sid_missing false. An Owner column without the kSid bit has
    // that bit masked on both sides, and its file name is recorded so the final check pins exactly
    // which samples lack it.
    const bool sid_missing = owner && (owner->flags & column_flags::kSid) == 0;
    if (sid_missing) owner_without_sid.insert(name);
    const std::uint8_t ignored = sid_missing ? column_flags::kSid : 0;
    EXPECT_EQ(ColumnsOf(stored, ignored), ColumnsOf(standard, ignored)) << name;
    EXPECT_EQ(IndexesOf(stored), IndexesOf(standard)) << name;
    EXPECT_EQ(stored.max_columns, standard.max_columns) << name;
    EXPECT_EQ(stored.var_slots, standard.var_slots) << name;
    EXPECT_EQ(stored.table_type, standard.table_type) << name;
    EXPECT_EQ(CatalogDefinitionFault(stored), std::nullopt) << name;
    ++compared;
  }
  // At least 80 samples must have been compared, so a sample set where most files fail to open
  // cannot pass.
  EXPECT_GE(compared, 80);
  EXPECT_EQ(owner_without_sid, std::set<std::string>{"jet3_fcorpus_acc95.mdb"});
}

// The undamaged standard definition must show no fault for either version. Each lambda damages a
// copy in one way, and the fault text must name the affected column. value_or("") turns "no fault"
// into an empty string, where find returns npos and the EXPECT_NE fails.
TEST(CatalogLayout, ADefinitionThatMisplacesAnObjectColumnIsFaulted) {
  for (const FormatVersion version : {FormatVersion::Jet3, FormatVersion::Jet4}) {
    const TableDefinition standard = StandardCatalogDefinition(version, 1252);
    EXPECT_EQ(CatalogDefinitionFault(standard), std::nullopt);
    const auto fault_after = [&](auto&& damage) {
      TableDefinition damaged = standard;
      damage(damaged);
      return CatalogDefinitionFault(damaged).value_or("");
    };
    // Uses the msys_objects column number directly as a position in columns.
    const auto column = [](TableDefinition& t, std::uint16_t number) -> ColumnDefinition& { return t.columns[number]; };
    // A one-letter misspelling leaves no column named ParentId, so the fault must report that
    // column as missing.
    EXPECT_NE(fault_after([&](TableDefinition& t) { column(t, msys_objects::kParentId).name = "PcrentId"; })
                  .find("lacks the column ParentId"),
              std::string::npos);
    EXPECT_NE(fault_after([&](TableDefinition& t) { column(t, msys_objects::kName).var_index = 3; }).find("Name"),
              std::string::npos);
    EXPECT_NE(fault_after([&](TableDefinition& t) { column(t, msys_objects::kName).flags |= column_flags::kFixed; })
                  .find("Name"),
              std::string::npos);
    EXPECT_NE(fault_after([&](TableDefinition& t) { column(t, msys_objects::kType).fixed_offset = 9; }).find("Type"),
              std::string::npos);
    EXPECT_NE(fault_after([&](TableDefinition& t) { column(t, msys_objects::kId).type = ColumnType::Text; }).find("Id"),
              std::string::npos);
    EXPECT_NE(fault_after([&](TableDefinition& t) { column(t, msys_objects::kFlags).number = 20; }).find("Flags"),
              std::string::npos);
    // The columns past Flags are read for copying only; their damage is the copy's to mend.
    EXPECT_EQ(fault_after([&](TableDefinition& t) { column(t, 12).var_index = 30; }), "");
  }
}

// The base row has every field non-null except Flags and Owner, and must show no fault. Then Id,
// ParentId, Name and Type are nulled one at a time. Each fault text must contain "no <column
// name>," so each missing column is reported by its own name.
TEST(CatalogLayout, ACatalogRowWithoutAnIdParentNameOrTypeIsNoObject) {
  const TableDefinition standard = StandardCatalogDefinition(FormatVersion::Jet4, 1252);
  std::vector<FieldValue> fields(standard.columns.size());
  for (FieldValue& field : fields) field.is_null = false;
  fields[msys_objects::kFlags].is_null = true;  // the other columns may be empty
  fields[msys_objects::kOwner].is_null = true;
  EXPECT_EQ(CatalogRowFault(standard, fields), std::nullopt);
  for (const std::uint16_t number : {msys_objects::kId, msys_objects::kParentId, msys_objects::kName, msys_objects::kType}) {
    std::vector<FieldValue> missing = fields;
    missing[number].is_null = true;
    const std::string fault = CatalogRowFault(standard, missing).value_or("");
    EXPECT_NE(fault.find("no " + standard.columns[number].name + ","), std::string::npos) << fault;
  }
}

}  // namespace
}  // namespace jet
