// ReadWindow: one large buffer over a file that is read mostly in file
// order, so that many small reads cost one system call per window. The
// dBASE memo reader and the Paradox blob reader use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "storage/io/env.h"

namespace kx::storage {

class ReadWindow {
 public:
  static constexpr std::size_t kBytes = std::size_t{1} << 20;

  // `size` is the file's size as the caller knows it: no refill reads past it.
  void Reset(Env* env, Fd fd, std::uint64_t size);
  // Makes bytes from `off` available: *p points at *avail of them. *avail is
  // min(want, kBytes, bytes left in the file) unless the file turned out
  // shorter than `size`, in which case it is what the file still holds.
  // Valid until the next call.
  Status Fetch(std::uint64_t off, std::uint64_t want, const std::uint8_t** p, std::size_t* avail);
  // The file offset just past the window's bytes.
  std::uint64_t end() const { return off_ + len_; }

 private:
  Env* env_ = nullptr;
  Fd fd_ = kNoFd;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> buf_;  // allocated at the first refill
  std::uint64_t off_ = 0;
  std::size_t len_ = 0;
};

}  // namespace kx::storage
