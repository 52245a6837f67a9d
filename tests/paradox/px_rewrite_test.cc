// Pack and restructure of Paradox tables beyond the sample round trips:
// refusals that leave the table byte-for-byte as it was, driver changes
// with transliteration, tables whose chain is out of key order or holds
// free blocks, and the layout a pack leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"
#include "storage/paradox/px_creator.h"
#include "storage/paradox/px_rewriter.h"
#include "storage/paradox/px_values.h"
#include "storage/paradox/px_table.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

using test::CopyPxTable;
using test::PxScratchDir;
using test::ReadFileBytes;
using test::ReadPxContent;

// Opens the table exclusively and runs one restructure with it. The spec's third member is set
// exactly when the property is empty, so the tests below pack with Apply(path, "", ""). A failed
// open is returned as it is, and stats may be null, in which case a local sink takes them. The
// table is released on return, so a later open by Content or HeaderOf sees the rewritten files.
Status Apply(const std::string& path, const std::string& property, const std::string& value,
             RestructureStats* stats = nullptr) {
  std::unique_ptr<PxTable> t;
  Status s = PxTable::Open(nullptr, path, ShareMode::kExclusive, &t);
  if (!s.ok()) return s;
  RestructureStats local;
  return RestructurePxTable(t.get(), {property, value, property.empty()}, nullptr,
                            stats != nullptr ? stats : &local);
}

// Every record through ReadPxContent. A read failure is logged as a test failure, but whatever was
// collected before it, possibly nothing, is still returned.
std::vector<std::string> Content(const std::string& path) {
  std::vector<std::string> out;
  Status s = ReadPxContent(path, &out);
  EXPECT_TRUE(s.ok()) << s.message();
  return out;
}

// Snapshot of every file in the folder, file name to bytes. A refusal must leave each file
// byte-for-byte as it was, and no file may be added or removed.
std::map<std::string, std::string> FolderBytes(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    out[e.path().filename().string()] = ReadFileBytes(e.path().string());
  }
  return out;
}

// One restructure that must fail: the table, the property and value asked for, and the code
// expected.
struct Refusal {
  const char* table;
  const char* property;
  const char* value;
  std::uint16_t code;
  const char* context;  // expected in a context string, or ""
};

class PxRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(PxRefusal, FailsWithItsCodeAndLeavesTheTableAsItWas) {
  const Refusal& r = GetParam();
  // Parameterised test names carry a '/' before the case index, so it is replaced to give a single
  // scratch folder name.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : name) if (c == '/') c = '_';
  const std::string dir = PxScratchDir(name);
  // The mb and val companions are copied too, so a refusal that touched them would show in the
  // snapshot.
  const std::string path = CopyPxTable(r.table, dir, {"mb", "val"});
  const auto before = FolderBytes(dir);
  Status s = Apply(path, r.property, r.value);
  EXPECT_EQ(s.code(), r.code) << s.message();
  if (*r.context != 0) {
    bool found = false;
    // The expected text may appear in any of the first four context strings of the status.
    for (int i = 0; i < 4; ++i) found |= s.context(i).find(r.context) != std::string::npos;
    EXPECT_TRUE(found) << s.message() << " | " << s.context(0) << " | " << s.context(1);
  }
  const auto after = FolderBytes(dir);
  // Comparing sizes first catches a refusal that left an extra file behind or removed one.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PxRefusal,
    ::testing::Values(
        Refusal{"fields/long.db", "LEVEL", "25", DBIERR_INVALIDVALUE, "LEVEL 25"},
        Refusal{"fields/long.db", "LEVEL", "six", DBIERR_INVALIDVALUE, "LEVEL six"},
        Refusal{"fields/long.db", "LEVEL", "4", DBIERR_CANNOTCONVERT, "Id"},
        Refusal{"fields/memo.db", "LEVEL", "3", DBIERR_CANNOTCONVERT, ""},
        Refusal{"db/AREACODES.DB", "LEVEL", "4", DBIERR_INVALIDVALUE, "LEVEL 4"},
        Refusal{"fields/long.db", "BLOCK SIZE", "3000", DBIERR_INVALIDVALUE, "BLOCK SIZE 3000"},
        Refusal{"fields/long.db", "BLOCK SIZE", "3072", DBIERR_INVALIDVALUE, ""},
        Refusal{"areas/ZIPCODES.DB", "BLOCK SIZE", "8192", DBIERR_INVALIDVALUE, ""},
        Refusal{"fields/long.db", "LANGDRIVER", "NOSUCHLD", DBIERR_INVALIDLANGDRV, "NOSUCHLD"},
        Refusal{"fields/long.db", "LANGDRIVER", "DB437US0", DBIERR_INVALIDLANGDRV, "DB437US0"},
        Refusal{"fields/long.db", "COLOUR", "red", DBIERR_INVALIDOPTPARAM, "COLOUR"},
        Refusal{"areas/ZIPCODES.DB", "LEVEL", "3", DBIERR_NOTSUPPORTED, "ZIPCODES.VAL"},
        Refusal{"db/AREACODES.DB", "LANGDRIVER", "cyrr", DBIERR_CANNOTCONVERT, "field"},
        Refusal{"encrypt/encrypted.db", "LEVEL", "7", DBIERR_ENCRYPTED, ""}));

