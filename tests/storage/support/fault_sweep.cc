// The I/O fault sweep: see fault_sweep.h.
#include "tests/storage/support/fault_sweep.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "storage/base/codes.h"
#include "storage/io/file_names.h"

namespace kx::storage::testing {
namespace {

// Every file of `before` still there with its bytes and inode; anything
// else is a temp or scratch file that a failed removal left for recovery.
bool OldIntact(const std::string& dir, const FolderState& before, std::string* why) {
  // Names containing kTempSuffix are dropped before comparing, so temps that a persistent fault
  // kept from removal are not counted as changes.
  FolderState now = Capture(dir);
  DirSnapshot kept;
  for (const auto& file : now.files) {
    if (file.first.find(kTempSuffix) == std::string::npos) kept.push_back(file);
  }
  if (kept != before.files) {
    *why = "a file of the table changed";
    return false;
  }
  // The same bytes under a new inode mean the file was replaced, which also breaks OLD.
  for (const auto& [name, inode] : before.inodes) {
    if (InodeOf(dir + "/" + name) != inode) {
      *why = name + " was replaced";
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FaultTally::Summary(const std::string& label) const {
  char line[400];
  std::snprintf(line, sizeof line,
                "%-14s runs=%d expected=%d/%d old-intact=%d/%d new=%d/%d rc0-on-failure=%d "
                "nospace-miscoded=%d fd-leaks=%d lock-leaks=%d fsync-retries=%d left=%d",
                label.c_str(), runs, expected, runs, old_intact, old_cases, new_ok, new_cases,
                rc0_on_failure, nospace_miscoded, fd_leaks, lock_leaks, sync_retries, left);
  return line;
}

// The 1-based index of the first rename whose target is the intent path.
std::size_t CommitPoint(const std::vector<EnvCall>& calls, const std::string& data_path) {
  const std::string intent = IntentPath(data_path);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].op == EnvOp::kRename && calls[i].to == intent) return i + 1;
  }
  return 0;
}

int FaultErrno(EnvOp op, bool space) {
  switch (op) {
    case EnvOp::kWrite:
    case EnvOp::kCreate:
    case EnvOp::kTruncate:
      return space ? ENOSPC : EIO;
    case EnvOp::kOpen:
    case EnvOp::kRename:
    case EnvOp::kUnlink:
      return space ? EACCES : EIO;
    case EnvOp::kLock:
      return ENOLCK;
    default:
      return EIO;
  }
}

void SweepFaults(const SweepSubject& subject, std::uint32_t records, FaultTally* t) {
  ScratchDir dir;
  const std::string path = dir.File(SubjectFileName(subject, "F"));
  ASSERT_TRUE(MakeSubject(path, subject, records).ok()) << subject.name;
  const DirSnapshot old_files = Snapshot(dir.path());
  FaultEnv env(Env::Default());
  ASSERT_TRUE(RunSubject(subject, &env, path).ok()) << subject.name;
  // The dry run without faults gives the list of calls to fail, the NEW snapshot and the commit
  // index. The assertion below requires that the job committed.
  const std::vector<EnvCall> dry = env.calls();
  const DirSnapshot new_files = Snapshot(dir.path());
  const std::size_t commit = CommitPoint(dry, path);
  ASSERT_GT(commit, 0u) << subject.name;

  for (int mode = 0; mode < 3; ++mode) {  // transient EIO, persistent EIO, transient ENOSPC/EACCES
    // Faulting call n counts on the faulted run making the same calls as the dry run up to n.
    for (std::size_t n = 1; n <= dry.size(); ++n) {
      Restore(dir.path(), old_files);
      const FolderState before = Capture(dir.path());
      // The descriptor count is taken before the run so leaks by the job show as a difference.
      const int fds = OpenFdCount();
      // The errno depends on the operation the dry run made at call n. Only mode 1 makes the fault
      // persistent.
      const int err = FaultErrno(dry[n - 1].op, mode == 2);
      env.ResetLog();
      env.FailAt(n, err, mode == 1);
      Status s = RunSubject(subject, &env, path);
      env.Disarm();
      ++t->runs;
      bool good = true;
      const std::string where = subject.name + ", call " + std::to_string(n) + " (" +
                                EnvOpName(dry[n - 1].op) + " " + dry[n - 1].path + ") mode " +
                                std::to_string(mode);
      if (OpenFdCount() != fds) ++t->fd_leaks, good = false;
      if (env.sync_retries() != 0) ++t->sync_retries, good = false;
      // Only ENOSPC has to map to the no-space code; EACCES failures are not checked here.
      if (err == ENOSPC && !s.ok() && s.code() != DBIERR_NODISKSPACE) {
        ++t->nospace_miscoded, good = false;
        ADD_FAILURE() << where << ": out of space reported as " << s.code() << ": " << s.message();
      }
      if (!s.ok() && n <= commit) {
        ++t->old_cases;
        std::string why;
        if (OldIntact(dir.path(), before, &why)) {
          ++t->old_intact;
        } else {
          good = false;
          ADD_FAILURE() << where << ": " << why;
        }
      }
      {
        std::unique_ptr<OpenTable> probe;  // nothing may still hold the table; runs recovery
        // The exclusive open succeeds only if the run left no lock on the table.
        if (!Open(nullptr, path, ShareMode::kExclusive, &probe).ok()) ++t->lock_leaks, good = false;
      }
      // Example: with the commit at call 12, a fault at call 13 still must read as NEW, even
      // though the job failed.
      const bool want_new = s.ok() || n > commit;
      if (want_new) ++t->new_cases;
      if (Snapshot(dir.path()) != (want_new ? new_files : old_files)) {
        // A run that returned 0 but did not leave NEW counts as success reported on failure.
        if (s.ok()) ++t->rc0_on_failure;
        good = false;
        ADD_FAILURE() << where << ": not " << (want_new ? "NEW" : "OLD") << " after reopen; rc "
                      << s.code() << " " << s.message();
      } else if (want_new) {
        ++t->new_ok;
      }
      if (!Leftovers(dir.path()).empty()) ++t->left, good = false;
      if (good) ++t->expected;
    }
  }
}

}  // namespace kx::storage::testing
