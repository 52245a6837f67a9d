// PowerLossEnv: an Env that passes every call to another one and records,
// for one watched folder, what a power cut could still undo: each write and
// truncate (with its bytes), each file sync, and each create, rename,
// unlink and directory sync. CrashImage then builds the folder as a power
// cut after any prefix of those calls could leave it.
//
// The model, per file (inode): the contents as of its last sync are
// durable; every later write is applied, dropped, or torn (applied with one
// 512-byte sector of it garbage), and a dropped write that extended the file
// may leave the file longer with garbage at the end. Per folder: the names
// as of the last directory sync are durable; of the creates, renames and
// unlinks since, either a prefix survives (a journal that keeps their order)
// or any subset does (a file system that reorders them; there a file's
// sync makes its own creation durable, as Linux file systems do). A rename
// or unlink whose file is not where it names is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage/io/env.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage::testing {

struct PowerOp {
  enum class Kind { kCreate, kWrite, kTruncate, kSync, kRename, kUnlink, kDirSync };
  Kind kind;
  int file = -1;         // the inode, numbered by the recorder
  std::string name{}, to{};  // base names in the watched folder
  std::uint64_t off = 0;  // a write's offset, a truncate's size
  std::string bytes{};    // a write's bytes
};

class PowerLossEnv : public Env {
 public:
  // Watches `dir` (no sub-folders): its files as they are now are durable.
  PowerLossEnv(Env* base, const std::string& dir);

  const DirSnapshot& start() const { return start_; }
  const std::vector<PowerOp>& ops() const { return ops_; }

  Status Open(const std::string& path, bool writable, Fd* fd) override;
  Status Create(const std::string& path, std::uint32_t mode, Fd* fd) override;
  Status ReadAt(Fd fd, std::uint64_t off, void* buf, std::size_t n, std::size_t* got) override {
    return base_->ReadAt(fd, off, buf, n, got);
  }
  Status WriteAt(Fd fd, std::uint64_t off, const void* buf, std::size_t n) override;
  Status Truncate(Fd fd, std::uint64_t size) override;
  Status Sync(Fd fd) override;
  Status Stat(Fd fd, FileStat* st) override { return base_->Stat(fd, st); }
  Status CopyOwnerAndMode(Fd fd, const FileStat& like) override {
    return base_->CopyOwnerAndMode(fd, like);
  }
  Status Lock(Fd fd, LockKind kind) override { return base_->Lock(fd, kind); }
  Status Unlock(Fd fd) override { return base_->Unlock(fd); }
  Status Close(Fd fd) override;
  Status StatPath(const std::string& path, FileStat* st) override {
    return base_->StatPath(path, st);
  }
  Status RealPath(const std::string& path, std::string* out) override {
    return base_->RealPath(path, out);
  }
  Status ListDir(const std::string& dir, std::vector<std::string>* names) override {
    return base_->ListDir(dir, names);
  }
  Status Rename(const std::string& from, const std::string& to) override;
  Status Unlink(const std::string& path) override;
  Status SyncDir(const std::string& dir) override;
  void Today(int* year, int* month, int* day) override { base_->Today(year, month, day); }

 private:
  bool Watched(const std::string& dir);
  // The inode now at `path`'s name, or -1 outside the folder.
  int FileAt(const std::string& path);

  Env* base_;
  std::string dir_;  // canonical
  DirSnapshot start_;
  std::vector<PowerOp> ops_;
  std::map<std::string, int> names_;  // the folder as it is now
  std::map<Fd, int> files_;           // open descriptors of watched files
  std::map<std::string, bool> watched_;
  int next_file_ = 0;
};

// The folder a power cut right after ops[0..point) leaves, for damage
// `seed`: 0 loses everything not durable, 1 keeps everything, others draw
// (even: names kept as a prefix; odd: any subset).
DirSnapshot CrashImage(const DirSnapshot& start, const std::vector<PowerOp>& ops,
                       std::size_t point, std::uint32_t seed);

}  // namespace kx::storage::testing
