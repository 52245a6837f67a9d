// StageAndCommit: how every rewrite of a table (a pack, a level, block-size
// or driver change, of any family) ends: its temps written and staged, then
// one commit of the family (io/family_commit.h) that gives the new data
// file the table's name and leaves the table's lock holding it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/io/env.h"
#include "storage/io/family_commit.h"
#include "storage/io/table_lock.h"

namespace kx::storage {

// Runs `write_temps`, which writes, syncs and closes the rewrite's temps,
// lists every temp it made in `temps` and what is to replace what in
// `staged`, the new data file as `data_temp`. Then locks the new data file
// exclusively before it takes the table's name (a newcomer that opens the
// name waits, busy, until the commit is complete), commits the family and
// makes `lock` hold the new data file with a fresh listing of the folder;
// the caller then re-reads its headers. A failure before the commit point
// removes the temps (the table is as it was); after it they stay for the
// recovery at the next open, which finishes the commit.
// REQUIRES: `lock` held exclusively on the table's data file.
Status StageAndCommit(Env* env, TableLock* lock, const std::function<Status()>& write_temps,
                      const std::string& data_temp, const std::vector<std::string>& temps,
                      const std::vector<StagedMember>& staged);

}  // namespace kx::storage
