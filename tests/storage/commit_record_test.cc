// The commit machinery's small parts: CRC-32C values and their combination
// (a file checksummed out of order), and the intent record refusing torn or
// hostile bytes, since recovery renames whatever a valid record names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/dbase/dbase_family.h"
#include "storage/io/crc32.h"
#include "storage/io/file_names.h"
#include "storage/io/intent_record.h"
#include "storage/paradox/paradox_family.h"

namespace kx::storage {
namespace {

const MemberKinds& kDbf = DbaseFamily().members();

TEST(Crc32, KnownValueAndCombinationMatchOnePass) {
  EXPECT_EQ(Crc32Update(0, "123456789", 9), 0xE3069283u);
  std::string data;
  for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>(i * 131 + (i >> 7)));
  const std::uint32_t whole = Crc32Update(0, data.data(), data.size());
  EXPECT_EQ(Crc32Update(Crc32Update(0, data.data(), 33), data.data() + 33, data.size() - 33), whole);
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{513}, data.size()}) {
    std::uint32_t a = Crc32Update(0, data.data(), cut);
    std::uint32_t b = Crc32Update(0, data.data() + cut, data.size() - cut);
    EXPECT_EQ(Crc32Combine(a, b, data.size() - cut), whole) << cut;
  }
}

TEST(IntentRecord, RoundTripsAndRefusesTornOrHostileBytes) {
  IntentRecord r;
  r.entries = {{"CUST.DBF.~pk", "CUST.DBF", 1234, 0xDEADBEEF}, {"cust.dbt.~pk", "cust.dbt", 5, 7}};
  const std::string bytes = r.Encode();
  IntentRecord back;
  ASSERT_TRUE(back.Decode(bytes, "CUST.DBF", kDbf));
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].final_name, "cust.dbt");
  EXPECT_EQ(back.entries[0].size, 1234u);

  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_FALSE(back.Decode(bytes.substr(0, cut), "CUST.DBF", kDbf)) << "torn at " << cut;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string flipped = bytes;
    flipped[i] ^= 0x40;
    EXPECT_FALSE(back.Decode(flipped, "CUST.DBF", kDbf)) << "flipped byte " << i;
  }
  EXPECT_FALSE(back.Decode(bytes, "OTHER.DBF", kDbf));  // another table's record
  for (const IntentEntry& hostile : {IntentEntry{"../x.~pk", "../x", 1, 1},
                                     IntentEntry{"CUST.DBF", "CUST.DBF", 1, 1},
                                     IntentEntry{"CUST.~pk", "CUST", 1, 1}}) {
    IntentRecord h;
    h.entries = {hostile};
    EXPECT_FALSE(back.Decode(h.Encode(), "CUST.DBF", kDbf)) << hostile.temp_name;
  }
}

// A member the new family drops (an old memo file of another kind) is a
// removal: no temp, no size, after every replacement.
TEST(IntentRecord, RemovalsComeLastAndCarryNothing) {
  IntentRecord r;
  r.entries = {{"CUST.DBF.~pk", "CUST.DBF", 10, 1}, {"CUST.FPT.~pk", "CUST.FPT", 20, 2},
               {"", "CUST.DBT", 0, 0}};
  IntentRecord back;
  ASSERT_TRUE(back.Decode(r.Encode(), "CUST.DBF", kDbf));
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_TRUE(back.entries[2].removal());
  EXPECT_FALSE(back.entries[1].removal());
  const std::vector<std::vector<IntentEntry>> refused = {
      {{"", "CUST.DBT", 0, 0}, {"CUST.DBF.~pk", "CUST.DBF", 10, 1}},  // removal first
      {{"CUST.DBF.~pk", "CUST.DBF", 10, 1}, {"", "CUST.DBT", 5, 0}},  // with a size
      {{"CUST.DBF.~pk", "CUST.DBF", 10, 1}, {"", "OTHER.DBT", 0, 0}},  // another table
      {{"CUST.DBF.~pk", "CUST.DBF", 10, 1}, {"", "../CUST.DBT", 0, 0}},
      {{"CUST.DBF.~pk", "CUST.DBF", 10, 1}, {"", "CUST.MB", 0, 0}},  // another family's
      {{"CUST.DB.~pk", "CUST.DB", 10, 1}},
  };
  for (const auto& entries : refused) {
    IntentRecord h;
    h.entries = entries;
    EXPECT_FALSE(back.Decode(h.Encode(), "CUST.DBF", kDbf)) << entries.back().final_name;
  }
}

