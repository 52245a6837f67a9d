// A Paradox table through the storage facade: open, describe, pack,
// restructure and regenerate by the .db path, as the engine calls them.
#include <gtest/gtest.h>

#include "storage/api/table_api.h"
#include "storage/base/codes.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

TEST(PxFacade, PacksRestructuresAndRegeneratesADbTable) {
  const std::string path = test::CopyPxTable("db/CUSTOMER.DB", test::PxScratchDir("facade"), {"*"});
  std::vector<std::string> before;
  ASSERT_TRUE(test::ReadPxContent(path, &before).ok());

  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_EQ(info.driver_type, "PARADOX");
  EXPECT_EQ(info.level, 7);
  EXPECT_EQ(info.record_count, 20u);
  EXPECT_EQ(info.lang_driver, "ANSII850");
  EXPECT_FALSE(info.memo_file.empty());
  EXPECT_EQ(info.index_files.size(), 3u);  // .PX, .X06, .Y06

  PackStats pack;
  ASSERT_TRUE(Pack(nullptr, path, nullptr, &pack).ok());
  EXPECT_EQ(pack.records_after, 20u);
  RestructureStats stats;
  Status s = Restructure(nullptr, path, {"LEVEL", "5", false}, nullptr, &stats);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(stats.level_before, 7);
  EXPECT_EQ(stats.level_after, 5);
  RegenStats regen;
  s = RegenIndexes(nullptr, path, OpenOptions(), nullptr, &regen);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(regen.index_files, 3u);

  std::vector<std::string> after;
  ASSERT_TRUE(test::ReadPxContent(path, &after).ok());
  EXPECT_EQ(after, before);

  OpenOptions attach;
  attach.index_files = {"CUSTOMER.X06"};
  std::unique_ptr<OpenTable> t;
  EXPECT_EQ(Open(nullptr, path, ShareMode::kShared, attach, &t).code(), DBIERR_INVALIDPARAM);
}

// A Paradox table in the one description: its own block size, no deleted
// records to count, the room free in its blocks, and its key fields in the
// family's own part.
TEST(PxFacade, DescribesTheTablesBlocksAndWhatAPackFrees) {
  const std::string path = test::CopyPxTable("db/CUSTOMER.DB", test::PxScratchDir("facade-info"), {"*"});
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_EQ(info.family, "Paradox");
  EXPECT_EQ(info.block_size_of, BlockSizeOf::kTable);
  EXPECT_EQ(info.block_size % 1024, 0u);
  EXPECT_GT(info.block_size, 0u);
  EXPECT_TRUE(info.reclaim.counted);
  EXPECT_EQ(info.reclaim.deleted_records, 0u);
  EXPECT_FALSE(info.paradox.key_fields.empty());
  EXPECT_EQ(info.dbase.version_byte, 0);

  ASSERT_TRUE(Pack(nullptr, path, nullptr, nullptr).ok());
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_EQ(info.paradox.blocks, info.paradox.blocks_used);
  EXPECT_LT(info.reclaim.free_bytes, info.block_size);  // only the last block has room left
}

}  // namespace
}  // namespace kx::storage
