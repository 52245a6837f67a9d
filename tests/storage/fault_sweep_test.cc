// I/O fault sweeps over every rewrite of the sweep subjects (pack,
// restructure, regeneration; tables without and with indexes): every Env
// call fails in turn, transiently, persistently and as a full disk, and the
// table must stay OLD before the commit point and read as NEW after it,
// with nothing leaked (tests/storage/support/fault_sweep.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/storage/support/fault_sweep.h"

namespace kx::storage {
namespace {

using testing::FaultTally;

void SweepAll(const std::vector<testing::SweepSubject>& subjects, const char* label) {
  FaultTally t;
  for (const testing::SweepSubject& s : subjects) {
    testing::SweepFaults(s, 120, &t);
  }
  std::printf("%s\n", t.Summary(label).c_str());
  EXPECT_EQ(t.expected, t.runs);
  EXPECT_EQ(t.old_intact, t.old_cases);
  EXPECT_EQ(t.rc0_on_failure, 0);
  EXPECT_EQ(t.nospace_miscoded, 0);
}

TEST(RewriteFaults, EveryFailingCallLeavesOldOrNewAndNeverLeaks) {
  SweepAll(testing::SweepSubjects(false), "fault-inject");
}

TEST(IndexRewriteFaults, EveryFailingCallLeavesOldOrNewAndNeverLeaks) {
  SweepAll(testing::SweepSubjects(true), "index-faults");
}

TEST(ParadoxRewriteFaults, EveryFailingCallLeavesOldOrNewAndNeverLeaks) {
  SweepAll(testing::ParadoxSweepSubjects(), "paradox-faults");
}

}  // namespace
}  // namespace kx::storage
