// The full-disk sweep, run on a small tmpfs (small_disk.h): a ballast file
// leaves F bytes free (or a ballast of empty files leaves k inodes free),
// and a rewrite runs, for F from 0 up past the space it needs in steps of
// the tmpfs page. Below a threshold F* it must fail with
// DBIERR_NODISKSPACE, the table byte-identical with the same inodes, no
// temp left and exactly F bytes free again; from F* on it must succeed with
// NEW; and the threshold is crossed once. Then a rewrite stopped right after
// its commit point is reopened on a disk with no byte and no inode free:
// recovery, which only renames and unlinks, must finish it as NEW.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/storage/support/rewrite_cases.h"

namespace kx::storage::testing {

struct DiskFullTally {
  int levels = 0;                       // free-space and free-inode levels run
  int below = 0, below_nospace = 0, below_intact = 0;
  int above = 0, above_new = 0;
  int leaked = 0, left = 0, flips = 0;  // space not given back; temps left; threshold crossed again
  std::uint64_t min_threshold = ~0ull, max_threshold = 0;  // F* in bytes, over the cases
  int recovery = 0, recovery_new = 0;   // reopened on a full disk
  int problems = 0;

  std::string Summary(const std::string& label) const;
};

// Sweeps the case on the disk mounted at `mount`, stepping F by `step`
// bytes; failures are written to `out` as "FAIL <what>" lines.
void SweepDiskFull(const RewriteCase& c, const std::string& mount, std::uint64_t step,
                   std::FILE* out, DiskFullTally* t);

}  // namespace kx::storage::testing
