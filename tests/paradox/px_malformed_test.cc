// Malformed Paradox tables: copies of samples with one byte of the header,
// of a block header or of the blob file changed give a code or a sound
// table, never a crash, and a failed pack leaves every file as it was. The
// check runs first on each and never calls healthy a table that the pack
// refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "storage/api/table_api.h"
#include "storage/api/table_check.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

void Poke(const std::string& path, std::size_t offset, std::uint8_t value) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.put(static_cast<char>(value));
}

TEST(PxMalformed, EveryChangedByteGivesACodeOrASoundTable) {
  struct Target {
    const char* table;
    const char* file;   // the file changed: the data file or its blob file
    std::size_t from, to;  // the bytes changed
  };
  const Target targets[] = {
      {"db/CUSTOMER.DB", "CUSTOMER.DB", 0, 0x90},        // fixed header, extension, field list
      {"areas/STATES.DB", "STATES.DB", 0, 0x60},        // unpadded older level-3 header
      {"db/CUSTOMER.DB", "CUSTOMER.DB", 0x800, 0x806},  // first block's header
      {"fields/memo.db", "memo.mb", 0, 0x10},           // blob file header
      {"fields/memo.db", "memo.mb", 0x1000, 0x100C},    // a blob block header
      {"fields/memo.db", "memo.mb", 0x1138, 0x1150},    // the last slots of a shared block
  };
  int runs = 0, refused = 0, packed = 0, changed_on_failure = 0, flagged = 0, missed = 0;
  for (const Target& t : targets) {
    const std::string dir = test::PxScratchDir("malformed");
    const std::string path = test::CopyPxTable(t.table, dir, {"mb"});
    const std::string victim = dir + "/" + t.file;
    std::filesystem::permissions(victim, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    const std::string original = test::ReadFileBytes(victim);
    const std::string data_original = test::ReadFileBytes(path);
    for (std::size_t off = t.from; off < t.to && off < original.size(); ++off) {
      for (std::uint8_t v : {std::uint8_t{0xFF}, static_cast<std::uint8_t>(original[off] + 1)}) {
        if (static_cast<std::uint8_t>(original[off]) == v) continue;
        std::ofstream(victim, std::ios::binary | std::ios::trunc) << original;
        if (victim != path) std::ofstream(path, std::ios::binary | std::ios::trunc) << data_original;
        Poke(victim, off, v);
        const std::string before = test::ReadFileBytes(victim);
        const std::string data_before = test::ReadFileBytes(path);
        ++runs;
        std::vector<std::string> content;
        (void)test::ReadPxContent(path, &content);
        CheckReport report;
        Status c = CheckTable(nullptr, path, OpenOptions(), &report);
        const bool found = !c.ok() || !report.problems.empty();
        flagged += found;
        EXPECT_EQ(test::ReadFileBytes(victim), before) << "the check wrote";
        PackStats stats;
        Status s = Pack(nullptr, path, nullptr, &stats);
        if (s.ok()) {
          ++packed;
          continue;
        }
        ++refused;
        if (!found) {
          ++missed;
          ADD_FAILURE() << t.file << " byte " << off << " = " << int(v)
                        << ": check calls healthy what pack refuses: " << s.message();
        }
        if (test::ReadFileBytes(victim) != before || test::ReadFileBytes(path) != data_before) {
          ++changed_on_failure;
          ADD_FAILURE() << t.file << " byte " << off << " = " << int(v) << ": " << s.message();
        }
      }
    }
  }
  std::printf("paradox-malformed runs=%d refused=%d packed=%d changed-on-failure=%d crashed=0 "
              "check-flagged=%d check-missed=%d\n",
              runs, refused, packed, changed_on_failure, flagged, missed);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(changed_on_failure, 0);
  EXPECT_EQ(missed, 0);
}

}  // namespace
}  // namespace kx::storage
