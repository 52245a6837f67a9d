// TableLock: see table_lock.h.
#include "storage/io/table_lock.h"

#include "storage/base/codes.h"
#include "storage/io/family_commit.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// Bounds how many times Acquire starts over when the file is renamed or replaced between steps;
// once the attempts run out, DBIERR_FILEBUSY is returned.
constexpr int kMaxAttempts = 16;

Status NoSuchTable(const std::string& path) {
  return Status::Error(DBIERR_NOSUCHTABLE, "table '" + BaseName(path) + "' not found", path);
}

// True when the directory listing holds an intent entry for the data file, either by IsIntentOf
// or, when the family's kinds allow it, by the legacy stem form. A read-only shared open uses it
// to refuse a table whose recovery it cannot run.
bool HasIntent(const std::vector<std::string>& entries, const std::string& data_path,
               const MemberKinds& kinds) {
  const std::string data_name = BaseName(data_path);
  for (const std::string& n : entries) {
    if (IsIntentOf(data_name, n)) return true;
    if (kinds.legacy_stem_intent && IsLegacyIntentOf(data_name, n)) return true;
  }
  return false;
}

}  // namespace

// After the first call fd_ is kNoFd, so the destructor, Adopt and Acquire can all call it again
// without a second Close. The status of Close is dropped.
void TableLock::Release() {
  if (fd_ != kNoFd) (void)env_->Close(fd_);
  fd_ = kNoFd;
}

// Release comes first, so the descriptor held until now is closed before the new one takes its
// place. path_ is kept, because the new file sits at the same name.
void TableLock::Adopt(Fd fd, const FileStat& st, std::vector<std::string> dir_entries) {
  Release();
  fd_ = fd;
  stat_ = st;
  kind_ = LockKind::kExclusive;
  dir_entries_ = std::move(dir_entries);
}

Status TableLock::Acquire(Env* env, const std::string& path, LockKind kind,
                          const MemberKinds& kinds) {
  Release();
  env_ = env;
  kinds_ = kinds;
  // Each attempt resolves the path again, because a retry means the name may now point at a
  // different file. A name that is missing at resolve time is reported as no such table, not
  // retried.
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::string resolved;
    Status s = env->RealPath(path, &resolved);
    if (s.code() == DBIERR_NOSUCHFILE) return NoSuchTable(path);
    if (!s.ok()) return s;
    bool retry = false;
    s = TryOnce(resolved, kind, &retry);
    if (!s.ok() || !retry) return s;
  }
  return Status::Error(DBIERR_FILEBUSY, "table '" + BaseName(path) + "' keeps changing", path);
}

Status TableLock::TryOnce(const std::string& resolved, LockKind kind, bool* retry) {
  *retry = false;
  Fd fd;
  bool writable = true;
  // Opening for writing first is what lets the exclusive lock and recovery run. Only a shared open
  // falls back to read-only on DBIERR_OSACCESS, and it then takes just the shared lock.
  Status s = env_->Open(resolved, true, &fd);
  if (s.code() == DBIERR_OSACCESS && kind == LockKind::kShared) {
    writable = false;
    s = env_->Open(resolved, false, &fd);
  }
  if (s.code() == DBIERR_NOSUCHFILE) {
    *retry = true;  // renamed away between resolving and opening
    return Status::OK();
  }
  if (!s.ok()) return s;
  ScopedFd guard(env_, fd);

  bool exclusive = false;
  if (writable) {
    s = env_->Lock(fd, LockKind::kExclusive);
    exclusive = s.ok();
    // A busy exclusive lock is tolerated only for a shared open, which goes on to the shared lock
    // below; an exclusive open returns the busy status.
    if (!s.ok() && (s.code() != DBIERR_FILEBUSY || kind == LockKind::kExclusive)) return s;
  }
  if (!exclusive) {
    s = env_->Lock(fd, LockKind::kShared);
    if (!s.ok()) return s;
  }

  FileStat fd_st, path_st;
  s = env_->Stat(fd, &fd_st);
  if (!s.ok()) return s;
  s = env_->StatPath(resolved, &path_st);
  // Example: a pack renamed a new file over the name after this open, so fd_st.ino differs from
  // path_st.ino and the attempt starts over on the new inode.
  if (s.code() == DBIERR_NOSUCHFILE || (s.ok() && (fd_st.dev != path_st.dev ||
                                                    fd_st.ino != path_st.ino))) {
    *retry = true;  // locked an inode a pack has since replaced
    return Status::OK();
  }
  if (!s.ok()) return s;
  if (!fd_st.is_regular) {
    return Status::Error(DBIERR_NOSUCHTABLE, "'" + BaseName(resolved) + "' is not a file", resolved);
  }

  std::vector<std::string> entries;
  s = env_->ListDir(DirName(resolved), &entries);
  if (!s.ok()) return s;
  // Recovery runs only while the exclusive lock is held, so no other holder sees the family in the
  // middle of repair.
  if (exclusive) {
    bool changed = false;
    s = RecoverFamily(env_, resolved, kinds_, entries, &changed);
    if (!s.ok()) return s;
    if (changed) {
      *retry = true;  // members may have been replaced: start over
      return Status::OK();
    }
    if (kind == LockKind::kShared) {
      // The lock is converted on the same descriptor, so it is held throughout; at no moment is
      // the file unlocked for another opener to take exclusively.
      s = env_->Lock(fd, LockKind::kShared);  // atomic conversion, same description
      if (!s.ok()) return s;
    }
  } else if (!writable && HasIntent(entries, resolved, kinds_)) {
    return Status::Error(DBIERR_OSACCESS,
                         "table '" + BaseName(resolved) + "' needs recovery but is read-only",
                         resolved);
  }
  // Only here does the guard give up the descriptor; every earlier return or retry closes it.
  fd_ = guard.Release();
  path_ = resolved;
  stat_ = fd_st;
  kind_ = kind;
  dir_entries_ = std::move(entries);
  return Status::OK();
}

}  // namespace kx::storage
