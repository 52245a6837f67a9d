// Holders for the lock scenarios: see lock_holder.h.
#include "tests/storage/support/lock_holder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/api/table_api.h"

// posix_spawnp takes environ so the spawned program inherits this process's environment.
extern char** environ;

namespace kx::storage::testing {
namespace {

// Returns 0 when the path cannot be stat'ed, for example once nothing is left at the path.
std::uint64_t PathIno(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A whole-file lock of the foreign kinds on `fd`; 0 or errno.
int ForeignLock(int fd, HoldKind kind) {
  // LOCK_NB makes a conflicting flock fail at once with its errno instead of waiting.
  if (kind == HoldKind::kFlockShared || kind == HoldKind::kFlockExclusive) {
    return ::flock(fd, (kind == HoldKind::kFlockShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ? 0 : errno;
  }
  struct flock fl;
  // A zeroed struct gives l_start 0 and l_len 0, which covers the whole file. OFD locks also need
  // l_pid to be 0.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = IsShared(kind) ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  // Neither F_SETLK nor F_OFD_SETLK waits, so a conflict returns its errno straight away.
  const int cmd = IsClassicFcntl(kind) ? F_SETLK : F_OFD_SETLK;
  return ::fcntl(fd, cmd, &fl) == 0 ? 0 : errno;
}

// Holds the table in this process, either through an engine handle or through a raw descriptor
// that carries a foreign lock.
class Local : public Holder {
 public:
  // Descriptors are closed first, then the forked child is released and reaped, then the spawned
  // program is killed and reaped.
  ~Local() override {
    Close();
    EndChild();
    if (exec_ > 0) {
      ::kill(exec_, SIGKILL);
      ::waitpid(exec_, nullptr, 0);
    }
  }

  // Every Take first drops whatever was held. Engine holds return the Open status code and record
  // the path's inode. Foreign holds return errno from open or from the lock and record the opened
  // descriptor's inode.
  int Take(HoldKind kind, const std::string& path) override {
    Close();
    kind_ = kind;
    path_ = path;
    if (IsEngine(kind)) {
      Status s = Open(nullptr, path, kind == HoldKind::kEngineShared ? ShareMode::kShared
                                                                      : ShareMode::kExclusive,
                      &table_);
      held_ino_ = s.ok() ? PathIno(path) : 0;
      return s.code();
    }
    // O_CLOEXEC keeps this descriptor out of any program started later. ExecThenClose waits for
    // the spawned program to shed it.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return errno;
    int err = ForeignLock(fd_, kind);
    if (err != 0) {
      ::close(fd_);
      fd_ = -1;
      return err;
    }
    struct stat st;
    ::fstat(fd_, &st);
    held_ino_ = st.st_ino;
    return 0;
  }

  // For engine holds, DataFd finds the engine's descriptor by inode. With none found, dup gets -1
  // and dup_ stays -1.
  void Dup() override { dup_ = ::dup(DataFd()); }
  void CloseDup() override {
    if (dup_ >= 0) ::close(dup_);
    dup_ = -1;
  }
  void OpenClose(const std::string& path) override {
    int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f >= 0) ::close(f);
  }
  void Describe(const std::string& path) override {
    TableInfo info;
    (void)kx::storage::Describe(nullptr, path, &info);
  }
  // The child inherits every descriptor, and with them the same open file descriptions. It then
  // blocks reading the pipe until EndChild closes the write end and the read returns end-of-file.
  void ForkThenClose() override {
    int p[2];
    if (::pipe(p) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(p[1]);
      char c;
      (void)!::read(p[0], &c, 1);
      ::_exit(0);
    }
    ::close(p[0]);
    child_release_ = p[1];
    // Closing after the fork leaves only the child holding the file.
    Close();
  }
  // Closing the release end ends the child's blocked read, and waitpid then reaps it.
  void EndChild() override {
    if (child_ <= 0) return;
    ::close(child_release_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }
  void ExecThenClose() override {
    char arg0[] = "sleep", arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    // If the spawn fails, exec_ becomes -1 and the wait loop below is skipped.
    if (::posix_spawnp(&exec_, "sleep", nullptr, nullptr, argv, environ) != 0) exec_ = -1;
    // The kernel lets posix_spawn return before the new program has shed its
    // close-on-exec descriptors; wait (a little) until it no longer has ours.
    for (int i = 0; exec_ > 0 && i < 200 && HasDescriptorOf(exec_, held_ino_); ++i) ::usleep(1000);
    // Close runs even if the program still has the descriptor after about 200 polls of 1 ms.
    Close();
  }
  void Close() override {
    table_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    CloseDup();
  }
  // held_ino stays 0 when no data descriptor is found. records is filled only while an engine
  // handle is open.
  HeldFacts Facts() override {
    HeldFacts f;
    f.path_ino = PathIno(path_);
    int fd = DataFd();
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) f.held_ino = st.st_ino;
    if (table_) f.records = table_->Info().record_count;
    return f;
  }
  // A holder in this process has nothing to kill.
  void Kill() override {}

 private:
  // The descriptor of the data file the holder took; for the engine, found
  // among this process's descriptors by inode.
  int DataFd() {
    // Scans /proc/self/fd and keeps the last regular file whose inode equals held_ino_. The "."
    // and ".." entries are skipped by their first character.
    if (fd_ >= 0) return fd_;
    if (!table_) return -1;
    DIR* d = ::opendir("/proc/self/fd");
    int found = -1;
    while (struct dirent* e = d ? ::readdir(d) : nullptr) {
      int fd = std::atoi(e->d_name);
      struct stat st;
      if (e->d_name[0] != '.' && ::fstat(fd, &st) == 0 && st.st_ino == held_ino_ &&
          S_ISREG(st.st_mode)) {
        found = fd;
      }
    }
    if (d) ::closedir(d);
    return found;
  }

  HoldKind kind_ = HoldKind::kEngineShared;
  std::string path_;
  std::unique_ptr<OpenTable> table_;
  std::uint64_t held_ino_ = 0;
  int fd_ = -1, dup_ = -1;
  pid_t child_ = -1, exec_ = -1;
  int child_release_ = -1;
};

// The same commands, one line each, answered by a forked process.
class Remote : public Holder {
 public:
  // The child keeps the read end of down and the write end of up, and serves a Local holder; the
  // parent keeps the opposite ends. Both pipes are close-on-exec, so programs the child spawns do
  // not inherit them. If a pipe or the fork fails, pid_ stays at most 0 and every Ask answers
  // "-1".
  explicit Remote(const std::string& mutant) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      // The variable is set only in the child, before any command runs.
      if (!mutant.empty()) ::setenv("KX_TEST_LOCK_MUTANT", mutant.c_str(), 1);
      Serve(::fdopen(down[0], "r"), ::fdopen(up[1], "w"));
      ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = ::fdopen(down[1], "w");
    from_ = ::fdopen(up[0], "r");
  }
  // Closing to_ gives the child's fgets end-of-file, so Serve returns and the child exits before
  // waitpid reaps it.
  ~Remote() override {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  int Take(HoldKind kind, const std::string& path) override {
    // The reply is the number the child's Take returned, or -1 once the child is gone.
    return std::atoi(Ask("take " + std::to_string(static_cast<int>(kind)) + " " + path).c_str());
  }
  void Dup() override { Ask("dup"); }
  void CloseDup() override { Ask("close-dup"); }
  void OpenClose(const std::string& path) override { Ask("open-close " + path); }
  void Describe(const std::string& path) override { Ask("describe " + path); }
  void ForkThenClose() override { Ask("fork"); }
  void EndChild() override { Ask("end-child"); }
  void ExecThenClose() override { Ask("exec"); }
  void Close() override { Ask("close"); }
  HeldFacts Facts() override {
    HeldFacts f;
    unsigned long long a = 0, b = 0;
    long long r = -1;
    // The reply carries three numbers in order: held inode, path inode, records.
    std::sscanf(Ask("facts").c_str(), "%llu %llu %lld", &a, &b, &r);
    f.held_ino = a;
    f.path_ino = b;
    f.records = r;
    return f;
  }
  // Afterwards pid_ is -1, so every later command answers "-1" without writing.
  void Kill() override {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Blocks until the child's single reply line arrives. The reply keeps its trailing newline,
  // which atoi and sscanf skip.
  std::string Ask(const std::string& line) {
    if (pid_ <= 0) return "-1";
    std::fprintf(to_, "%s\n", line.c_str());
    std::fflush(to_);
    char buf[256];
    if (!std::fgets(buf, sizeof buf, from_)) return "-1";
    return buf;
  }

  // Runs in the child. Every command gets exactly one reply line: "0" for verbs without a result
  // and for unknown verbs.
  static void Serve(FILE* in, FILE* out) {
    Local h;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
      std::string cmd(line);
      if (!cmd.empty() && cmd.back() == '\n') cmd.pop_back();
      const std::size_t sp = cmd.find(' ');
      const std::string verb = cmd.substr(0, sp), arg = sp == std::string::npos ? "" : cmd.substr(sp + 1);
      std::string reply = "0";
      if (verb == "take") {
        const std::size_t sp2 = arg.find(' ');
        // The argument is "<kind number> <path>". atoi stops at the space and the path is
        // everything after it, so "3 t.dbf" gives kind 3 and path "t.dbf".
        reply = std::to_string(h.Take(static_cast<HoldKind>(std::atoi(arg.c_str())), arg.substr(sp2 + 1)));
      } else if (verb == "dup") {
        h.Dup();
      } else if (verb == "close-dup") {
        h.CloseDup();
      } else if (verb == "open-close") {
        h.OpenClose(arg);
      } else if (verb == "describe") {
        h.Describe(arg);
      } else if (verb == "fork") {
        h.ForkThenClose();
      } else if (verb == "end-child") {
        h.EndChild();
      } else if (verb == "exec") {
        h.ExecThenClose();
      } else if (verb == "close") {
        h.Close();
      } else if (verb == "facts") {
        HeldFacts f = h.Facts();
        reply = std::to_string(f.held_ino) + " " + std::to_string(f.path_ino) + " " +
                std::to_string(f.records);
      }
      std::fprintf(out, "%s\n", reply.c_str());
      std::fflush(out);
    }
  }

  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace

// stat follows each /proc/<pid>/fd link to the file it names. A process whose directory cannot be
// opened counts as holding nothing.
bool HasDescriptorOf(pid_t pid, std::uint64_t ino) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  bool found = false;
  while (struct dirent* e = d ? ::readdir(d) : nullptr) {
    struct stat st;
    if (e->d_name[0] != '.' && ::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && st.st_ino == ino) {
      found = true;
    }
  }
  if (d) ::closedir(d);
  return found;
}

const char* HoldKindName(HoldKind kind) {
  switch (kind) {
    case HoldKind::kEngineShared: return "engine shared";
    case HoldKind::kEngineExclusive: return "engine exclusive";
    case HoldKind::kFcntlRead: return "fcntl read";
    case HoldKind::kFcntlWrite: return "fcntl write";
    case HoldKind::kOfdRead: return "OFD read";
    case HoldKind::kOfdWrite: return "OFD write";
    case HoldKind::kFlockShared: return "flock shared";
    case HoldKind::kFlockExclusive: return "flock exclusive";
  }
  // Any value outside the eight kinds gives "?".
  return "?";
}

bool IsShared(HoldKind kind) {
  return kind == HoldKind::kEngineShared || kind == HoldKind::kFcntlRead ||
         kind == HoldKind::kOfdRead || kind == HoldKind::kFlockShared;
}
bool IsEngine(HoldKind kind) {
  return kind == HoldKind::kEngineShared || kind == HoldKind::kEngineExclusive;
}
bool IsClassicFcntl(HoldKind kind) {
  return kind == HoldKind::kFcntlRead || kind == HoldKind::kFcntlWrite;
}

std::unique_ptr<Holder> LocalHolder() { return std::make_unique<Local>(); }
std::unique_ptr<Holder> RemoteHolder(const std::string& mutant) {
  return std::make_unique<Remote>(mutant);
}

}  // namespace kx::storage::testing
