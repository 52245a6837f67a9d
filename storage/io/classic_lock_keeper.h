// ClassicLockKeeper: closing a descriptor without dropping another part of
// the program's classic fcntl() locks.
//
// A classic (F_SETLK) lock belongs to the process and the kernel drops it at
// the close of *any* descriptor of its file by that process. A program that
// locks a table that way (an older library, or the host application itself)
// and then asks us to read or pack the same table would lose its lock the
// moment we closed our descriptor, even after a refusal, and the next pack
// would rewrite the table under it. So a descriptor whose file this process
// holds a classic lock on is not closed: it is kept open (the caller has
// already released our own locks on it) and closed at a later Close once
// no such lock remains. OFD and flock() locks belong to the descriptor's
// own open file description and need none of this.
#pragma once

#include <mutex>
#include <vector>

namespace kx::storage {

class ClassicLockKeeper {
 public:
  // True when this process holds a classic fcntl() lock on fd's file
  // (through any descriptor): closing fd would drop it.
  static bool ProcessHoldsClassicLock(int fd);

  // Closes fd, or keeps it while ProcessHoldsClassicLock(fd); first closes
  // the descriptors kept earlier whose files are free again. Returns 0 or
  // close()'s errno (EINTR counts as closed: Linux has released it).
  int Close(int fd);

 private:
  std::mutex mu_;
  std::vector<int> kept_;
};

}  // namespace kx::storage
