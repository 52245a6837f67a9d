// Secondary indexes added to tables we make (.Xnn/.Ynn and .XGn/.YGn,
// keyed and unkeyed, case-insensitive, descending and unique): pxlib reads
// each X file as a table and finds its records in index order, one per
// table record; a regeneration, a pack, a block-size change and a level
// change keep every index with the same keys; what cannot be added is
// refused with the table left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "storage/base/codes.h"
#include "storage/paradox/index/px_index_create.h"
#include "storage/paradox/px_creator.h"
#include "storage/paradox/px_table.h"
#include "storage/paradox/px_values.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

namespace fs = std::filesystem;

// One table to build and the secondary indexes to add to it. files lists the expected X file
// names, and other_level is used in the round trip.
struct Case {
  const char* label;
  int level;
  bool keyed;
  std::vector<PxSecondarySpec> specs;
  std::vector<std::string> files;  // the X files made, in spec order
  const char* other_level;         // a level change that keeps them, and back
};

// gtest prints a failing parameter by its label.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// Builds an index spec. By default it is case-sensitive, ascending and non-unique.
PxSecondarySpec Spec(std::vector<std::string> fields, bool ci = false, bool desc = false,
                     bool unique = false) {
  PxSecondarySpec s;
  s.fields = std::move(fields);
  s.case_insensitive = ci;
  s.descending = desc;
  s.unique = unique;
  return s;
}

std::vector<Case> Cases() {
  return {
      {"Level7Keyed", 7, true,
       {Spec({"Name"}), Spec({"City", "Name"}, true), Spec({"Id"}, false, true, true)},
       {"T.X02", "T.XG0", "T.XG1"}, "7"},
      {"Level4Keyed", 4, true, {Spec({"Name"}), Spec({"City", "Name"}, true)}, {"T.X02", "T.XG0"}, "5"},
      {"Level5Unkeyed", 5, false, {Spec({"City"}), Spec({"Name"}, true)}, {"T.X03", "T.XG0"}, "7"},
      {"Level3Keyed", 3, true, {Spec({"City"})}, {"T.X03"}, "4"},
  };
}

// Mixed-case names and cities, so case-insensitive indexes order them differently from byte order.
const char* kNames[] = {"anna Berg", "Bruno keller", "carla Silva", "Dmitri novak", "elena Costa"};
const char* kCities[] = {"Lyon", "graz", "Porto", "brno", "Basel", "utrecht"};

// Levels below 5 store Id as an 'N' double and levels 5 and up as an 'I' integer. Each record
// takes a name and a city from the tables above.
void Make(const std::string& path, const Case& c, int records) {
  PxTableSpec spec;
  spec.level = c.level;
  spec.key_fields = c.keyed ? 1 : 0;
  spec.fill_percent = 70;
  const bool modern = c.level >= 5;
  spec.fields = {{"Id", modern ? 'I' : 'N', 0}, {"Name", 'A', 20}, {"City", 'A', 12}};
  std::unique_ptr<PxTableBuilder> b;
  ASSERT_TRUE(PxTableBuilder::Create(nullptr, path, spec, &b).ok());
  for (int i = 1; i <= records; ++i) {
    if (modern) PutPxInteger(b->field(0), 4, i);
    else PutPxDouble(b->field(0), i);
    // i * 7 % 5 cycles through all five names every five records (i = 1 gives index 2, "carla
    // Silva"), so names repeat; this is what makes a unique Name index a key violation.
    PutPxAlpha(b->field(1), 20, kNames[i * 7 % 5]);
    // i * 5 % 6 cycles through the six cities every six records; i = 1 gives index 5, "utrecht".
    PutPxAlpha(b->field(2), 12, kCities[i * 5 % 6]);
    ASSERT_TRUE(b->Append().ok());
  }
  ASSERT_TRUE(b->Finish().ok());
}

// The X file's records as pxlib reads them, the indexed fields only (the
// key field and Blk Num, or Tup No, Blk Num and Tup Offset, cut off).
std::vector<std::string> Keys(const std::string& x_path, bool keyed) {
  // The first dump line is the count header. On each record line, the fields after the last two
  // '|' (keyed) or three (unkeyed) are erased, one cut at a time; for example "graz|17|4" in a
  // keyed X file leaves "graz".
  std::istringstream in(test::PxlibDump(x_path));
  std::vector<std::string> out;
  std::string line;
  std::getline(in, line);  // "records N fields M"
  while (std::getline(in, line)) {
    for (int cut = keyed ? 2 : 3; cut > 0; --cut) line.erase(line.find_last_of('|'));
    out.push_back(line);
  }
  return out;
}

// Field by field, numbers as numbers.
bool Before(const std::string& a, const std::string& b) {
  // Fields are compared in turn, and the first pair that differs decides. If both parse fully as
  // numbers they compare numerically, otherwise as bytes: "9" comes before "10", although bytewise
  // it would not. Equal keys, or one key that is a prefix of the other, give false.
  std::istringstream x(a), y(b);
  std::string u, v;
  while (std::getline(x, u, '|') && std::getline(y, v, '|')) {
    if (u == v) continue;
    char* end_u = nullptr;
    char* end_v = nullptr;
    const double nu = std::strtod(u.c_str(), &end_u), nv = std::strtod(v.c_str(), &end_v);
    if (!u.empty() && !v.empty() && *end_u == 0 && *end_v == 0) return nu < nv;
    return u < v;
  }
  return false;
}

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

class PxSecondaryCreate : public ::testing::TestWithParam<Case> {};

