// The power-loss sweep: see power_sweep.h.
#include "tests/storage/support/power_sweep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>

#include "storage/io/file_names.h"
#include "tests/storage/support/power_loss_env.h"

namespace kx::storage::testing {
namespace {

using Kind = PowerOp::Kind;

// Enough draws per point that a reordering a missing sync allows turns up.
constexpr std::uint32_t kMutantSeeds = 64;

std::uint64_t Fingerprint(const DirSnapshot& image) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  for (const auto& [name, bytes] : image) {
    mix(name);
    mix(bytes);
  }
  return h;
}

bool HasName(const DirSnapshot& image, const std::string& name) {
  for (const auto& file : image) {
    if (file.first == name) return true;
  }
  return false;
}

// One sweep of a recording: the folder the checker uses, what it expects,
// and the images already judged.
struct Sweeper {
  const SweepSubject& subject;
  const CrashExpectation& e;
  std::string dir, path;  // the checker's folder and table
  const PowerOptions& options;
  PowerTally* t;
  bool quiet = false;     // a mutant: count, do not fail
  std::unordered_set<std::uint64_t> seen{};
  int problems = 0;

  void Judge(const DirSnapshot& image, const std::string& where, bool recovery_too) {
    ++t->cuts;
    if (!seen.insert(Fingerprint(image)).second) return;
    ++t->images;
    Restore(dir, image);
    const std::string problem = ClassifyReopened(subject, dir, path, e, &t->outcome);
    if (!problem.empty()) {
      ++problems;
      if (!quiet) ADD_FAILURE() << where << ": " << problem;
      return;
    }
    if (recovery_too && HasName(image, BaseName(IntentPath(path)))) CutRecovery(image, where);
  }

  // The recovery of `image`, cut at each of its calls.
  void CutRecovery(const DirSnapshot& image, const std::string& where) {
    Restore(dir, image);
    PowerLossEnv env(Env::Default(), dir);
    {
      std::unique_ptr<OpenTable> table;
      (void)Open(&env, path, ShareMode::kShared, &table);
    }
    const std::vector<PowerOp> ops = env.ops();
    for (std::size_t p = 0; p < ops.size(); ++p) {
      for (std::uint32_t seed = 0; seed < options.recovery_seeds; ++seed) {
        ++t->recovery_cuts;
        Judge(CrashImage(image, ops, p, seed),
              where + ", recovery cut at " + std::to_string(p) + " seed " + std::to_string(seed),
              false);
      }
    }
  }

  // Every point of `ops` with every seed; after the last call the images
  // must be NEW as they are.
  void Sweep(const DirSnapshot& start, const std::vector<PowerOp>& ops, std::uint32_t seeds,
             bool recovery_too, std::size_t from = 0) {
    for (std::uint32_t seed = 0; seed < seeds; ++seed) {  // the plainest damage first
      for (std::size_t p = from; p <= ops.size(); ++p) {
        const DirSnapshot image = CrashImage(start, ops, p, seed);
        const std::string where = subject.name + ", cut at " + std::to_string(p) + "/" +
                                  std::to_string(ops.size()) + " seed " + std::to_string(seed);
        if (p == ops.size()) {
          ++t->durable;
          if (image == e.new_files) {
            ++t->durable_new;
          } else {
            ++problems;
            if (!quiet) ADD_FAILURE() << where << ": returned 0 but the folder is not NEW";
          }
        }
        Judge(image, where, recovery_too);
        if (quiet && problems > 0) return;
      }
    }
  }
};

struct ProtocolSync {
  std::string role;
  std::size_t index;
};

// The syncs the commit relies on, found in the recording as the commit
// sync test finds them: each staged temp's last sync and the intent's
// before the intent is renamed into place; the directory syncs before and
// after that rename, after the members' renames and removals, and after the intent's
// removal.
std::vector<ProtocolSync> ProtocolSyncs(const std::vector<PowerOp>& ops, const std::string& path) {
  const std::string intent = BaseName(IntentPath(path));
  std::size_t commit = ops.size(), unlink = ops.size(), last_member = ops.size();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind == Kind::kRename && ops[i].to == intent) commit = i;
    if (i > commit && ops[i].kind == Kind::kUnlink && ops[i].name == intent) unlink = i;
    if (i > commit && unlink == ops.size() &&
        (ops[i].kind == Kind::kRename || ops[i].kind == Kind::kUnlink)) {
      last_member = i;
    }
  }
  std::vector<ProtocolSync> out;
  if (commit == ops.size()) return out;
  auto last_sync_of = [&](int file, const std::string& role) {
    for (std::size_t i = commit; i-- > 0;) {
      if (ops[i].kind == Kind::kSync && ops[i].file == file) {
        out.push_back({role, i});
        return;
      }
    }
  };
  for (std::size_t i = commit + 1; i < unlink && i < ops.size(); ++i) {
    if (ops[i].kind == Kind::kRename) last_sync_of(ops[i].file, "sync of " + ops[i].name);
  }
  last_sync_of(ops[commit].file, "sync of the intent");
  for (std::size_t i = commit; i-- > 0 && ops[i].kind != Kind::kCreate;) {
    if (ops[i].kind == Kind::kDirSync) out.push_back({"directory sync before the intent's rename", i});
  }
  auto dir_sync_after = [&](std::size_t from, const std::string& role) {
    for (std::size_t i = from + 1; i < ops.size(); ++i) {
      if (ops[i].kind == Kind::kDirSync) {
        out.push_back({role, i});
        return;
      }
    }
  };
  dir_sync_after(commit, "directory sync after the intent's rename");
  if (last_member != ops.size()) dir_sync_after(last_member, "directory sync after the members'");
  if (unlink != ops.size()) dir_sync_after(unlink, "directory sync after the intent's removal");
  return out;
}

}  // namespace

