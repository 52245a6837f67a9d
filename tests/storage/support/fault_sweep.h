// The I/O fault sweep: every Env call a subject's job makes fails in turn,
// once (transient EIO), from then on (persistent EIO), or with the errno of
// a full disk or a refused name (ENOSPC, EACCES), as a real failure of that
// call would carry it.
//
// Judged after each run: before the commit point the folder is OLD, every
// file with its bytes and inode (temps that a persistent fault kept from
// being removed aside), and the code is not 0; after it, the folder reads
// as NEW at the next open, byte for byte; a job that returns 0 has made
// NEW; ENOSPC comes back as DBIERR_NODISKSPACE; no descriptor or lock
// leaks, no failed sync is retried, and no temp, scratch or intent file
// survives the next open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/storage/support/fault_env.h"
#include "tests/storage/support/sweep_subjects.h"

namespace kx::storage::testing {

struct FaultTally {
  int runs = 0, expected = 0, old_cases = 0, old_intact = 0, new_cases = 0, new_ok = 0;
  int rc0_on_failure = 0, nospace_miscoded = 0, fd_leaks = 0, lock_leaks = 0;
  int sync_retries = 0, left = 0;

  // One line: "<label> runs=... expected=.../... old-intact=... ...".
  std::string Summary(const std::string& label) const;
};

// 1-based index of the call that made a commit visible (the rename of the
// table's intent into place, IntentPath), 0 when the calls hold none.
std::size_t CommitPoint(const std::vector<EnvCall>& calls, const std::string& data_path);

// The errno a failure of `op` carries: EIO, or for `space` ENOSPC (writes,
// creates, truncates) or EACCES (opens, renames, unlinks); ENOLCK for locks.
int FaultErrno(EnvOp op, bool space);

// Sweeps the subject's job on a table of `records` records.
void SweepFaults(const SweepSubject& subject, std::uint32_t records, FaultTally* tally);

}  // namespace kx::storage::testing
