// Checking a table for damage without changing it: the family's checker
// reads the data file, its memo or blob file and every index that belongs
// to the table, and lists each problem with the file and place it is in.
#pragma once

#include <string>

#include "storage/base/status.h"
#include "storage/core/check_report.h"
#include "storage/core/open_table.h"

namespace kx::storage {

class Env;

// Takes the table shared for the duration; writes nothing in its folder.
// OK with an empty report: healthy. OK with problems: damage found. Not OK:
// the table could not be checked (DBIERR_NOSUCHTABLE, DBIERR_FILEBUSY, I/O
// codes, DBIERR_NOTSUPPORTED for a family that has no checker yet).
Status CheckTable(Env* env, const std::string& path, const OpenOptions& options,
                  CheckReport* report);

}  // namespace kx::storage
