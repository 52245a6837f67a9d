// Simulated power loss over the rewrites of both families
// (tests/storage/support/power_sweep.h): a cut at every point of pack,
// regeneration, level, block-size and driver changes, with unsynced writes
// dropped or torn and unsynced names lost, must leave the table wholly OLD
// or wholly NEW after reopening; a job that returned 0 must have left NEW
// durable; and each sync of the commit, removed in turn, must be missed.
//
// The quick version runs here. KX_POWERLOSS_SEEDS=<n> (./run long) draws n
// damage seeds per point over larger tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "storage/io/env.h"
#include "tests/storage/support/power_sweep.h"

namespace kx::storage {
namespace {

using testing::PowerOptions;
using testing::PowerTally;
using testing::SweepSubject;

struct PowerCase {
  SweepSubject subject;
  std::string file;
  testing::MakeTableFn make;
  bool mutants = false;  // the sync-removal mutants run on this case
};

std::uint32_t LongSeeds() {
  const char* v = std::getenv("KX_POWERLOSS_SEEDS");
  return v != nullptr ? static_cast<std::uint32_t>(std::atoi(v)) : 0;
}

testing::MakeTableFn Generated(const SweepSubject& s, std::uint32_t records) {
  return [s, records](const std::string& path) { return testing::MakeSubject(path, s, records); };
}

// The customer sample: a keyed Paradox table with a blob file, a primary
// and a secondary index.
Status CopyCustomer(const std::string& path) {
  for (const char* ext : {"DB", "PX", "MB", "X06", "Y06"}) {
    testing::CopyFile(testing::SourcePath(std::string("tests/data/paradox/db/CUSTOMER.") + ext),
                      DirName(path) + "/CUSTOMER." + ext);
  }
  return Status::OK();
}

SweepSubject Dbase(const std::string& name, SweepSubject::Job job, RestructureRequest request,
                   const std::string& lang = "") {
  SweepSubject s;
  s.name = name;
  s.layout.max_memo = 300;
  if (!lang.empty()) {
    s.layout.lang = lang;
    s.layout.extra_text = "\x81\x82\x84\x94";
  }
  s.job = job;
  s.request = std::move(request);
  s.indexed = true;
  return s;
}

SweepSubject Paradox(const std::string& name, SweepSubject::Job job, RestructureRequest request) {
  SweepSubject s;
  s.name = name;
  s.job = job;
  s.request = std::move(request);
  s.paradox = true;
  return s;
}

std::vector<PowerCase> Cases(std::uint32_t records) {
  using Job = SweepSubject::Job;
  std::vector<PowerCase> cases;
  // dBASE level 4 with a memo file, a production index and an .ndx.
  const std::vector<SweepSubject> dbase = {
      Dbase("dBASE pack", Job::kPack, {}),
      Dbase("dBASE regeneration", Job::kRegen, {}),
      Dbase("dBASE level 4 to 25", Job::kRestructure, {"LEVEL", "25", false}),
      Dbase("dBASE block size 512 to 1024", Job::kRestructure, {"BLOCK SIZE", "1024", false}),
      Dbase("dBASE driver DB437US0 to DBWINUS0", Job::kRestructure,
            {"LANGDRIVER", "DBWINUS0", false}, "DB437US0"),
  };
  for (const SweepSubject& s : dbase) {
    cases.push_back({s, "P.DBF", Generated(s, records), s.job == Job::kPack});
  }
  const std::vector<SweepSubject> customer = {
      Paradox("Paradox pack", Job::kPack, {}),
      Paradox("Paradox regeneration", Job::kRegen, {}),
      Paradox("Paradox level 7 to 5", Job::kRestructure, {"LEVEL", "5", false}),
      Paradox("Paradox block size 2048 to 4096", Job::kRestructure, {"BLOCK SIZE", "4096", false}),
      Paradox("Paradox driver ANSII850 to ANSIINTL", Job::kRestructure,
              {"LANGDRIVER", "ANSIINTL", false}),
  };
  for (const SweepSubject& s : customer) {
    cases.push_back({s, "CUSTOMER.DB", CopyCustomer, s.job == Job::kPack});
  }
  // The generated keyed table (blob field, primary index), larger.
  const SweepSubject& keyed = testing::ParadoxSweepSubjects().front();
  cases.push_back({keyed, "K.DB", Generated(keyed, records), false});
  return cases;
}

TEST(PowerLoss, EveryCutLeavesOldOrNewAndEverySyncIsNeeded) {
  const std::uint32_t long_seeds = LongSeeds();
  PowerOptions options;
  if (long_seeds > 0) {
    options.seeds = long_seeds;
    options.recovery_seeds = 4;
  }
  options.mutants = true;
  PowerTally dbase, paradox;
  for (const PowerCase& c : Cases(long_seeds > 0 ? 400 : 60)) {
    SCOPED_TRACE(c.subject.name);
    PowerOptions o = options;
    o.mutants = c.mutants || long_seeds > 0;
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
