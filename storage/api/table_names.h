// Table names as the engine's callers give them, resolved to data files.
//
// The rule (storage/doc/layers.md, "Table names"):
// - A name is looked up in the database's folder; a name holding a '/' is a
//   path, looked up in its own folder. The exact name is taken first, then
//   any entry equal to it ignoring letter case.
// - A name without extension takes the data extension of the family that
//   the driver type chooses ("PARADOX": .db; "DBASE", "FOXPRO": .dbf). With
//   no driver type, each family is tried in the registry's order: .db
//   before .dbf.
// - A driver type that chooses no family, or a different family from the
//   file's (a .dbf opened as "PARADOX"), is refused with
//   DBIERR_INVALIDTBLTYPE naming both.
#pragma once

#include <string>

#include "storage/base/status.h"

namespace kx::storage {

class Env;  // storage/io/env.h; null means the process-wide POSIX Env

// Sets *path to the table's data file. `driver_type` may be empty. Codes:
// DBIERR_NOSUCHTABLE (naming the path tried, or the name when several
// were), DBIERR_INVALIDTBLTYPE, DBIERR_INVALIDPARAM for an empty name, the
// Env's codes for a folder that cannot be listed.
Status ResolveTableName(Env* env, const std::string& dir, const std::string& name,
                        const std::string& driver_type, std::string* path);

// True when `dir` is a folder that can be listed.
bool IsListableDirectory(Env* env, const std::string& dir);

}  // namespace kx::storage
