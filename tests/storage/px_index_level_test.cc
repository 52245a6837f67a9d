// Indexes through the table rewrites that change their files' layout: a
// level change carries a secondary index only into a level that can hold
// it (refused otherwise, every file as it was), and a block-size or level
// change and back gives the same index records and leaf entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"
#include "storage/paradox/px_rewriter.h"
#include "storage/paradox/px_table.h"
#include "support/px_index_walk.h"
#include "support/table_fixture.h"

namespace kx::storage {
namespace {

// Copies each named sample from tests/data/paradox/<folder> into the scratch directory under the
// same name and returns the path of the first name, so callers must list the data file first.
std::string CopyTable(const testing::ScratchDir& dir, const std::string& folder,
                      const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    testing::CopyFile(testing::SourcePath("tests/data/paradox/" + folder + "/" + n), dir.File(n));
  }
  return dir.File(names.front());
}

// Runs one property change through its own exclusive open. The handle is released on return, so
// consecutive calls each see the files the previous change committed. An open failure is returned
// as is; otherwise the restructure's status is returned and its stats are dropped.
Status Change(const std::string& path, const std::string& property, const std::string& value) {
  std::unique_ptr<PxTable> table;
  Status s = PxTable::Open(Env::Default(), path, ShareMode::kExclusive, &table);
  if (!s.ok()) return s;
  RestructureStats stats;
  return RestructurePxTable(table.get(), {property, value, false}, nullptr, &stats);
}

TEST(PxIndexLevels, AnIndexTheTargetLevelCannotHoldRefusesTheChange) {
  struct Case {
    const char* why;
    const char* folder;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> before;  // changes that must succeed first
    std::string level;
    std::string x;  // the index the refusal names
  };
  const Case cases[] = {
      {"a descending index below level 7", "joins", {"indexed.db", "indexed.xg0", "indexed.yg0"}, {}, "5", "indexed.xg0"},
      {"a named case-insensitive composite index at level 3",
       "db",
       {"AREACODES.DB", "AREACODES.PX", "AREACODES.XG0", "AREACODES.YG0"},
       {{"BLOCK SIZE", "2048"}},
       "3",
       "AREACODES.XG0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::ScratchDir dir;
    const std::string path = CopyTable(dir, c.folder, c.files);
    // The prerequisite changes run before the folder is captured, so the check after the refusal
    // judges only the level change. For example, AREACODES is first moved to block size 2048 and
    // then refused level 3.
    for (const auto& [p, v] : c.before) {
      Status s = Change(path, p, v);
      ASSERT_TRUE(s.ok()) << s.message();
    }
    // Captured after the prerequisites and before the refused change, so any byte that change
    // writes, renames or leaves behind shows up as a difference.
    const testing::FolderState state = testing::Capture(dir.path());
    Status s = Change(path, "LEVEL", c.level);
    EXPECT_EQ(s.code(), DBIERR_CANNOTCONVERT) << s.message();
    // A refusal must name the offending index file in its message, not merely return the code.
    EXPECT_NE(s.message().find(c.x), std::string::npos) << s.message();
    std::string why;
    EXPECT_TRUE(testing::Unchanged(dir.path(), state, &why)) << why;
  }
}

TEST(PxIndexLevels, IndexesComeBackFromAChangeAndBack) {
  struct Case {
    const char* folder;
    std::vector<std::string> files;  // data file first
    const char* property;
    const char* there;
    const char* back;
  };
  const Case cases[] = {
      {"joins", {"case.db", "case.x01", "case.y01"}, "LEVEL", "3", "4"},
      {"db", {"AREACODES.DB", "AREACODES.PX", "AREACODES.XG0", "AREACODES.YG0"}, "BLOCK SIZE", "1024", "16384"},
      {"db", {"CUSTOMER.DB", "CUSTOMER.PX", "CUSTOMER.X06", "CUSTOMER.Y06", "CUSTOMER.MB"}, "LEVEL", "5", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front() + " " + c.property + " " + c.there);
    testing::ScratchDir dir;
    const std::string path = CopyTable(dir, c.folder, c.files);
    // The first rebuild brings stale indexes up to date; compare from there.
    Status s = Change(path, c.property, c.back);
    ASSERT_TRUE(s.ok()) << s.message();
    // Filled in step with c.files, including the data file at 0 and any .mb file, so index i
    // matches the comparison loop below.
    std::vector<std::vector<std::string>> records;
    std::vector<std::vector<testing::PxLeafEntry>> leaves;
    for (const std::string& f : c.files) {
      records.push_back(testing::PxChainRecords(dir.File(f)));
      leaves.push_back(testing::WalkPxTree(dir.File(f)).leaves);
    }
    // A round trip (there, then back again) that should reproduce the snapshot taken after the
    // first change. For case.db that is level 4, then 3, then 4.
    s = Change(path, c.property, c.there);
    ASSERT_TRUE(s.ok()) << s.message();
    s = Change(path, c.property, c.back);
    ASSERT_TRUE(s.ok()) << s.message();
    // Starts at 1 to skip the data file. The .mb memo is not compared; PX and Y files are compared
    // by tree leaves, and the X files by their record chains.
    for (std::size_t i = 1; i < c.files.size(); ++i) {
      SCOPED_TRACE(c.files[i]);
      const std::string ext = AsciiLower(c.files[i].substr(c.files[i].rfind('.') + 1));
      if (ext == "mb") continue;
      if (ext == "px" || ext[0] == 'y') {
        EXPECT_EQ(testing::WalkPxTree(dir.File(c.files[i])).leaves, leaves[i]);
      } else {
        EXPECT_EQ(testing::PxChainRecords(dir.File(c.files[i])), records[i]);
      }
    }
  }
}

}  // namespace
}  // namespace kx::storage