// The stats report the driver names before and after. The table is then switched back and must
// read exactly as it did.
TEST(PxRewrite, DriverChangeTransliteratesAndComesBack) {
  const std::string path = CopyPxTable("db/AREACODES.DB", PxScratchDir("driver"), {});
  const auto original = Content(path);
  RestructureStats stats;
  ASSERT_TRUE(Apply(path, "LANGDRIVER", "ascii", &stats).ok());
  EXPECT_EQ(stats.lang_before, "DBWINUS0");
  EXPECT_EQ(stats.lang_after, "ascii");
  const auto in_437 = Content(path);
  bool moved = false;  // "San José": 0xE9 in code page 1252 is 0x82 in 437
  for (const auto& r : in_437) moved |= r.find("San Jos\x82") != std::string::npos;
  EXPECT_TRUE(moved);
  // A shared open reads the new header. It is reset before the next Apply, which needs an
  // exclusive open.
  std::unique_ptr<PxTable> t;
  ASSERT_TRUE(PxTable::Open(nullptr, path, ShareMode::kShared, &t).ok());
  EXPECT_EQ(t->header().code_page, 437);
  EXPECT_EQ(t->header().sort_order_name, "ascii");
  EXPECT_EQ(t->header().sort_order, 0);
  t.reset();
  Status back = Apply(path, "LANGDRIVER", "DBWINUS0");
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(Content(path), original);
}

// A keyed table whose alpha key orders differently under the new driver
// comes out in the new order (and its primary index is rebuilt over it).
TEST(PxRewrite, DriverChangeResortsAlphaKeys) {
  // A keyed table with an alpha key is built under the byte-ordered driver. Upper-case words then
  // come before lower-case ones, so the rows are written in the order given.
  const std::string path = PxScratchDir("resort") + "/words.db";
  PxTableSpec spec;
  spec.key_fields = 1;
  spec.lang_driver = "ascii";  // byte order: upper case first
  spec.fields = {{"Word", 'A', 12}, {"Place", 'I', 0}};
  std::unique_ptr<PxTableBuilder> b;
  ASSERT_TRUE(PxTableBuilder::Create(nullptr, path, spec, &b).ok());
  const std::vector<std::string> words = {"Apple", "Banana", "Cherry", "apple", "banana", "cherry"};
  for (std::size_t i = 0; i < words.size(); ++i) {
    PutPxAlpha(b->field(0), 12, words[i]);
    PutPxInteger(b->field(1), 4, static_cast<std::int64_t>(i));
    ASSERT_TRUE(b->Append().ok());
  }
  ASSERT_TRUE(b->Finish().ok());
  b.reset();
  ASSERT_TRUE(Apply(path, "LANGDRIVER", "intl").ok());
  std::vector<std::string> order;
  // The Word field comes first in each record, so the text up to the first NUL byte is the word;
  // the shorter words end inside their 12-byte field.
  for (const std::string& r : Content(path)) order.push_back(r.substr(0, r.find('\0')));
  EXPECT_EQ(order, (std::vector<std::string>{"apple", "Apple", "banana", "Banana", "cherry", "Cherry"}));
  // An empty dump, when pxdump is not built, passes this check as well.
  EXPECT_EQ(test::PxlibDump(path).find("pxlib refused"), std::string::npos);
}

// The blocks of a file as (next, prev, addDataSize) and the records' bytes.
void SetChain(const std::string& path, const PxHeader& h, const std::vector<std::uint16_t>& order) {
  // The first four bytes of each listed block get its next and previous block numbers,
  // little-endian, with 0 at both ends. For {5, 6, 7, 8, 1, 2, 3, 4}, block 5 gets next 6 and prev
  // 0, and block 4 gets next 0 and prev 3.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::uint8_t link[4];
    PutLe16(link, i + 1 < order.size() ? order[i + 1] : 0);
    PutLe16(link + 2, i > 0 ? order[i - 1] : 0);
    f.seekp(static_cast<std::streamoff>(h.BlockOffset(order[i])));
    f.write(reinterpret_cast<char*>(link), 4);
  }
  // The header words at 0x0E and 0x10 take the first and last block of the new chain.
  std::uint8_t ends[4];
  PutLe16(ends, order.front());
  PutLe16(ends + 2, order.back());
  f.seekp(0x0E);
  f.write(reinterpret_cast<char*>(ends), 4);
}

