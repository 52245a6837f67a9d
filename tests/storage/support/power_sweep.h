// The power-loss sweep: a subject's job runs once through a PowerLossEnv;
// then, at every point between two of its recorded calls and after the
// last, a power cut is simulated with several damage seeds
// (power_loss_env.h), each distinct image is put in a folder and reopened
// (which runs recovery), and the folder must hold exactly OLD's or NEW's
// files with the live records kept and nothing left over. Where an image
// holds a committed intent, the recovery that follows is itself cut at each
// of its calls. After the job returned 0, every image must already be NEW.
//
// Mutants: the same recording with one sync of the commit removed (each
// staged temp's, the intent's, and the three directory syncs) must give a
// wrong folder somewhere: that shows each sync is needed, not just there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/storage/support/kill_sweep.h"
#include "tests/storage/support/rewrite_cases.h"

namespace kx::storage::testing {

struct PowerTally {
  KillTally outcome;          // what the reopened images held
  int points = 0, cuts = 0;   // crash points; images drawn
  int images = 0;             // distinct images reopened
  int recovery_cuts = 0;      // of those, cuts inside recovery
  int durable = 0, durable_new = 0;  // images after a job that returned 0; of them NEW as they are
  int mutants = 0, mutants_caught = 0;
  int file_syncs = 0, dir_syncs = 0;  // on the success paths

  std::string Summary(const std::string& label) const;
  int damaged() const { return outcome.damaged() + (durable - durable_new); }
};

struct PowerOptions {
  std::uint32_t seeds = 5;      // damage seeds per crash point (every kind of damage)
  std::uint32_t recovery_seeds = 2;  // per point inside recovery
  bool mutants = false;
};

// Sweeps the subject's job on the table `make` writes at <folder>/`file`.
void SweepPowerLoss(const SweepSubject& subject, const std::string& file, const MakeTableFn& make,
                    const PowerOptions& options, PowerTally* tally);

}  // namespace kx::storage::testing
