// CheckPxIndexes: compares every index file of a Paradox table with the
// table's records, without writing in the table's folder.
//
// The primary index (.PX) and each Y tree are trees over the blocks of
// their owner file (paradox_indexes.md, "Tree files"): walked from the
// root, their leaf entries must name every owner block once, in chain
// order, with its record count and first key, and each upper entry the
// first key and record count of the block below. Each X file must hold one
// record per table record, in index order: the X records that the records
// give (built as a rebuild builds them, sorted with scratch files under
// `scratch_prefix`) are merged with the file's, so a record without its
// entry, an entry of no record and entries out of order are named. The
// `Blk Num` of an X record is not compared: engine files hold stale ones,
// which readers take as a hint. Record counts (X header, X chain, table)
// must agree, and the records of a keyed table must be in key order. An X
// file the engine does not maintain (types 3 and 6) may lag behind the
// records; only its order and its tree are judged. A keyed table without
// its .PX is not judged either (some distributed tables come so, and a
// pack or regeneration makes one).
#pragma once

#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/core/check_report.h"
#include "storage/io/env.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

struct PxIndexCheckInput {
  Env* env = nullptr;
  const PxHeader* table = nullptr;
  std::string data_path;
  Fd data_fd = kNoFd;            // the caller's, open for reading
  std::uint64_t data_size = 0;
  std::vector<std::string> index_paths;  // the table's index files present
  std::string scratch_prefix;    // sort runs: "<prefix>.<n>"
};

// Adds each problem to `report` (index_tags and index_keys count the
// indexes and entries compared). Not OK only for an I/O failure of the
// scratch files; damage in the table's files is a problem, not a failure.
Status CheckPxIndexes(const PxIndexCheckInput& in, CheckReport* report);

}  // namespace kx::storage