TEST_P(PxSecondaryCreate, PxlibReadsTheIndexesInOrderBeforeAndAfterEveryRewrite) {
  const Case& c = GetParam();
  const std::string dir = test::PxScratchDir(std::string("px_secondary_") + c.label);
  const std::string path = dir + "/T.DB";
  constexpr int kRecords = 600;
  Make(path, c, kRecords);
  std::vector<std::string> made;
  Status s = AddPxSecondaryIndexes(nullptr, path, c.specs, &made);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_EQ(made.size(), c.files.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i], dir + "/" + c.files[i]);
    std::string y = made[i];
    // For "T.X02" the 'X' sits three characters from the end (5 - 2), and for "T.XG0" likewise, so
    // one index swap turns the X name into the Y name.
    y[y.size() - (c.files[i].size() - 2)] = 'Y';  // T.X02 -> T.Y02, T.XG0 -> T.YG0
    EXPECT_TRUE(fs::exists(y)) << y;
  }
  // PxlibDump returns an empty string when the dump tool is absent.
  if (test::PxlibDump(path).empty()) GTEST_SKIP() << "pxdump not built";

  std::vector<std::vector<std::string>> before;
  for (std::size_t i = 0; i < made.size(); ++i) {
    std::vector<std::string> keys = Keys(made[i], c.keyed);
    // Each X file must hold one record per table record.
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kRecords)) << c.files[i];
    const PxSecondarySpec& spec = c.specs[i];
    std::vector<std::string> sorted = keys;
    // A stable sort of the keys in index order, reversed for a descending index. The keys must
    // already be in that order.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
      return spec.descending ? Before(b, a) : Before(a, b);
    });
    EXPECT_EQ(keys, sorted) << c.files[i] << " is not in index order";
    if (spec.case_insensitive) {
      // A case-insensitive index must store its keys in upper case, so its first key equals its
      // own upper-cased form.
      EXPECT_EQ(keys.front(), Upper(keys.front())) << c.files[i];
    }
    before.push_back(keys);
  }

  // "" regenerates, "PACK" packs, else a property change.
  const std::pair<std::string, std::string> steps[] = {
      {"", ""},
      {"PACK", ""},
      {"BLOCK SIZE", c.level >= 5 ? "8192" : "4096"},
      {"BLOCK SIZE", "2048"},
      {"LEVEL", c.other_level},
      {"LEVEL", std::to_string(c.level)}};
  for (const auto& [property, value] : steps) {
    std::unique_ptr<PxTable> t;
    // Each step opens the table exclusively. The table is reset before pxlib reads the X files.
    ASSERT_TRUE(PxTable::Open(nullptr, path, ShareMode::kExclusive, &t).ok());
    if (property.empty()) {
      RegenStats regen;
      s = t->RegenIndexes(nullptr, &regen);
    } else if (property == "PACK") {
      PackStats pack;
      s = t->Pack(nullptr, &pack);
    } else {
      RestructureStats stats;
      s = t->Restructure({property, value, false}, nullptr, &stats);
    }
    ASSERT_TRUE(s.ok()) << property << " " << value << ": " << s.message();
    t.reset();
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(Keys(made[i], c.keyed), before[i]) << c.files[i] << " after " << property << " " << value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, PxSecondaryCreate, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PxSecondaryAdd, RefusesWhatCannotBeAddedAndLeavesTheTableAsItWas) {
  const std::string dir = test::PxScratchDir("px_secondary_refused");
  struct Refusal {
    int level;
    PxSecondarySpec spec;
    std::uint16_t code;
  };
  // Bad field name, duplicate values under a unique index, descending below level 7, and two
  // rejected level-3 specs: a two-field index and a case-insensitive one.
  const Refusal refusals[] = {
      {7, Spec({"Nope"}), DBIERR_INVALIDPARAM},
      {7, Spec({"Name"}, false, false, true), DBIERR_KEYVIOL},  // names repeat
      {5, Spec({"Id"}, false, true), DBIERR_INVALIDPARAM},      // descending needs level 7
      {3, Spec({"City", "Name"}), DBIERR_INVALIDPARAM},
      {3, Spec({"City"}, true), DBIERR_INVALIDPARAM},
  };
  int n = 0;
  for (const Refusal& r : refusals) {
    const std::string path = dir + "/R" + std::to_string(n++) + ".DB";
    // A keyed table with no specs of its own, built with 50 records at the level under test.
    Case c{"", r.level, true, {}, {}, ""};
    Make(path, c, 50);
    std::unique_ptr<PxTable> t;
    ASSERT_TRUE(PxTable::Open(nullptr, path, ShareMode::kExclusive, &t).ok());
    RegenStats regen;
    // Indexes are regenerated before the snapshot, so a refused add must leave that state
    // unchanged.
    ASSERT_TRUE(t->RegenIndexes(nullptr, &regen).ok());
    t.reset();
    std::vector<std::string> files_before;
    // The listing covers the whole shared folder, earlier R tables included, and is sorted before
    // comparing.
    for (const auto& e : fs::directory_iterator(dir)) files_before.push_back(e.path().string());
    const std::string bytes = test::ReadFileBytes(path);
    std::vector<std::string> made;
    Status s = AddPxSecondaryIndexes(nullptr, path, {r.spec}, &made);
    EXPECT_EQ(s.code(), r.code) << path << ": " << s.message();
    EXPECT_TRUE(made.empty());
    std::vector<std::string> files_after;
    for (const auto& e : fs::directory_iterator(dir)) files_after.push_back(e.path().string());
    std::sort(files_before.begin(), files_before.end());
    std::sort(files_after.begin(), files_after.end());
    EXPECT_EQ(files_after, files_before) << path;
    EXPECT_EQ(test::ReadFileBytes(path), bytes) << path;
  }
}

}  // namespace
}  // namespace kx::storage
