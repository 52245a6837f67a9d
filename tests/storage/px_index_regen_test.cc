// Regeneration of a Paradox table's indexes as one commit: damaged index
// files come back as the engine wrote them, the table's own files stay
// byte-identical, one progress phase per index; a regeneration that cannot
// be done leaves every file as it was and says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/paradox/index/px_index_regen.h"
#include "storage/paradox/px_table.h"
#include "support/px_index_walk.h"
#include "support/table_fixture.h"

namespace kx::storage {
namespace {

// Keeps phase names in order but only the latest percent, so a test can check that progress ends
// at 100 without fixing its sequence.
class PhaseLog : public ProgressSink {
 public:
  void PhaseStart(const std::string& what) override { phases.push_back(what); }
  void Percent(int p) override { last = p; }
  void Message(const std::string&) override {}
  void RestructureStep(std::uint32_t, const std::string&) override {}
  std::vector<std::string> phases;
  int last = 0;
};

// Copies samples from tests/data/paradox/db into `dir` under the same names; a missing sample
// fails inside CopyFile.
void CopySample(const std::string& dir, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    testing::CopyFile(testing::SourcePath("tests/data/paradox/db/" + n), dir + "/" + n);
  }
}

TEST(PxIndexRegen, DamagedIndexesComeBackAndTheTableIsUntouched) {
  testing::ScratchDir dir;
  CopySample(dir.path(), {"CUSTOMER.DB", "CUSTOMER.MB", "CUSTOMER.PX", "CUSTOMER.X06", "CUSTOMER.Y06"});
  const std::string pristine_x = testing::SourcePath("tests/data/paradox/db/CUSTOMER.X06");
  const std::string pristine_px = testing::SourcePath("tests/data/paradox/db/CUSTOMER.PX");
  // Zero the index blocks: what a crash in another program may leave.
  for (const char* n : {"CUSTOMER.X06", "CUSTOMER.PX"}) {
    std::string b = testing::ReadBytes(dir.File(n));
    // Keeps the first 2048 bytes and overwrites the rest with zeros at the same length, so the
    // file size and the start of the file survive while the blocks after it are blank.
    b.replace(2048, b.size() - 2048, b.size() - 2048, '\0');
    testing::WriteBytes(dir.File(n), b);
  }
  // Snapshots of the data and memo files, so the regeneration can be shown to rewrite only index
  // files.
  const std::string db_before = testing::ReadBytes(dir.File("CUSTOMER.DB"));
  const std::string mb_before = testing::ReadBytes(dir.File("CUSTOMER.MB"));
  std::unique_ptr<PxTable> table;
  ASSERT_TRUE(PxTable::Open(Env::Default(), dir.File("CUSTOMER.DB"), ShareMode::kExclusive, &table).ok());
  PhaseLog log;
  RegenStats stats;
  Status s = RegenPxIndexes(table.get(), &log, &stats);
  ASSERT_TRUE(s.ok()) << s.message();
  // Three index files (PX, X06, Y06) but only two phases: X06 and its Y06 tree share the one phase
  // of the secondary index.
  EXPECT_EQ(stats.index_files, 3u);
  EXPECT_EQ(log.phases, (std::vector<std::string>{"Rebuilding primary index CUSTOMER.PX",
                                                  "Rebuilding index CUSTOMER.X06"}));
  EXPECT_EQ(log.last, 100);
  // Compared by record chains and tree leaves against the untouched samples rather than byte for
  // byte, so block placement may differ while content must match.
  EXPECT_EQ(testing::PxChainRecords(dir.File("CUSTOMER.X06")), testing::PxChainRecords(pristine_x));
  EXPECT_EQ(testing::WalkPxTree(dir.File("CUSTOMER.PX")).leaves, testing::WalkPxTree(pristine_px).leaves);
  EXPECT_EQ(testing::ReadBytes(dir.File("CUSTOMER.DB")), db_before);
  EXPECT_EQ(testing::ReadBytes(dir.File("CUSTOMER.MB")), mb_before);
  EXPECT_TRUE(testing::Leftovers(dir.path()).empty());
}

TEST(PxIndexRegen, AMissingTreeOrPrimaryIndexIsMade) {
  testing::ScratchDir dir;
  // Only the data file and the X file are present; regeneration must create both the PX and the
  // Y06 tree so that they match the samples.
  CopySample(dir.path(), {"CUSTOMER.DB", "CUSTOMER.X06"});
  std::unique_ptr<PxTable> table;
  ASSERT_TRUE(PxTable::Open(Env::Default(), dir.File("CUSTOMER.DB"), ShareMode::kExclusive, &table).ok());
  RegenStats stats;
  // No progress sink is given here; the regeneration must succeed without one.
  Status s = RegenPxIndexes(table.get(), nullptr, &stats);
  ASSERT_TRUE(s.ok()) << s.message();
  const std::string src = testing::SourcePath("tests/data/paradox/db/");
  EXPECT_EQ(testing::WalkPxTree(dir.File("CUSTOMER.PX")).leaves, testing::WalkPxTree(src + "CUSTOMER.PX").leaves);
  EXPECT_EQ(testing::WalkPxTree(dir.File("CUSTOMER.Y06")).leaves, testing::WalkPxTree(src + "CUSTOMER.Y06").leaves);
}

// One refused case: the sample files copied, an optional file to truncate, and the status code the
// refusal must carry.
struct Refusal {
  const char* why;
  std::vector<std::string> files;
  std::string damage;  // file whose header is cut to 100 bytes, if any
  std::uint16_t code;
};

TEST(PxIndexRegen, ARefusedRegenerationLeavesEveryFileAsItWas) {
  const Refusal cases[] = {
      {"a tree without its X file", {"CUSTOMER.DB", "CUSTOMER.PX", "CUSTOMER.Y06"}, "", DBIERR_INDEXCORRUPT},
      {"an X file whose header is cut short",
       {"CUSTOMER.DB", "CUSTOMER.PX", "CUSTOMER.X06", "CUSTOMER.Y06"}, "CUSTOMER.X06", DBIERR_INDEXCORRUPT},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.why);
    testing::ScratchDir dir;
    CopySample(dir.path(), c.files);
    if (!c.damage.empty()) {
      // Truncation to 100 bytes leaves the X header incomplete while the file still exists.
      testing::WriteBytes(dir.File(c.damage), testing::ReadBytes(dir.File(c.damage)).substr(0, 100));
    }
    // Captured before the table is opened, so any change made by the open, the regeneration or the
    // close counts against the test.
    const testing::FolderState before = testing::Capture(dir.path());
    std::unique_ptr<PxTable> table;
    ASSERT_TRUE(PxTable::Open(Env::Default(), dir.File("CUSTOMER.DB"), ShareMode::kExclusive, &table).ok());
    RegenStats stats;
    Status s = RegenPxIndexes(table.get(), nullptr, &stats);
    EXPECT_EQ(s.code(), c.code) << s.message();
    // Every refusal carries this prefix whatever its cause, so callers can tell a regeneration
    // failure apart.
    EXPECT_NE(s.message().find("regenerate indexes: "), std::string::npos);
    // The table is closed before the folder is compared, so the check sees the files as they are
    // once the handle is released.
    table.reset();
    std::string why;
    EXPECT_TRUE(testing::Unchanged(dir.path(), before, &why)) << why;
  }
}

}  // namespace
}  // namespace kx::storage
