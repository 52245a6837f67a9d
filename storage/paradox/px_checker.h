// CheckPxTable: reads a Paradox table and reports what is damaged, without
// changing a byte.
//
// Checked: the header (as every open checks it), the block chain of the
// data file (no loop, no block outside the file, counts within a block's
// capacity), the header's record count against the records on the chain,
// every blob a record names in the .mb file (the block lies in the file and
// holds the blob's length), and every index file against the records
// (index/px_index_check.h).
//
// Takes the table's lock shared for the duration; runs no recovery.
#pragma once

#include <string>

#include "storage/base/status.h"
#include "storage/core/check_report.h"
#include "storage/core/open_table.h"
#include "storage/io/env.h"

namespace kx::storage {

// As CheckDbfTable (dbase/dbf_checker.h): non-OK only when the table could
// not be checked at all (absent, busy, encrypted, unreadable).
Status CheckPxTable(Env* env, const std::string& path, const OpenOptions& options,
                    CheckReport* report);

}  // namespace kx::storage
