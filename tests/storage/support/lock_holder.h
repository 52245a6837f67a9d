// Another user of a table, for the lock scenarios: our engine holding it
// open (shared or exclusive), or a foreign program holding a classic
// fcntl() record lock, an open-file-description lock or a flock() lock on
// its data file. The holder lives in this process (a second handle) or in a
// forked process driven over a pipe; both answer the same commands, so a
// scenario is written once and run in both placements.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kx::storage::testing {

enum class HoldKind {
  kEngineShared, kEngineExclusive,  // our Open()
  kFcntlRead, kFcntlWrite,          // classic F_SETLK: belongs to the process
  kOfdRead, kOfdWrite,              // F_OFD_SETLK: belongs to the open file description
  kFlockShared, kFlockExclusive,    // flock(): belongs to the open file description
};
const char* HoldKindName(HoldKind kind);
bool IsShared(HoldKind kind);
bool IsEngine(HoldKind kind);
bool IsClassicFcntl(HoldKind kind);

// Whether process `pid` has a descriptor of the file with inode `ino`. A
// program just started by posix_spawn may still have its close-on-exec ones.
bool HasDescriptorOf(pid_t pid, std::uint64_t ino);

// What the holder's descriptor and the table's path name now.
struct HeldFacts {
  std::uint64_t held_ino = 0;  // the data file the holder has open
  std::uint64_t path_ino = 0;  // the file now at the path
  std::int64_t records = -1;   // as the engine read them (engine holders)
};

class Holder {
 public:
  virtual ~Holder() = default;
  // Opens and locks `path`; 0 or the refusal's code (DBIERR_FILEBUSY for
  // the engine, the errno of a foreign lock).
  virtual int Take(HoldKind kind, const std::string& path) = 0;
  virtual void Dup() = 0;       // dup() the descriptor of the data file
  virtual void CloseDup() = 0;  // and close the duplicate
  virtual void OpenClose(const std::string& path) = 0;  // another part of the program
  virtual void Describe(const std::string& path) = 0;   // our engine reads the table
  virtual void ForkThenClose() = 0;  // a child keeps the descriptor, the holder closes
  virtual void EndChild() = 0;       // that child exits
  virtual void ExecThenClose() = 0;  // starts a program, then closes its handle
  virtual void Close() = 0;
  virtual HeldFacts Facts() = 0;
  virtual void Kill() = 0;           // SIGKILL (another process only)
};

// `mutant` (KX_TEST_LOCK_MUTANT) is set in the holder's process first.
std::unique_ptr<Holder> LocalHolder();
std::unique_ptr<Holder> RemoteHolder(const std::string& mutant = "");

}  // namespace kx::storage::testing
