// Env helpers shared by every Env: operation names, path splitting and
// reading a small file whole.
#include "storage/io/env.h"

#include <algorithm>

#include "storage/base/codes.h"

namespace kx::storage {

// kStat and kStatPath both read "stat"; kCount is no operation and falls through to "?", as would
// any value outside the enum.
const char* EnvOpName(EnvOp op) {
  switch (op) {
    case EnvOp::kOpen: return "open";
    case EnvOp::kCreate: return "create";
    case EnvOp::kRead: return "read";
    case EnvOp::kWrite: return "write";
    case EnvOp::kTruncate: return "truncate";
    case EnvOp::kSync: return "fsync";
    case EnvOp::kClose: return "close";
    case EnvOp::kStat: return "stat";
    case EnvOp::kChmod: return "chmod";
    case EnvOp::kLock: return "lock";
    case EnvOp::kUnlock: return "unlock";
    case EnvOp::kStatPath: return "stat";
    case EnvOp::kRealPath: return "resolve";
    case EnvOp::kListDir: return "list";
    case EnvOp::kRename: return "rename";
    case EnvOp::kUnlink: return "unlink";
    case EnvOp::kDirSync: return "fsync directory";
    case EnvOp::kCount: break;
  }
  return "?";
}

Status ReadSmallFile(Env* env, const std::string& path, std::size_t limit, std::string* out) {
  Fd fd;
  Status s = env->Open(path, false, &fd);
  if (!s.ok()) return s;
  ScopedFd guard(env, fd);
  // Sized by the file, not the limit: a 20-byte .inf needs no 16 MiB buffer.
  FileStat st;
  s = env->Stat(fd, &st);
  if (!s.ok()) return s;
  // The buffer is min(size, limit) + 1 bytes, so a file longer than limit yields limit + 1 bytes.
  // With limit 16 MiB, a 20-byte file gets a 21-byte buffer, reads 20 and is trimmed to 20.
  out->assign(static_cast<std::size_t>(std::min<std::uint64_t>(st.size, limit)) + 1, '\0');
  std::size_t got = 0;
  s = env->ReadAt(fd, 0, out->data(), out->size(), &got);
  // On a failed read, out is left empty rather than holding a partial text.
  out->resize(s.ok() ? got : 0);
  return s;
}

// Both kinds of fsync count, alongside create, write, truncate, rename and unlink; every other op
// is false.
bool IsMutating(EnvOp op) {
  switch (op) {
    case EnvOp::kCreate:
    case EnvOp::kWrite:
    case EnvOp::kTruncate:
    case EnvOp::kSync:
    case EnvOp::kDirSync:
    case EnvOp::kRename:
    case EnvOp::kUnlink:
      return true;
    default:
      return false;
  }
}

// Traces: "a/b" gives "a", "/x" gives "/", "x" gives ".", and "a/" gives "a".
std::string DirName(const std::string& path) {
  auto pos = path.find_last_of('/');
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return path.substr(0, pos);
}

std::string BaseName(const std::string& path) {
  auto pos = path.find_last_of('/');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // So JoinPath(DirName("t.dbf"), n) gives the bare n, with no "./" prefix.
  if (dir.empty() || dir == ".") return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace kx::storage
