// A real full disk, both families (tests/storage/support/disk_full_sweep.h,
// rewrite_cases.h): every rewrite on a small tmpfs of its own, swept over
// the free space and free inodes around what it needs. Skipped, saying
// why, where no such file system can be made (no user namespaces and not
// root). The quick version steps the free space by 12 KiB;
// KX_DISKFULL_WIDE=1 (./run long) steps by the 4 KiB page over larger
// tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/storage/support/disk_full_sweep.h"
#include "tests/storage/support/small_disk.h"

namespace kx::storage {
namespace {

TEST(DiskFull, BelowTheSpaceNeededOldIsKeptAndAboveItNewIsMade) {
  const bool wide = std::getenv("KX_DISKFULL_WIDE") != nullptr;
  testing::SmallDisk disk;
  disk.bytes = (wide ? 4u : 1u) << 20;  // the ballast is zeroed at every level: keep it small
  disk.inodes = 512;
  std::string report, why;
  int rc = 0;
  const bool made = testing::RunOnSmallDisk(disk, [&](const std::string& mount, std::FILE* out) {
    testing::DiskFullTally dbase, paradox;
    for (const testing::RewriteCase& c : testing::RewriteCases(wide ? 400 : 60)) {
      testing::SweepDiskFull(c, mount, wide ? 4096 : 12288, out,
                             c.subject.paradox ? &paradox : &dbase);
    }
    std::fprintf(out, "%s\n%s\n", dbase.Summary("enospc-dbf").c_str(),
                 paradox.Summary("enospc-px").c_str());
    const bool ran = dbase.recovery > 0 && paradox.recovery > 0 && dbase.below > 0 &&
                     paradox.below > 0;
    return dbase.problems + paradox.problems == 0 && ran ? 0 : 1;
  }, &report, &rc, &why);
  if (!made) GTEST_SKIP() << "no small file system here: " << why;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("FAIL ", 0) == 0) {
      ADD_FAILURE() << line.substr(5);
    } else {
      std::printf("%s\n", line.c_str());
    }
  }
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace kx::storage
