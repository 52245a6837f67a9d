// Paradox index trees written bottom-up: any number of owner blocks gives a
// tree whose walk from the root meets every leaf entry in order, whose
// header counts every entry of every level, and whose upper entries carry
// the records their subtree covers; too small a block is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/paradox/index/px_index_headers.h"
#include "storage/paradox/index/px_tree_writer.h"
#include "storage/paradox/px_header.h"
#include "support/px_index_walk.h"
#include "support/table_fixture.h"

namespace kx::storage {
namespace {

struct TreeCase {
  std::uint32_t leaves;
  std::size_t key_bytes;
  std::uint8_t block_kib;
  int levels;
};

TEST(PxTreeWriter, WalkFromTheRootMeetsEveryLeafInOrder) {
  const TreeCase cases[] = {
      {0, 4, 2, 0},      // empty: no block
      {1, 4, 2, 1},      {204, 4, 2, 1},   // a full root (204 entries of 10 bytes)
      {205, 4, 2, 2},    {285, 4, 2, 2},   // two levels, as an engine-built table
      {20, 300, 1, 4},   // three entries per block: leaves hold two
      {3000, 60, 1, 4},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE("leaves " + std::to_string(c.leaves) + " key " + std::to_string(c.key_bytes));
    testing::ScratchDir dir;
    const std::string path = dir.File("t.px");
    PxHeader table;
    table.version = 12;
    PxTreeHeaderInput hin;
    hin.table = &table;
    hin.block_kib = c.block_kib;
    hin.key_fields = {{0x01, static_cast<std::uint8_t>(c.key_bytes)}};
    if (c.key_bytes > 255) hin.key_fields = {{0x01, 150}, {0x01, static_cast<std::uint8_t>(c.key_bytes - 150)}};
    const std::size_t header = BuildPxTreeHeader(hin, PxTreeShape{}).size();
    Env* env = Env::Default();
    Fd fd = kNoFd;
    ASSERT_TRUE(env->Create(path, 0644, &fd).ok());
    PxTreeWriter w(env, fd, static_cast<std::uint32_t>(header), c.block_kib * 1024u, c.key_bytes, c.leaves);
    ASSERT_TRUE(w.Start().ok());
    std::vector<testing::PxLeafEntry> expected;
    for (std::uint32_t i = 0; i < c.leaves; ++i) {
      std::string key(c.key_bytes, '\0');
      key[0] = static_cast<char>(i >> 8);
      key[1] = static_cast<char>(i);
      const std::uint16_t count = static_cast<std::uint16_t>(1 + i % 7);
      ASSERT_TRUE(w.AddLeaf(reinterpret_cast<const std::uint8_t*>(key.data()),
                            static_cast<std::uint16_t>(i + 1), count).ok());
      expected.push_back({key, static_cast<std::uint16_t>(i + 1), count});
    }
    PxTreeShape shape;
    ASSERT_TRUE(w.Finish(&shape).ok());
    const std::vector<std::uint8_t> h = BuildPxTreeHeader(hin, shape);
    ASSERT_TRUE(env->WriteAt(fd, 0, h.data(), h.size()).ok());
    ASSERT_TRUE(env->Close(fd).ok());
    EXPECT_EQ(shape.levels, c.levels);
    testing::PxTreeView v = testing::WalkPxTree(path);
    ASSERT_TRUE(v.error.empty()) << v.error;
    EXPECT_EQ(v.leaves, expected);
    EXPECT_EQ(v.walked_entries, v.header_entries);
    EXPECT_EQ(testing::PxChainRecords(path).size(), v.header_entries);  // one chain through every block
  }
}

TEST(PxTreeWriter, RefusesABlockThatCannotHoldTwoEntries) {
  std::vector<std::uint32_t> levels;
  Status s = PlanPxTree(10, 1, &levels);
  EXPECT_EQ(s.code(), DBIERR_INVALIDPARAM);
  EXPECT_NE(s.message().find("block size"), std::string::npos);
  EXPECT_TRUE(PlanPxTree(0, 1, &levels).ok());  // nothing to index: no block needed
}

TEST(PxTreeWriter, BlockSizeOfAnIndexFollowsTheLevel) {
  EXPECT_EQ(ChoosePxIndexBlockKib(7, 16, 10), 16);  // kept when allowed
  EXPECT_EQ(ChoosePxIndexBlockKib(4, 16, 10), 2);   // level 4 stops at 4 KiB
  EXPECT_EQ(ChoosePxIndexBlockKib(5, 0, 10), 2);    // a new file
  EXPECT_EQ(ChoosePxIndexBlockKib(5, 2, 900), 4);   // three entries must fit
  EXPECT_EQ(ChoosePxIndexBlockKib(4, 2, 2000), 0);  // none does
}

}  // namespace
}  // namespace kx::storage
