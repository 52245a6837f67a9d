// ClassicLockKeeper: see classic_lock_keeper.h.
#include "storage/io/classic_lock_keeper.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx::storage {
namespace {

// /proc/locks names every lock of the system: "1: POSIX  ADVISORY  WRITE
// <pid> <major>:<minor>:<inode> <start> <end>" (hex device numbers);
// waiters are marked "->" and hold nothing.
bool ListedClassicLock(const struct stat& st, pid_t pid) {
  FILE* f = std::fopen("/proc/locks", "re");
  if (f == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    char kind[16], mode[16], access[16];
    long owner;
    unsigned maj, min;
    unsigned long long ino;
    if (std::strstr(line, "->") != nullptr) continue;
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &owner, &maj,
                    &min, &ino) != 7) {
      continue;
    }
    found = std::strcmp(kind, "POSIX") == 0 && owner == pid && maj == major(st.st_dev) &&
            min == minor(st.st_dev) && ino == st.st_ino;
  }
  std::fclose(f);
  return found;
}

// The OFD and flock() locks of fd's own open file description; the
// process's classic locks stay.
void ReleaseOwnLocks(int fd) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  (void)::fcntl(fd, F_OFD_SETLK, &fl);
  (void)::flock(fd, LOCK_UN);
}

}  // namespace

bool ClassicLockKeeper::ProcessHoldsClassicLock(int fd) {
  // Any lock on the file that would stand in the way of a write lock here;
  // the cheap test that settles the common case (no other lock at all).
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
  if (fl.l_pid == ::getpid()) return true;
  // Another lock came first; ours may stand behind it.
  struct stat st;
  return ::fstat(fd, &st) == 0 && ListedClassicLock(st, ::getpid());
}

int ClassicLockKeeper::Close(int fd) {
  std::vector<int> free_again;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      if (ProcessHoldsClassicLock(*it)) {
        ++it;
      } else {
        free_again.push_back(*it);
        it = kept_.erase(it);
      }
    }
    if (ProcessHoldsClassicLock(fd)) {
      ReleaseOwnLocks(fd);  // kept, it must not keep the table busy
      kept_.push_back(fd);
      fd = -1;
    }
  }
  for (int k : free_again) ::close(k);
  if (fd < 0) return 0;
  return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

}  // namespace kx::storage