TEST(FileNames, LeftoversAreExactlyThisTablesTemps) {
  EXPECT_EQ(TempPathFor("/d/CUST.DBF"), "/d/CUST.DBF.~pk");
  EXPECT_EQ(IntentPath("/d/CUST.DBF"), "/d/CUST.~pk.DBF");
  EXPECT_EQ(IntentNewPath("/d/CUST.DBF"), "/d/CUST.~pk.DBF.new");
  for (const char* yes : {"CUST.DBF.~pk", "cust.dbt.~pk", "CUST.~pk.DBF.new", "CUST.FPT.~pk"}) {
    EXPECT_TRUE(IsLeftoverOf("CUST.DBF", kDbf, yes)) << yes;
  }
  for (const char* no : {"CUST.~pk.DBF", "CUST.DBF", "CUST.X.DBF.~pk", "CUSTOMER.DBF.~pk",
                         "CUST.txt.~pk", "CUST.DBF.~pk.bak", "CUST.~pk.new"}) {
    EXPECT_FALSE(IsLeftoverOf("CUST.DBF", kDbf, no)) << no;
  }
}

// T.DBF and T.DB in one folder: neither's commit files are the other's.
TEST(FileNames, TwoFamiliesOfOneStemNeverShareCommitFiles) {
  const MemberKinds& db = ParadoxFamily().members();
  EXPECT_NE(IntentPath("/d/T.DBF"), IntentPath("/d/T.DB"));
  EXPECT_NE(ScratchPathFor("/d/T.DBF", 7), ScratchPathFor("/d/T.DB", 7));
  for (const char* dbf_file : {"T.DBF.~pk", "T.MDX.~pk", "T.~pk.DBF.new", "T.~pk.DBF.3001"}) {
    EXPECT_TRUE(IsLeftoverOf("T.DBF", kDbf, dbf_file)) << dbf_file;
    EXPECT_FALSE(IsLeftoverOf("T.DB", db, dbf_file)) << dbf_file;
  }
  for (const char* db_file : {"T.DB.~pk", "T.MB.~pk", "T.X02.~pk", "T.~pk.DB.new", "T.~pk.DB.3"}) {
    EXPECT_TRUE(IsLeftoverOf("T.DB", db, db_file)) << db_file;
    EXPECT_FALSE(IsLeftoverOf("T.DBF", kDbf, db_file)) << db_file;
  }
  EXPECT_FALSE(IsIntentOf("T.DB", "T.~pk.DBF"));
  EXPECT_FALSE(IsIntentOf("T.DBF", "T.~pk.DB"));
}

// Releases before a second family named the intent after the stem alone;
// the dBASE family still finishes such a commit, no other family claims it.
TEST(FileNames, TheStemNamedIntentIsDbasesAlone) {
  EXPECT_EQ(LegacyIntentPath("/d/T.DBF"), "/d/T.~pk");
  EXPECT_TRUE(IsLegacyIntentOf("T.DBF", "T.~pk"));
  EXPECT_TRUE(IsLegacyLeftoverOf("T.DBF", "T.~pk.new"));
  EXPECT_TRUE(IsLegacyLeftoverOf("T.DBF", "T.~pk.3001"));
  EXPECT_TRUE(kDbf.legacy_stem_intent);
  EXPECT_FALSE(ParadoxFamily().members().legacy_stem_intent);
}

}  // namespace
}  // namespace kx::storage
