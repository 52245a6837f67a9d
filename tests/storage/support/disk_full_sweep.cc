// The full-disk sweep: see disk_full_sweep.h.
#include "tests/storage/support/disk_full_sweep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "storage/base/codes.h"
#include "storage/io/file_names.h"
#include "tests/storage/support/fault_env.h"
#include "tests/storage/support/fault_sweep.h"
#include "tests/storage/support/small_disk.h"

namespace kx::storage::testing {
namespace {

// Each NEW file's size is rounded up to a multiple of this when summing the room a rewrite needs,
// so a 1-byte file counts as 4096 bytes.
constexpr std::uint64_t kPage = 4096;

// Every problem is counted and printed at once, and flushed so the line is on the stream even if
// the process ends early.
void Fail(std::FILE* out, DiskFullTally* t, const std::string& what) {
  ++t->problems;
  std::fprintf(out, "FAIL %s\n", what.c_str());
  std::fflush(out);
}

// The case's folders on the disk: the table's and the ballast's.
struct Disk {
  // Free bytes and inodes are measured at `mount`. The subject's files live in `table`. `ballast`
  // holds only filler files, so clearing it never touches the table.
  std::string mount, table, ballast;

  // Unlinks whatever Snapshot lists in the ballast folder, which gives back its space and inodes;
  // unlink errors are ignored.
  void ClearBallast() const {
    for (const auto& file : Snapshot(ballast)) unlink((ballast + "/" + file.first).c_str());
  }
  // One file taking all free space but `free_bytes`.
  bool LeaveBytes(std::uint64_t free_bytes) const {
    // Free space can only be taken away here. Example: with 100 KiB free and `free_bytes` of 8
    // KiB, one file of 92 KiB is reserved.
    const std::uint64_t now = FreeBytes(mount);
    if (now < free_bytes) return false;
    if (now > free_bytes) {
      const std::string file = ballast + "/space" + std::to_string(now);
      const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      // posix_fallocate returns its errno instead of setting errno, hence the check of `err`.
      const int err = posix_fallocate(fd, 0, static_cast<off_t>(now - free_bytes));
      close(fd);
      if (err != 0) return false;
    }
    // The count is read again because the filesystem may round the reservation. An inexact result
    // is reported as failure, so a level never runs with the wrong free space.
    return FreeBytes(mount) == free_bytes;
  }
  // Empty files taking all free inodes but `free_inodes`.
  bool LeaveInodes(std::uint64_t free_inodes) const {
    // O_EXCL makes a clash with an existing name fail instead of reusing that file's inode.
    for (int n = 0; FreeInodes(mount) > free_inodes; ++n) {
      const std::string file = ballast + "/inode" + std::to_string(n);
      const int fd = open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      close(fd);
    }
    return FreeInodes(mount) == free_inodes;
  }
};

// One run of the job with the disk as the ballast left it; true when it
// succeeded.
bool RunLevel(const RewriteCase& c, const Disk& disk, const std::string& path,
              const DirSnapshot& new_files, bool after_success, const std::string& where,
              std::FILE* out, DiskFullTally* t) {
  // The state is taken before the run, so a failed run can be compared file by file and inode by
  // inode.
  const FolderState before = Capture(disk.table);
  // A failed run must give back exactly this many free bytes.
  const std::uint64_t free_before = FreeBytes(disk.mount);
  Status s = RunSubject(c.subject, Env::Default(), path);
  ++t->levels;
  if (s.ok()) {
    ++t->above;
    // Success counts only when the table folder holds exactly the files of the NEW reference run.
    if (Snapshot(disk.table) == new_files) {
      ++t->above_new;
    } else {
      Fail(out, t, where + ": returned 0 without NEW");
    }
    return true;
  }
  ++t->below;
  // A run that fails for lack of room must report the no-space code. Any other code is reported
  // with its message.
  if (s.code() == DBIERR_NODISKSPACE) {
    ++t->below_nospace;
  } else {
    Fail(out, t, where + ": failed with " + std::to_string(s.code()) + " " + s.message());
  }
  std::string why;
  if (Unchanged(disk.table, before, &why)) {
    ++t->below_intact;
  } else {
    Fail(out, t, where + ": table not intact: " + why);
  }
  // The printed amount is the space the failed run still holds.
  if (FreeBytes(disk.mount) != free_before) {
    ++t->leaked;
    Fail(out, t, where + ": " + std::to_string(free_before - FreeBytes(disk.mount)) +
                     " bytes not given back");
  }
  if (!Leftovers(disk.table).empty()) {
    ++t->left;
    Fail(out, t, where + ": temps left");
  }
  // Here a level with less room already succeeded, so this failure means the threshold was crossed
  // a second time.
  if (after_success) {
    ++t->flips;
    Fail(out, t, where + ": failed with more room than a run that succeeded");
  }
  return false;
}

// A run stopped right after its commit point, reopened with no byte and
// no inode free.
void RecoverOnFullDisk(const RewriteCase& c, const Disk& disk, const std::string& path,
                       const DirSnapshot& old_files, const DirSnapshot& new_files, std::FILE* out,
                       DiskFullTally* t) {
  const std::string where = c.subject.name + ", recovery on a full disk";
  FaultEnv env(Env::Default());
  // The dry run is logged through FaultEnv so that the index of the intent's rename can be found.
  if (!RunSubject(c.subject, &env, path).ok()) return Fail(out, t, where + ": dry run failed");
  const std::size_t commit = CommitPoint(env.calls(), path);
  // The dry run left NEW, so the folder goes back to OLD before the cut-off run.
  Restore(disk.table, old_files);
  env.ResetLog();
  // Example: if the intent's rename is call 7, calls 1 through 8 go through and call 9 onward
  // fail, so the intent stays committed while the job is stopped.
  env.FailAt(commit + 2, EIO, true);  // the first member's rename and every call after it
  (void)RunSubject(c.subject, &env, path);
  env.Disarm();
  // Without a committed intent there would be nothing to recover, and the check would prove
  // nothing.
  if (access(IntentPath(path).c_str(), F_OK) != 0) {
    return Fail(out, t, where + ": no committed intent left to recover");
  }
  // Bytes are filled first because the space file itself takes an inode. Filling inodes first
  // would leave no inode for it.
  if (!disk.LeaveBytes(0) || !disk.LeaveInodes(0)) {
    return Fail(out, t, where + ": cannot fill the disk");
  }
  ++t->recovery;
  TableImage image;
  // Reading the table on the full disk is what must finish the committed rewrite. The outcome is
  // judged by the files left afterward.
  Status s = ReadImage(nullptr, path, &image);
  if (!s.ok()) return Fail(out, t, where + ": " + s.message());
  if (Snapshot(disk.table) != new_files || !Leftovers(disk.table).empty()) {
    return Fail(out, t, where + ": not NEW");
  }
  ++t->recovery_new;
}

}  // namespace

// A `min_threshold` still at ~0 means no case crossed the threshold, so it prints as 0 instead of
// a huge number. Thresholds are shown in KiB.
std::string DiskFullTally::Summary(const std::string& label) const {
  char line[600];
  std::snprintf(line, sizeof line,
                "%-14s levels=%d F*=%llu-%lluKiB below: 0x2503 %d/%d OLD-intact %d/%d; "
                "above: NEW %d/%d; leaked=%d temps-left=%d flips=%d; "
                "recovery on a full disk: NEW %d/%d",
                label.c_str(), levels, min_threshold == ~0ull ? 0ull : min_threshold / 1024,
                static_cast<unsigned long long>(max_threshold / 1024), below_nospace, below,
                below_intact, below, above_new, above, leaked, left, flips, recovery_new, recovery);
  return line;
}

void SweepDiskFull(const RewriteCase& c, const std::string& mount, std::uint64_t step,
                   std::FILE* out, DiskFullTally* t) {
  // Both folders sit on the same mount, so the ballast's space comes out of the table's free
  // space.
  Disk disk{mount, mount + "/t", mount + "/b"};
  // The results of mkdir are ignored, since the folders may be left from an earlier case.
  mkdir(disk.table.c_str(), 0755);
  mkdir(disk.ballast.c_str(), 0755);
  disk.ClearBallast();
  Restore(disk.table, {});
  const std::string path = disk.table + "/" + c.file;
  if (!c.make(path).ok()) return Fail(out, t, c.subject.name + ": cannot make the table");
  const DirSnapshot old_files = Snapshot(disk.table);
  DirSnapshot new_files;
  {
    // The NEW reference is made on /dev/shm when it is writable, so that run does not depend on
    // the small disk's room.
    ScratchDir scratch(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    Restore(scratch.path(), old_files);
    Status s = RunSubject(c.subject, Env::Default(), scratch.File(c.file));
    if (!s.ok()) return Fail(out, t, c.subject.name + ": " + s.message());
    // The snapshot is taken inside the block, before the scratch folder goes away.
    new_files = Snapshot(scratch.path());
  }
  std::uint64_t need = 0;
  // Example: NEW files of 1 and 5000 bytes need 4096 + 8192 = 12288 bytes.
  for (const auto& file : new_files) need += (file.second.size() + kPage - 1) / kPage * kPage;

  bool succeeded = false;
  // The levels run from 0 to 64 KiB past the estimate, so the estimate may fall short and the
  // threshold is still reached.
  for (std::uint64_t free = 0; free <= need + 64 * 1024; free += step) {
    disk.ClearBallast();
    Restore(disk.table, old_files);
    if (!disk.LeaveBytes(free)) return Fail(out, t, c.subject.name + ": cannot leave free space");
    const std::string where = c.subject.name + ", " + std::to_string(free / 1024) + " KiB free";
    // Every level still runs after a success; only the first success sets the threshold, and min
    // and max spread it over the cases.
    if (RunLevel(c, disk, path, new_files, succeeded, where, out, t) && !succeeded) {
      succeeded = true;
      t->min_threshold = std::min(t->min_threshold, free);
      t->max_threshold = std::max(t->max_threshold, free);
    }
  }
  if (!succeeded) Fail(out, t, c.subject.name + ": no level gave room enough");

  // Files: every temp, the intent, scratch files; a few more than created.
  succeeded = false;
  // Example: with 3 NEW files the levels are 0 through 10 free inodes.
  for (std::uint64_t inodes = 0; inodes <= 2 * new_files.size() + 4; ++inodes) {
    disk.ClearBallast();
    Restore(disk.table, old_files);
    if (!disk.LeaveInodes(inodes)) return Fail(out, t, c.subject.name + ": cannot leave inodes");
    const std::string where = c.subject.name + ", " + std::to_string(inodes) + " inodes free";
    // RunLevel comes first, so it runs even after a success; `|| succeeded` keeps the flag once it
    // is set.
    succeeded = RunLevel(c, disk, path, new_files, succeeded, where, out, t) || succeeded;
  }
  if (!succeeded) Fail(out, t, c.subject.name + ": no inode level gave room enough");

  // Recovery starts from OLD with an empty ballast. The final clear gives the room back for the
  // next case.
  disk.ClearBallast();
  Restore(disk.table, old_files);
  RecoverOnFullDisk(c, disk, path, old_files, new_files, out, t);
  disk.ClearBallast();
}

}  // namespace kx::storage::testing
