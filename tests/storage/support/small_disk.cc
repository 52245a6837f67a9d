// A small tmpfs in a namespace of its own: see small_disk.h.
#include "tests/storage/support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kx::storage::testing {
namespace {

// The whole text goes in one write, as /proc map files need. A short write counts as failure.
bool WriteProc(const char* file, const std::string& text) {
  const int fd = open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Makes this (single-threaded) process a mount namespace of its own and
// mounts the disk at `dir`.
bool MountDisk(const SmallDisk& disk, const std::string& dir, std::string* why) {
  if (std::getenv("KX_NO_SMALL_DISK") != nullptr) {
    *why = "KX_NO_SMALL_DISK is set";
    return false;
  }
  // These are read before unshare, since the new user namespace leaves them unmapped until the
  // maps are written.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // User and mount namespaces together work unprivileged. Failing that, only root may take a mount
  // namespace alone.
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    (void)WriteProc("/proc/self/setgroups", "deny");
    // Denying setgroups first lets an unprivileged process write gid_map. Each map makes the
    // caller root inside the namespace.
    if (!WriteProc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      *why = std::string("cannot map the user namespace: ") + std::strerror(errno);
      return false;
    }
  } else if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) {
    *why = std::string("unshare of a user and mount namespace refused (") +
           std::strerror(errno) + "); unprivileged user namespaces or root are needed";
    return false;
  }
  (void)mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  // After the recursive private remount, this tmpfs stays out of the parent's namespace. nr_inodes
  // is set only when the count is nonzero.
  std::string options = "mode=0777,size=" + std::to_string(disk.bytes);
  if (disk.inodes != 0) options += ",nr_inodes=" + std::to_string(disk.inodes);
  if (mount("kxdisk", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *why = std::string("mount of a tmpfs refused: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool RunOnSmallDisk(const SmallDisk& disk,
                    const std::function<int(const std::string& mount, std::FILE* out)>& body,
                    std::string* report, int* exit_code, std::string* why) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kxdisk.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    *why = "mkdtemp failed";
    return false;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *why = "pipe failed";
    rmdir(dir.c_str());
    return false;
  }
  // Flushing before fork keeps stdio buffers from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // The mount lives only in the child's namespace, so the parent can rmdir the directory once the
  // child ends.
  if (pid == 0) {
    close(pipe_fds[0]);
    std::FILE* out = fdopen(pipe_fds[1], "w");
    std::string reason;
    if (!MountDisk(disk, dir, &reason)) {
      std::fprintf(out, "NODISK %s\n", reason.c_str());
      std::fflush(out);
      // _exit skips atexit handlers and static destructors inherited from the parent.
      _exit(0);
    }
    std::fprintf(out, "READY\n");
    const int rc = body(dir, out);
    std::fflush(out);
    _exit(rc);
  }
  close(pipe_fds[1]);
  std::string text;
  char buf[4096];
  // Reads to end of file, which comes when the child exits. EINTR retries the read.
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  rmdir(dir.c_str());
  if (text.rfind("NODISK ", 0) == 0) {
    *why = text.substr(7, text.find('\n') - 7);
    return false;
  }
  if (text.rfind("READY\n", 0) != 0) {
    *why = "the child made no disk";
    return false;
  }
  *report = text.substr(6);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  // A nonzero body result still succeeds here. *exit_code carries it, or 255 when a signal ended
  // the child.
  return true;
}

std::uint64_t FreeBytes(const std::string& path) {
  struct statvfs st;
  if (statvfs(path.c_str(), &st) != 0) return 0;
  // Space left to unprivileged writers, in fragment-size units. It is 0 when statvfs fails, as in
  // FreeInodes.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::uint64_t FreeInodes(const std::string& path) {
  struct statvfs st;
  if (statvfs(path.c_str(), &st) != 0) return 0;
  return st.f_favail;
}

}  // namespace kx::storage::testing
