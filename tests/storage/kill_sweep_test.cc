// Crash sweeps over every rewrite of the sweep subjects (pack, restructure,
// regeneration; tables without and with indexes): a kill at every mutating
// call, before and after it, and at every step of the recovery that
// follows, must leave the table wholly OLD or wholly NEW
// (tests/storage/support/kill_sweep.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/storage/support/kill_sweep.h"

namespace kx::storage {
namespace {

using testing::KillTally;

void SweepAll(const std::vector<testing::SweepSubject>& subjects, std::uint32_t records,
              const char* label) {
  KillTally t;
  for (const testing::SweepSubject& s : subjects) {
    testing::SweepKills(s, records, &t);
  }
  std::printf("%s\n", t.Summary(label).c_str());
  EXPECT_EQ(t.damaged(), 0);
  EXPECT_GT(t.new_n, 0);
  EXPECT_GT(t.old_n, 0);
}

TEST(RewriteCrash, KillAtEveryStepLeavesOldOrNew) {
#ifndef KX_TEST_HOOKS
  GTEST_SKIP() << "built without KX_TEST_HOOKS";
#endif
  SweepAll(testing::SweepSubjects(false), 300, "crash-kill");
}

TEST(IndexRewriteCrash, KillAtEveryStepLeavesOldOrNewWithSoundIndexes) {
#ifndef KX_TEST_HOOKS
  GTEST_SKIP() << "built without KX_TEST_HOOKS";
#endif
  SweepAll(testing::SweepSubjects(true), 150, "index-crash");
}

TEST(ParadoxRewriteCrash, KillAtEveryStepLeavesOldOrNew) {
#ifndef KX_TEST_HOOKS
  GTEST_SKIP() << "built without KX_TEST_HOOKS";
#endif
  SweepAll(testing::ParadoxSweepSubjects(), 200, "paradox-kill");
}

}  // namespace
}  // namespace kx::storage
