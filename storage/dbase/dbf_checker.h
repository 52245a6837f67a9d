// CheckDbfTable: reads a dBASE/FoxPro table and everything that belongs to
// it and reports what is damaged, without changing a byte.
//
// Checked: the header (as every open checks it), the record count against
// the data file's size, every record's deletion flag and the contents of
// its N, F, D and L fields, every memo pointer (the block lies in the memo
// file and holds a sound memo; no block is shared by two records), and every
// tag of every index that belongs to the table against the records: the
// keys the records give (FOR applied; deleted records are indexed, as dBASE
// keeps them) must be in the tag once each, in the tag's order. Index files
// that belong to the table but are absent are problems too.
//
// Takes the table's lock shared for the duration and leaves no file behind
// (sort runs of very large tags spill to TMPDIR). Runs no recovery: a table
// with an interrupted change pending is checked as it lies, and the pending
// change is reported.
#pragma once

#include <string>

#include "storage/base/status.h"
#include "storage/core/check_report.h"
#include "storage/core/open_table.h"
#include "storage/io/env.h"

namespace kx::storage {

// Fills `report`; returns non-OK only when the table could not be checked at
// all (absent, busy, unreadable): DBIERR_NOSUCHTABLE, DBIERR_FILEBUSY, I/O
// codes. A damaged header is a problem in the report, not a failure.
Status CheckDbfTable(Env* env, const std::string& path, const OpenOptions& options,
                     CheckReport* report);

}  // namespace kx::storage