// Copies the header from a shared open. The table is released when the function returns.
PxHeader HeaderOf(const std::string& path) {
  std::unique_ptr<PxTable> t;
  EXPECT_TRUE(PxTable::Open(nullptr, path, ShareMode::kShared, &t).ok());
  return t->header();
}

TEST(PxRewrite, PackPutsAKeyedTableBackInKeyOrderWhateverItsChain) {
  const std::string path = CopyPxTable("geog/County.DB", PxScratchDir("chain"), {});
  // The copy is made writable, because its bytes are changed in place below.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const auto in_order = Content(path);
  const PxHeader h = HeaderOf(path);
  // Eight blocks are asserted, so that the hand-built chain below names every block exactly once.
  ASSERT_EQ(h.file_blocks, 8);
  // The chain now runs through blocks 5 to 8 before 1 to 4, so a read along it meets the second
  // half of the records first.
  SetChain(path, h, {5, 6, 7, 8, 1, 2, 3, 4});
  auto shuffled = Content(path);
  ASSERT_NE(shuffled, in_order);
  ASSERT_TRUE(Apply(path, "", "").ok());
  EXPECT_EQ(Content(path), in_order);
}

TEST(PxRewrite, PackDropsFreeBlocksAndReportsWhatItReclaimed) {
  const std::string path = CopyPxTable("geog/County.DB", PxScratchDir("free"), {});
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const PxHeader h = HeaderOf(path);
  // Block 3 leaves the chain and becomes the free list's only block, as a
  // deletion of all its records would leave it.
  SetChain(path, h, {1, 2, 4, 5, 6, 7, 8});
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::uint8_t word[2];
    // The word at 0x4D names block 3, and the word at 0x0A is set to 7, matching the seven blocks
    // left in the chain.
    PutLe16(word, 3);
    f.seekp(0x4D);
    f.write(reinterpret_cast<char*>(word), 2);
    PutLe16(word, 7);
    f.seekp(0x0A);
    f.write(reinterpret_cast<char*>(word), 2);
    // Block 3's addDataSize word becomes minus one record size in two's complement; a 64-byte
    // record, for example, gives 0xFFC0.
    PutLe16(word, static_cast<std::uint16_t>(-static_cast<int>(h.record_size)));
    f.seekp(static_cast<std::streamoff>(h.BlockOffset(3) + 4));
    f.write(reinterpret_cast<char*>(word), 2);
    // Block 3's next link is cleared, so the free list ends with it.
    std::uint8_t no_next[2] = {0, 0};
    f.seekp(static_cast<std::streamoff>(h.BlockOffset(3)));
    f.write(reinterpret_cast<char*>(no_next), 2);
  }
  const auto live = Content(path);
  // The records still in block 3 are no longer read, so fewer records come back than the header
  // counts.
  ASSERT_LT(live.size(), h.record_count);
  RestructureStats stats;
  ASSERT_TRUE(Apply(path, "", "", &stats).ok());
  EXPECT_EQ(Content(path), live);
  const PxHeader after = HeaderOf(path);
  // After the pack the header counts only the live records, no free list remains, every block is
  // in use and the file has shrunk.
  EXPECT_EQ(after.record_count, live.size());
  EXPECT_EQ(after.first_free_block, 0);
  EXPECT_EQ(after.file_blocks, after.blocks_used);
  EXPECT_LT(stats.bytes_after, stats.bytes_before);
}

// An engine-packed table (full blocks, zeroed slack) packs to the same
// data blocks.
TEST(PxRewrite, RepackOfAnEnginePackedTableKeepsItsBlocks) {
  const std::string path = CopyPxTable("db/ORDERS.DB", PxScratchDir("repack"), {});
  const std::string before = ReadFileBytes(path);
  ASSERT_TRUE(Apply(path, "", "").ok());
  const std::string after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // From byte 2048 on, the file must be identical: every data block is kept as it was.
  EXPECT_EQ(after.substr(2048), before.substr(2048));
  // Header: the same but for the update time, the change counter and the
  // run-time pointers after the field list (left over from memory).
  const std::size_t n = HeaderOf(path).fields.size();
  // The skipped run-time pointers start 2 bytes per field after 0x78 and span 4 + 4n bytes. With
  // 10 fields they start at 0x8C and cover 44 bytes.
  const std::size_t pointers = 0x78 + 2 * n;
  for (std::size_t i = 0; i < 2048; ++i) {
    // The ranges skipped here are the ones the comment above names.
    if ((i >= 0x60 && i < 0x64) || i == 0x2D || (i >= pointers && i < pointers + 4 + 4 * n)) continue;
    EXPECT_EQ(after[i], before[i]) << "header byte " << i;
  }
}

}  // namespace
}  // namespace kx::storage
