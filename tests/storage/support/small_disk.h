// A small file system of a test's own: a tmpfs of a given size and inode
// count, mounted in a child process inside a user and mount namespace of
// its own (unshare), so that neither root nor the machine's mounts are
// needed or touched; where user namespaces are refused, root makes a mount
// namespace alone. The mount lives as long as the child.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace kx::storage::testing {

struct SmallDisk {
  std::uint64_t bytes = 0;   // size of the tmpfs
  std::uint64_t inodes = 0;  // 0: tmpfs's default
};

// Runs `body` in a child with the disk mounted at the path it is given;
// the lines `body` writes to `out` come back in *report. False with *why
// when the file system cannot be made here (the caller skips); otherwise
// *exit_code is what `body` returned (255 when the child died).
bool RunOnSmallDisk(const SmallDisk& disk,
                    const std::function<int(const std::string& mount, std::FILE* out)>& body,
                    std::string* report, int* exit_code, std::string* why);

// Free bytes and free inodes of the file system holding `path`.
std::uint64_t FreeBytes(const std::string& path);
std::uint64_t FreeInodes(const std::string& path);

}  // namespace kx::storage::testing
