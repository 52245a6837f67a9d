// Every index file of the sample Paradox tables (written by the engines of
// their day) is rebuilt from its table and compared with the original: the
// same leaf entries in the same order (first key, block, records) for every
// tree, the same records in the same order for every X file, and the family
// stamps tied together as storage/doc/paradox_indexes.md describes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_index_rebuild.h"
#include "storage/paradox/px_table.h"
#include "support/px_index_walk.h"
#include "support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::PxChainRecords;
using testing::PxHeaderBytes;
using testing::ScratchDir;
using testing::WalkPxTree;

struct RebuildRun {
  Status status;
  PxHeader table;
  PxIndexRebuildOutput out;
  std::map<std::string, std::string> temp_of;  // lower-cased file name -> temp path
};

// Copies the table and its family into `dir` and rebuilds every index.
RebuildRun RebuildCopy(const std::string& sample, const ScratchDir& dir) {
  RebuildRun run;
  const std::string src = testing::SourcePath("tests/data/paradox/" + sample);
  std::vector<std::string> names;
  EXPECT_TRUE(Env::Default()->ListDir(DirName(src), &names).ok());
  const std::string stem = AsciiLower(TableStem(src));
  for (const std::string& n : names) {
    if (AsciiLower(TableStem(n)) == stem) testing::CopyFile(JoinPath(DirName(src), n), dir.File(n));
  }
  const std::string data = dir.File(BaseName(src));
  std::vector<std::string> entries;
  EXPECT_TRUE(Env::Default()->ListDir(dir.path(), &entries).ok());
  Fd fd = kNoFd;
  run.status = Env::Default()->Open(data, false, &fd);
  if (!run.status.ok()) return run;
  std::uint64_t size = 0;
  run.status = ReadPxHeader(Env::Default(), fd, &run.table, &size);
  (void)Env::Default()->Close(fd);
  if (!run.status.ok()) return run;
  PxIndexRebuildInput in;
  in.env = Env::Default();
  in.data_path = data;
  in.new_data_path = data;
  in.new_header = &run.table;
  in.data_change_stamp = run.table.fixed[0x2D];
  in.index_paths = FindPxMembers(data, entries).indexes;
  run.status = RebuildPxIndexes(in, &run.out);
  for (const StagedMember& m : run.out.staged) run.temp_of[AsciiLower(BaseName(m.final_path))] = m.temp_path;
  return run;
}

std::string Ext(const std::string& name) { return AsciiLower(name.substr(name.rfind('.') + 1)); }

struct SampleCase {
  const char* table;
  std::vector<const char*> indexes;  // every index file of the table
};

const SampleCase kSamples[] = {
    {"areas/ZIPCODES.DB", {"ZIPCODES.PX"}},
    {"db/AREACODE.DB", {"AREACODE.PX"}},
    {"db/AREACODES.DB", {"AREACODES.PX", "AREACODES.XG0", "AREACODES.YG0"}},
    {"db/CUSTOMER.DB", {"CUSTOMER.PX", "CUSTOMER.X06", "CUSTOMER.Y06"}},
    {"db/GENERAL.DB", {"GENERAL.PX"}},
    {"db/HERCULES.DB", {"HERCULES.PX"}},
    {"db/ORDERS.DB", {"ORDERS.PX"}},
    {"db/SERVER.DB", {"SERVER.PX"}},
    {"fields/fmemo.db", {"fmemo.px"}},
    {"fields/graphic.db", {"graphic.px"}},
    {"fields/graphic240.db", {"graphic240.px"}},
    {"fields/long.db", {"long.px"}},
    {"fields/memo.db", {"memo.px"}},
    {"fields/ole.db", {"ole.px"}},
    {"geog/County.DB", {"County.PX"}},
    {"geog/tblAC.DB", {"tblAC.PX"}},
    {"geog/tblsttes.DB", {"tblsttes.PX"}},
    {"joins/A.db", {"A.PX"}},
    {"joins/B.db", {"B.PX"}},
    {"joins/C.DB", {"C.PX", "C.X02", "C.X03", "C.Y02", "C.Y03"}},
    {"joins/fk1.db", {"fk1.px", "fk1.x02", "fk1.y02"}},
    {"joins/fk2.db", {"fk2.px", "fk2.x02", "fk2.y02"}},
    {"joins/fk3.db", {"fk3.px", "fk3.x03", "fk3.y03"}},
    {"joins/fk4.db", {"fk4.px", "fk4.XG0", "fk4.YG0"}},
    {"joins/indexed.db", {"indexed.xg0", "indexed.yg0"}},
    {"joins/multiple.db", {"multiple.PX", "multiple.X02", "multiple.X04", "multiple.Y02", "multiple.Y04"}},
    {"joins/primary.db", {"primary.px"}},
    {"joins/to_multiple.db", {"to_multiple.px", "to_multiple.X02", "to_multiple.Y02"}},
    {"joins/two.db", {"two.px"}},
};