std::string PowerTally::Summary(const std::string& label) const {
  char line[600];
  std::snprintf(line, sizeof line,
                "%-14s points=%d cuts=%d images=%d recovery-cuts=%d OLD=%d NEW=%d MIXED=%d "
                "CORRUPT=%d MISSING=%d lost=%d left=%d bad-index=%d durable-after-0=%d/%d "
                "sync-mutants=%d/%d syncs: file=%d dir=%d",
                label.c_str(), points, cuts, images, recovery_cuts, outcome.old_n, outcome.new_n,
                outcome.mixed, outcome.corrupt, outcome.missing, outcome.lost, outcome.left,
                outcome.bad_index, durable_new, durable, mutants_caught, mutants, file_syncs,
                dir_syncs);
  return line;
}

void SweepPowerLoss(const SweepSubject& subject, const std::string& file, const MakeTableFn& make,
                    const PowerOptions& options, PowerTally* t) {
  // In memory where there is a tmpfs: the syncs that matter are simulated.
  const std::string parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
  ScratchDir job_dir(parent), check_dir(parent);
  const std::string path = job_dir.File(file);
  ASSERT_TRUE(make(path).ok()) << subject.name;
  CrashExpectation e;
  e.old_files = Snapshot(job_dir.path());
  ASSERT_TRUE(ReadImage(nullptr, path, &e.old_image).ok()) << subject.name;
  PowerLossEnv env(Env::Default(), job_dir.path());
  Status s = RunSubject(subject, &env, path);
  ASSERT_TRUE(s.ok()) << subject.name << ": " << s.message();
  e.new_files = Snapshot(job_dir.path());
  ASSERT_TRUE(ReadImage(nullptr, path, &e.new_image).ok()) << subject.name;
  ASSERT_EQ(Snapshot(job_dir.path()), e.new_files) << subject.name << ": an open changed NEW";
  const std::vector<PowerOp> ops = env.ops();
  t->points += static_cast<int>(ops.size()) + 1;
  for (const PowerOp& op : ops) {
    if (op.kind == Kind::kSync) ++t->file_syncs;
    if (op.kind == Kind::kDirSync) ++t->dir_syncs;
  }

  Sweeper sweeper{subject, e, check_dir.path(), check_dir.File(file), options, t};
  sweeper.Sweep(env.start(), ops, options.seeds, true);

  // A missing sync shows only as a mix of two changed files: a rewrite
  // that leaves all files but one as they were cannot tell.
  std::map<std::string, std::string> old_bytes(e.old_files.begin(), e.old_files.end());
  int changed = 0;
  for (const auto& [name, bytes] : e.new_files) {
    auto it = old_bytes.find(name);
    if (it == old_bytes.end() || it->second != bytes) ++changed;
  }
  if (!options.mutants || changed < 2) return;
  const std::vector<ProtocolSync> syncs = ProtocolSyncs(ops, path);
  EXPECT_GE(syncs.size(), 6u) << subject.name << ": the commit's syncs not found";
  for (const ProtocolSync& sync : syncs) {
    std::vector<PowerOp> mutant = ops;
    mutant.erase(mutant.begin() + static_cast<std::ptrdiff_t>(sync.index));
    PowerTally scratch;  // a mutant's images count nowhere
    Sweeper m{subject, e, check_dir.path(), check_dir.File(file), options, &scratch, true};
    // Cuts before the removed sync cannot tell the mutant apart.
    m.Sweep(env.start(), mutant, std::max<std::uint32_t>(options.seeds, kMutantSeeds), false,
            sync.index);
    ++t->mutants;
    if (m.problems > 0) {
      ++t->mutants_caught;
    } else {
      ADD_FAILURE() << subject.name << ": with the " << sync.role << " removed nothing was lost";
    }
  }
}

}  // namespace kx::storage::testing
