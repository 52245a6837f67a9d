/*
 * One lock-free static flag, shared process-wide, that a signal handler may set.
 */
#include "storage/io/cancel.h"

namespace kx::storage {

std::atomic<bool>& CancelFlag() {
  static std::atomic<bool> flag{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  return flag;
}

}  // namespace kx::storage