TEST(PxIndexSamples, EveryIndexIsRebuiltToTheSameOrderAndPointers) {
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.table);
    ScratchDir dir;
    RebuildRun run = RebuildCopy(c.table, dir);
    ASSERT_TRUE(run.status.ok()) << run.status.message();
    ASSERT_EQ(run.out.staged.size(), c.indexes.size());
    const std::string src_dir = DirName(testing::SourcePath(std::string("tests/data/paradox/") + c.table));
    for (const char* name : c.indexes) {
      SCOPED_TRACE(name);
      const std::string original = JoinPath(src_dir, name);
      const std::string rebuilt = run.temp_of[AsciiLower(name)];
      ASSERT_FALSE(rebuilt.empty()) << "not rebuilt";
      const std::string ext = Ext(name);
      if (ext == "px" || ext[0] == 'y') {
        testing::PxTreeView before = WalkPxTree(original), after = WalkPxTree(rebuilt);
        ASSERT_TRUE(after.error.empty()) << after.error;
        EXPECT_EQ(after.leaves, before.leaves);
        EXPECT_EQ(after.walked_entries, after.header_entries);
      } else {
        EXPECT_EQ(PxChainRecords(rebuilt), PxChainRecords(original));
      }
    }
  }
}

// The stamps that tie a family together (a reader calls an index out of
// date when they disagree) come out consistent, whatever the originals held.
TEST(PxIndexSamples, RebuiltFamiliesCarryConsistentStamps) {
  for (const char* table : {"db/CUSTOMER.DB", "joins/C.DB", "joins/fk4.db", "db/AREACODES.DB"}) {
    SCOPED_TRACE(table);
    ScratchDir dir;
    RebuildRun run = RebuildCopy(table, dir);
    ASSERT_TRUE(run.status.ok()) << run.status.message();
    std::string px_stamp;
    for (const auto& [name, temp] : run.temp_of) {
      if (Ext(name) == "px") px_stamp = PxHeaderBytes(temp, 0x2C, 1);
    }
    ASSERT_EQ(px_stamp, std::string(1, static_cast<char>(run.table.fixed[0x2D])));
    for (const auto& [name, temp] : run.temp_of) {
      if (Ext(name)[0] != 'x') continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(PxHeaderBytes(temp, 0x2C, 1), "\xFF");
      EXPECT_EQ(PxHeaderBytes(temp, 0x2E, 1), std::string(1, static_cast<char>(run.table.fixed[0x2E])));
      EXPECT_EQ(PxHeaderBytes(temp, 0x2F, 1), px_stamp);
      std::string y = name;
      y[y.size() - 3] = 'y';
      EXPECT_EQ(PxHeaderBytes(run.temp_of[y], 0x2C, 1), PxHeaderBytes(temp, 0x2D, 1));
    }
  }
}

// A non-maintained index is refreshed only when used, so a stale one (no
// entry for the table's one record) is brought up to date.
TEST(PxIndexSamples, StaleNonMaintainedIndexIsBroughtUpToDate) {
  ScratchDir dir;
  RebuildRun run = RebuildCopy("joins/case.db", dir);
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  std::vector<std::string> x = PxChainRecords(run.temp_of["case.x01"]);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].substr(0, 10), std::string("case\0\0\0\0\0\0", 10));
  // Tup No 1, Blk Num 1, Tup Offset 0.
  EXPECT_EQ(x[0].substr(10), std::string("\x80\0\0\x01\x80\x01\x80\0", 8));
  testing::PxTreeView y = WalkPxTree(run.temp_of["case.y01"]);
  ASSERT_EQ(y.leaves.size(), 1u);
  EXPECT_EQ(y.leaves[0].block, 1);
  EXPECT_EQ(y.leaves[0].count, 1);
}

// pxlib reads a rebuilt primary index beside its table, follows it to every
// record, and finds it consistent (tests/interop/pxlib/pxindex.c). Among the
// originals, ZIPCODES.PX (grown by inserts, its root in the middle of the
// chain) is one pxlib misreads; its rebuilt form is accepted.
TEST(PxIndexSamples, PxlibAcceptsEveryRebuiltPrimaryIndexWithItsTable) {
#ifndef KX_PXINDEX
  GTEST_SKIP() << "pxlib not installed";
#else
  for (const SampleCase& c : kSamples) {
    std::string px;
    for (const char* n : c.indexes) {
      if (Ext(n) == "px") px = n;
    }
    if (px.empty()) continue;
    SCOPED_TRACE(c.table);
    ScratchDir dir;
    RebuildRun run = RebuildCopy(c.table, dir);
    ASSERT_TRUE(run.status.ok()) << run.status.message();
    const std::string data = dir.File(BaseName(c.table));
    ASSERT_TRUE(Env::Default()->Rename(run.temp_of[AsciiLower(px)], dir.File(px)).ok());
    if (run.table.record_count == 0) continue;  // pxlib reads no index of an empty table
    const std::string cmd = std::string(KX_PXINDEX) + " '" + data + "' '" + dir.File(px) + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string verdict;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) verdict += buf;
    EXPECT_EQ(pclose(p), 0) << verdict;
    EXPECT_EQ(verdict, "ok\n");
  }
#endif
}

}  // namespace
}  // namespace kx::storage
