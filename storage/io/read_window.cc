// Read window: see read_window.h.
#include "storage/io/read_window.h"

#include <algorithm>

namespace kx::storage {

void ReadWindow::Reset(Env* env, Fd fd, std::uint64_t size) {
  env_ = env;
  fd_ = fd;
  size_ = size;
  off_ = 0;
  len_ = 0;
}

Status ReadWindow::Fetch(std::uint64_t off, std::uint64_t want, const std::uint8_t** p,
                         std::size_t* avail) {
  const std::uint64_t left = off < size_ ? size_ - off : 0;
  const std::uint64_t need = std::min<std::uint64_t>({want, kBytes, left});
  // The buffer is refilled only when the needed span is not already inside the current window.
  if (off < off_ || off + need > off_ + len_) {
    if (!buf_) buf_.reset(new std::uint8_t[kBytes]);
    std::size_t got = 0;
    len_ = 0;
    Status s = env_->ReadAt(fd_, off, buf_.get(),
                            static_cast<std::size_t>(std::min<std::uint64_t>(kBytes, left)), &got);
    if (!s.ok()) return s;
    off_ = off;
    len_ = got;
  }
  *p = buf_ ? buf_.get() + (off - off_) : nullptr;
  *avail = static_cast<std::size_t>(std::min<std::uint64_t>(want, off_ + len_ - off));
  return Status::OK();
}

}  // namespace kx::storage
