// Locks: a table held shared or exclusive elsewhere (another handle in this
// process, or another process, ours or one that locks with flock()) makes an
// exclusive open and a pack fail at once with DBIERR_FILEBUSY and leaves
// every byte and inode alone; shared users coexist; a lock never outlives
// its holder (exit, kill -9, exec).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "storage/base/codes.h"
#include "storage/api/table_api.h"
#include "tests/storage/support/lock_holder.h"
#include "tests/storage/support/table_fixture.h"

extern char** environ;

namespace kx::storage {
namespace {

using testing::ScratchDir;

// Packs a table that someone holds: must be refused quickly, nothing touched.
void ExpectPackRefused(const std::string& dir, const std::string& path) {
  const testing::DirSnapshot before = testing::Snapshot(dir);
  const std::uint64_t inode = testing::InodeOf(path);
  auto start = std::chrono::steady_clock::now();
  Status s = Pack(nullptr, path, nullptr, nullptr);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
  EXPECT_EQ(s.code(), DBIERR_FILEBUSY) << s.message();
  EXPECT_LT(ms, 50.0);
  EXPECT_TRUE(testing::Snapshot(dir) == before);
  EXPECT_EQ(testing::InodeOf(path), inode);
}

std::string MakeLockTable(const ScratchDir& dir) {
  std::string path = dir.File("L.dbf");
  testing::GenOptions g;
  g.records = 50;
  EXPECT_TRUE(testing::MakeTable(path, g).ok());
  return path;
}

TEST(TableLocks, InOneProcessHandlesExcludeEachOther) {
  ScratchDir dir;
  std::string path = MakeLockTable(dir);
  struct Case {
    ShareMode held, wanted;
    bool busy;
  };
  for (const Case& c : {Case{ShareMode::kExclusive, ShareMode::kExclusive, true},
                        Case{ShareMode::kExclusive, ShareMode::kShared, true},
                        Case{ShareMode::kShared, ShareMode::kExclusive, true},
                        Case{ShareMode::kShared, ShareMode::kShared, false}}) {
    std::unique_ptr<OpenTable> a, b;
    ASSERT_TRUE(Open(nullptr, path, c.held, &a).ok());
    Status s = Open(nullptr, path, c.wanted, &b);
    EXPECT_EQ(s.code(), c.busy ? DBIERR_FILEBUSY : 0) << s.message();
    ExpectPackRefused(dir.path(), path);
  }
  std::unique_ptr<OpenTable> c;
  EXPECT_TRUE(Open(nullptr, path, ShareMode::kExclusive, &c).ok());
}

// A child holds the table until told to go (or is killed).
class Holder {
 public:
  Holder(const std::string& path, ShareMode mode) {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    pid_ = fork();
    if (pid_ == 0) {
      std::unique_ptr<OpenTable> t;
      char ok = Open(nullptr, path, mode, &t).ok() ? 'y' : 'n';
      (void)!write(up[1], &ok, 1);
      char c;
      (void)!read(down[0], &c, 1);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    release_ = down[1];
    char ok = 'n';
    EXPECT_EQ(read(up[0], &ok, 1), 1);
    close(up[0]);
    EXPECT_EQ(ok, 'y');
  }
  void Release() {
    if (pid_ <= 0) return;
    (void)!write(release_, "x", 1);
    Wait();
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Wait();
  }
  ~Holder() { Kill(); }

 private:
  void Wait() {
    close(release_);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(TableLocks, AnotherProcessHoldingTheTableMakesPackBusy) {
  for (ShareMode mode : {ShareMode::kShared, ShareMode::kExclusive}) {
    ScratchDir dir;
    std::string path = MakeLockTable(dir);
    Holder holder(path, mode);
    ExpectPackRefused(dir.path(), path);
    holder.Release();
    EXPECT_TRUE(Pack(nullptr, path, nullptr, nullptr).ok());
  }
}

// Another program that locks the table with flock() only, as some xBase
// programs on Linux do: a python3 child holding fcntl.flock until its stdin
// closes. `ok` tells whether it got the lock.
class FlockHolder {
 public:
  FlockHolder(const std::string& path, bool exclusive) {
    int up[2], down[2];
    EXPECT_EQ(pipe(up), 0);
    EXPECT_EQ(pipe(down), 0);
    const std::string script =
        "import fcntl, sys\n"
        "f = open(sys.argv[1], 'rb')\n"
        "try:\n"
        "    fcntl.flock(f, fcntl.LOCK_NB | " + std::string(exclusive ? "fcntl.LOCK_EX" : "fcntl.LOCK_SH") + ")\n"
        "    sys.stdout.write('y')\n"
        "except BlockingIOError:\n"
        "    sys.stdout.write('n')\n"
        "sys.stdout.flush()\n"
        "sys.stdin.read()\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, down[0], 0);
    posix_spawn_file_actions_adddup2(&actions, up[1], 1);
    posix_spawn_file_actions_addclose(&actions, down[1]);
    posix_spawn_file_actions_addclose(&actions, up[0]);
    std::string arg0 = "python3", arg1 = "-c";
    std::string arg3 = path;
    std::string script_arg = script;
    char* argv[] = {arg0.data(), arg1.data(), script_arg.data(), arg3.data(), nullptr};
    EXPECT_EQ(posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(down[0]);
    close(up[1]);
    release_ = down[1];
    char c = '?';
    EXPECT_EQ(read(up[0], &c, 1), 1);
    close(up[0]);
    ok = c == 'y';
  }
  void Release() {
    if (pid_ <= 0) return;
    close(release_);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~FlockHolder() { Release(); }
  bool ok = false;

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

TEST(TableLocks, AFlockHolderInAnotherProgramMakesTheTableBusy) {
  struct Case {
    bool exclusive;
    bool shared_open_busy;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    ScratchDir dir;
    std::string path = MakeLockTable(dir);
    FlockHolder holder(path, c.exclusive);
    ASSERT_TRUE(holder.ok);
    ExpectPackRefused(dir.path(), path);
    std::unique_ptr<OpenTable> t;
    EXPECT_EQ(Open(nullptr, path, ShareMode::kExclusive, &t).code(), DBIERR_FILEBUSY);
    Status s = Open(nullptr, path, ShareMode::kShared, &t);
    EXPECT_EQ(s.code(), c.shared_open_busy ? DBIERR_FILEBUSY : 0) << s.message();
    t.reset();
    holder.Release();
    EXPECT_TRUE(Pack(nullptr, path, nullptr, nullptr).ok());
  }
}

TEST(TableLocks, AFlockUserCannotTakeATableWeHold) {
  struct Case {
    ShareMode held;
    bool their_exclusive, they_get_it;
  };
  for (const Case& c : {Case{ShareMode::kExclusive, false, false},
                        Case{ShareMode::kShared, true, false},
                        Case{ShareMode::kShared, false, true}}) {
    ScratchDir dir;
    std::string path = MakeLockTable(dir);
    std::unique_ptr<OpenTable> t;
    ASSERT_TRUE(Open(nullptr, path, c.held, &t).ok());
    FlockHolder other(path, c.their_exclusive);
    EXPECT_EQ(other.ok, c.they_get_it);
  }
}

TEST(TableLocks, AKilledHolderLeavesNoStaleLock) {
  ScratchDir dir;
  std::string path = MakeLockTable(dir);
  Holder holder(path, ShareMode::kExclusive);
  ExpectPackRefused(dir.path(), path);
  holder.Kill();
  EXPECT_TRUE(Pack(nullptr, path, nullptr, nullptr).ok());
}

// Descriptors are close-on-exec: a program started while the table was open
// does not keep the lock once the table is closed.
TEST(TableLocks, AnExecutedChildDoesNotInheritTheLock) {
  ScratchDir dir;
  std::string path = MakeLockTable(dir);
  std::unique_ptr<OpenTable> t;
  ASSERT_TRUE(Open(nullptr, path, ShareMode::kExclusive, &t).ok());
  pid_t pid;
  char arg0[] = "sleep", arg1[] = "5";
  char* argv[] = {arg0, arg1, nullptr};
  ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  for (int i = 0; i < 200 && testing::HasDescriptorOf(pid, st.st_ino); ++i) usleep(1000);
  t.reset();
  Status s = Pack(nullptr, path, nullptr, nullptr);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(s.ok()) << s.message();
}

}  // namespace
}  // namespace kx::storage

namespace kx::storage {
namespace {

// A classic fcntl() lock belongs to the process and goes with any close of
// its file there: our refusal, or a read of the table, must not close the
// descriptor that would drop the program's own lock, or the next pack
// rewrites the table under it. Kept descriptors are closed once the lock
// is gone.
TEST(TableLocks, AClassicLockOfThisProcessSurvivesOurRefusalsAndReads) {
  ScratchDir dir;
  std::string path = MakeLockTable(dir);
  const int fds_before = testing::OpenFdCount();
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &fl), 0);
  TableInfo info;
  EXPECT_TRUE(Describe(nullptr, path, &info).ok());  // a shared read may share it
  EXPECT_EQ(Pack(nullptr, path, nullptr, nullptr).code(), DBIERR_FILEBUSY);
  EXPECT_EQ(Pack(nullptr, path, nullptr, nullptr).code(), DBIERR_FILEBUSY);
  ::close(fd);  // the program lets go
  EXPECT_TRUE(Pack(nullptr, path, nullptr, nullptr).ok());
  EXPECT_EQ(testing::OpenFdCount(), fds_before);
}

}  // namespace
}  // namespace kx::storage
