// Tables that pxlib writes (tests/interop/pxlib/pxwrite.c), keyed and not:
// we pack them, give them a primary index, change their level, block size
// and driver and back, and pxlib reads the same records after each step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "storage/api/table_api.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

class PxlibTable : public ::testing::TestWithParam<bool> {};

TEST_P(PxlibTable, SurvivesEveryOperationAsPxlibReadsIt) {
#ifndef KX_PXWRITE
  GTEST_SKIP() << "pxwrite not built";
#else
  const bool keyed = GetParam();
  const std::string path =
      test::PxScratchDir(keyed ? "pxlib_keyed" : "pxlib_unkeyed") + "/made.db";
  const std::string cmd =
      std::string("'") + KX_PXWRITE + "' '" + path + "' 700" + (keyed ? " keyed" : "");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string expected = test::PxlibDump(path);
  ASSERT_EQ(expected.rfind("records 700 fields 7\n", 0), 0u) << expected.substr(0, 200);

  RegenStats regen;
  ASSERT_TRUE(RegenIndexes(nullptr, path, OpenOptions(), nullptr, &regen).ok());
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_EQ(info.index_files.size(), keyed ? 1u : 0u);  // a keyed table gains its .px

  PackStats pack;
  ASSERT_TRUE(Pack(nullptr, path, nullptr, &pack).ok());
  EXPECT_EQ(test::PxlibDump(path), expected) << "after pack";
  const std::pair<const char*, const char*> steps[] = {
      {"LEVEL", "5"},       {"LEVEL", "7"},         {"BLOCK SIZE", "8192"}, {"BLOCK SIZE", "2048"},
      {"LANGDRIVER", "ascii"}, {"LANGDRIVER", "ANSIINTL"}};
  for (const auto& [property, value] : steps) {
    RestructureStats stats;
    Status s = Restructure(nullptr, path, {property, value, false}, nullptr, &stats);
    ASSERT_TRUE(s.ok()) << property << " " << value << ": " << s.message();
    EXPECT_EQ(test::PxlibDump(path), expected) << "after " << property << " " << value;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Kinds, PxlibTable, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Keyed" : "Unkeyed"; });

}  // namespace
}  // namespace kx::storage
