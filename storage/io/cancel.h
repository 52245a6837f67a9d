// Cancelling a rewrite from outside (Ctrl-C in the tool): once requested,
// the process-wide Env refuses to create or write the temps, scratch files
// and unfinished intent of any rewrite (names with ".~pk", file_names.h).
// Those are written only before a commit's point of no return, so the
// rewrite fails there the way it fails on a full disk: its temps removed,
// the table wholly old. A rewrite already past that point finishes, and
// its table is wholly new. Nothing else is refused: reads, renames,
// removals and recovery go on.
#pragma once

#include <atomic>

namespace kx::storage {

// The flag itself, for a signal handler (a lock-free store is all it may
// do); set it with true to cancel, false to allow rewrites again.
std::atomic<bool>& CancelFlag();

inline bool CancelRequested() { return CancelFlag().load(std::memory_order_relaxed); }

}  // namespace kx::storage
