// The crash sweep: a child process runs a subject's job with
// KX_TEST_KILL_AT=k:before|after for every mutating call k and dies by
// SIGKILL there; the parent reopens the table (which runs recovery) and
// classifies the folder. Where the kill left a committed intent, recovery
// itself is killed at each of its own mutating calls and the table reopened
// again.
//
// Every reopened folder must hold exactly OLD's or NEW's files, byte for
// byte, read as a table, keep its live records, and hold no temp, scratch or
// intent file; for subjects with indexes every index must agree with the
// records (OLD's only when the subject did not spoil them first).
#pragma once

#include <cstdint>
#include <string>

#include "tests/storage/support/sweep_subjects.h"

namespace kx::storage::testing {

struct KillTally {
  int kills = 0, points = 0, recovery_kills = 0;
  int old_n = 0, new_n = 0, mixed = 0, corrupt = 0, missing = 0, lost = 0, left = 0;
  int bad_index = 0;

  // One line: "<label> kills=... points=...x2 OLD=... NEW=... MIXED=... ...".
  std::string Summary(const std::string& label) const;
  // The counts that must be 0.
  int damaged() const { return mixed + corrupt + missing + lost + left + bad_index; }
};

// OLD's and NEW's files, byte for byte, and records.
struct CrashExpectation {
  DirSnapshot old_files, new_files;
  TableImage old_image, new_image;
};

// Reopens the table at `path` in `dir` (which runs recovery), counts what
// the folder now holds into *t and returns what is wrong with it: empty
// when it holds OLD or NEW (with sound indexes), keeps the live records and
// has no leftovers.
std::string ClassifyReopened(const SweepSubject& subject, const std::string& dir,
                             const std::string& path, const CrashExpectation& e, KillTally* t);

// Sweeps the subject's job on a table of `records` records (test builds
// with KX_TEST_HOOKS only: the kill points live in the POSIX Env).
void SweepKills(const SweepSubject& subject, std::uint32_t records, KillTally* tally);

}  // namespace kx::storage::testing
