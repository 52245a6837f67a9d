// StageAndCommit: see rewrite_commit.h.
#include "storage/core/rewrite_commit.h"

#include "storage/io/file_names.h"

namespace kx::storage {

Status StageAndCommit(Env* env, TableLock* lock, const std::function<Status()>& write_temps,
                      const std::string& data_temp, const std::vector<std::string>& temps,
                      const std::vector<StagedMember>& staged) {
  // A failed write removes every listed temp. The removal's own status is dropped, so the write's
  // error is what the caller sees.
  Status s = write_temps();
  if (!s.ok()) {
    (void)RemoveTemps(env, temps);
    return s;
  }
  const std::string path = lock->path();
  Fd new_fd;
  s = env->Open(data_temp, true, &new_fd);
  // The guard closes the new data file on every early return. It owns nothing when the open
  // failed.
  ScopedFd new_guard(env, s.ok() ? new_fd : kNoFd);
  if (s.ok()) s = env->Lock(new_fd, LockKind::kExclusive);
  if (!s.ok()) {
    (void)RemoveTemps(env, temps);
    return s;
  }
  bool committed = false;
  s = CommitFamily(env, path, staged, &committed);
  if (!s.ok()) {
    // Past the commit point the temps stay for recovery, even though an error is returned.
    if (!committed) (void)RemoveTemps(env, temps);
    return s;
  }
  FileStat st;
  s = env->Stat(new_fd, &st);
  std::vector<std::string> entries;
  if (s.ok()) s = env->ListDir(DirName(path), &entries);
  // A stat or listing failure here returns after the table already has its new name, and the guard
  // closes the new descriptor.
  if (!s.ok()) return s;
  // Release hands the descriptor to the lock, so the guard no longer closes it.
  lock->Adopt(new_guard.Release(), st, std::move(entries));
  return Status::OK();
}

}  // namespace kx::storage
