// Every sample table (with all its files) opens, packs, and comes back from
// every level and block size it can take with the same records and blobs in
// the same order, its index files rebuilt each time;
// the encrypted ones are refused with their code and left as they were.
#include <gtest/gtest.h>

#include "storage/base/codes.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_rewriter.h"
#include "storage/paradox/px_table.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

using test::CopyPxTable;
using test::PxSampleTables;
using test::PxScratchDir;
using test::ReadFileBytes;
using test::ReadPxContent;

// Same as the rewrite tests' helper, but here the caller sets the pack flag itself.
Status Apply(const std::string& path, const std::string& property, const std::string& value,
           bool pack = false) {
  std::unique_ptr<PxTable> t;
  Status s = PxTable::Open(nullptr, path, ShareMode::kExclusive, &t);
  if (!s.ok()) return s;
  RestructureStats stats;
  return RestructurePxTable(t.get(), {property, value, pack}, nullptr, &stats);
}

// A default header is returned when the open fails, so later checks fail instead of dereferencing
// null.
PxHeader HeaderOf(const std::string& path) {
  std::unique_ptr<PxTable> t;
  EXPECT_TRUE(PxTable::Open(nullptr, path, ShareMode::kShared, &t).ok());
  return t ? t->header() : PxHeader();
}

// A level fits only if it has every field type of the table (each type's first_level is at most
// that level) and allows the current block size.
bool TypesFit(const PxHeader& h, int level) {
  for (const PxField& f : h.fields) {
    if (FindPxFieldType(f.type)->first_level > level) return false;
  }
  return BlockSizeAllowed(level, h.block_kib);
}

class PxSample : public ::testing::TestWithParam<std::string> {};

TEST_P(PxSample, SurvivesPackLevelAndBlockSizeRoundTrips) {
  const std::string rel = GetParam();
  std::string name = rel;
  for (char& c : name) if (c == '/' || c == '.') c = '_';
  // "*" copies every companion file of the sample.
  const std::string path = CopyPxTable(rel, PxScratchDir(name), {"*"});
  std::vector<std::string> original;
  Status s = ReadPxContent(path, &original);
  // Encrypted samples: both the read and the pack must fail with DBIERR_ENCRYPTED, and the file
  // must stay byte-for-byte the same.
  if (rel.rfind("encrypt/", 0) == 0) {
    const std::string before = ReadFileBytes(path);
    EXPECT_EQ(s.code(), DBIERR_ENCRYPTED) << s.message();
    EXPECT_EQ(Apply(path, "", "", true).code(), DBIERR_ENCRYPTED);
    EXPECT_EQ(ReadFileBytes(path), before);
    return;
  }
  ASSERT_TRUE(s.ok()) << s.message();
  const PxHeader h = HeaderOf(path);
  EXPECT_EQ(original.size(), h.record_count);

  // pxlib's view is captured before any rewrite. Every step is then checked against both pxlib and
  // this code's own reader.
  const std::string pxlib_view = test::PxlibDump(path);
  auto expect_same = [&](const std::string& step) {
    EXPECT_EQ(test::PxlibDump(path), pxlib_view) << step << " (as pxlib reads it)";
    std::vector<std::string> now;
    Status rs = ReadPxContent(path, &now);
    ASSERT_TRUE(rs.ok()) << step << ": " << rs.message();
    EXPECT_EQ(now, original) << step;
  };
  s = Apply(path, "", "", true);
  ASSERT_TRUE(s.ok()) << s.message();
  expect_same("pack");

  // The table's own level is skipped, and so is any level that cannot hold its fields or block
  // size.
  const int level = h.level();
  for (int to : {3, 4, 5, 7}) {
    if (to == level || !TypesFit(h, to)) continue;
    s = Apply(path, "LEVEL", std::to_string(to));
    // Validity checks of another layout, or an index kind the level lacks:
    // refused, the table unchanged.
    if (s.code() == DBIERR_NOTSUPPORTED || s.code() == DBIERR_CANNOTCONVERT) {
      expect_same("refused level " + std::to_string(to));
      continue;
    }
    ASSERT_TRUE(s.ok()) << "level " << to << ": " << s.message();
    EXPECT_EQ(HeaderOf(path).level(), to);
    expect_same("level " + std::to_string(to));
    // Each successful level change is undone at once, so every later step starts from the original
    // layout.
    s = Apply(path, "LEVEL", std::to_string(level));
    ASSERT_TRUE(s.ok()) << "back to level " << level << ": " << s.message();
    expect_same("level " + std::to_string(to) + " and back");
  }
  for (int kib : {1, 2, 3, 4, 8, 16, 32}) {
    // A block size is skipped when one record plus six bytes does not fit. A 1100-byte record, for
    // example, rules out 1 KiB, since 1106 > 1024.
    if (kib == h.block_kib || !BlockSizeAllowed(level, kib) || h.record_size + 6 > kib * 1024) continue;
    s = Apply(path, "BLOCK SIZE", std::to_string(kib * 1024));
    ASSERT_TRUE(s.ok()) << "block size " << kib << ": " << s.message();
    EXPECT_EQ(HeaderOf(path).block_kib, kib);
    expect_same("block size " + std::to_string(kib));
    // The original size in bytes, from the header read before any change.
    s = Apply(path, "BLOCK SIZE", std::to_string(h.block_size()));
    ASSERT_TRUE(s.ok()) << s.message();
    expect_same("block size " + std::to_string(kib) + " and back");
  }
}

INSTANTIATE_TEST_SUITE_P(All, PxSample, ::testing::ValuesIn(PxSampleTables()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and '_', so "db/ORDERS.DB"
                           // becomes "db_ORDERS_DB".
                           std::string n = info.param;
                           for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace kx::storage
