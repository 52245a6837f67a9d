// Simulated power loss over the rewrites of both families
// (tests/storage/support/power_sweep.h, rewrite_cases.h): a cut at every
// point of pack, regeneration, level, block-size and driver changes, with
// unsynced writes dropped or torn and unsynced names lost, must leave the
// table wholly OLD or wholly NEW after reopening; a job that returned 0
// must have left NEW durable; and each sync of the commit, removed in turn,
// must be missed.
//
// The quick version runs here (the mutants on the packs).
// KX_POWERLOSS_SEEDS=<n> (./run long) draws n damage seeds per point over
// larger tables, with the mutants on every rewrite.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/storage/support/power_sweep.h"

namespace kx::storage {
namespace {

TEST(PowerLoss, EveryCutLeavesOldOrNewAndEverySyncIsNeeded) {
  const char* long_seeds = std::getenv("KX_POWERLOSS_SEEDS");
  testing::PowerOptions options;
  if (long_seeds != nullptr) {
    options.seeds = static_cast<std::uint32_t>(std::atoi(long_seeds));
    options.recovery_seeds = 4;
  }
  testing::PowerTally dbase, paradox;
  for (const testing::RewriteCase& c : testing::RewriteCases(long_seeds ? 400 : 60)) {
    SCOPED_TRACE(c.subject.name);
    testing::PowerOptions o = options;
    o.mutants = long_seeds != nullptr || c.subject.job == testing::SweepSubject::Job::kPack;
    testing::SweepPowerLoss(c.subject, c.file, c.make, o, c.subject.paradox ? &paradox : &dbase);
  }
  for (const auto& [label, t] : {std::pair{"powerloss-dbf", &dbase}, {"powerloss-px", &paradox}}) {
    std::printf("%s\n", t->Summary(label).c_str());
    EXPECT_EQ(t->damaged(), 0) << label;
    EXPECT_GT(t->outcome.old_n, 0) << label;
    EXPECT_GT(t->outcome.new_n, 0) << label;
    EXPECT_GT(t->recovery_cuts, 0) << label;
    EXPECT_EQ(t->mutants_caught, t->mutants) << label;
  }
}

}  // namespace
}  // namespace kx::storage
