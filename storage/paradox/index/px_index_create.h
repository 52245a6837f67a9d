// Adding secondary indexes to a Paradox table: each X file's header is made
// from a description of the index, then the table's indexes are
// regenerated once, which fills the X files and builds their Y files
// (px_index_regen.h).
//
// The name follows the format's rule (paradox_indexes.md, "The files"): a
// maintained, single-field, case-sensitive, ascending, non-unique index is
// `T.Xnn` (nn the field's number, two decimal digits), every other one
// `T.XGn` with the first n from 0 to 9 not in use; the letter case follows
// the data file's extension. A keyed table gets a maintained index (type 5
// or 8, the keyed X layout), an unkeyed one a non-maintained index (type 3
// or 6, the unkeyed layout), as engine files have them.
#pragma once

#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/io/env.h"

namespace kx::storage {

struct PxSecondarySpec {
  std::vector<std::string> fields;  // table field names (any case), in key order
  bool case_insensitive = false;
  bool descending = false;          // the whole index
  bool unique = false;
  std::string name;                 // composite indexes: the index's name (default: the fields)
};

// Adds the indexes to the table at `table_path`, which must not be open
// elsewhere (it is taken exclusively), and sets `*x_paths` to the new X
// files. The X files are written under the table's lock, which is then
// taken afresh for the regeneration; a crash in between leaves empty X
// files, which the next regeneration fills. Codes: the table's open codes; DBIERR_INVALIDPARAM (no fields, a
// field the table lacks, a blob or logical field, several fields on a level
// 3 table, the index's file already there, all ten composite names taken);
// the regeneration's codes (DBIERR_KEYVIOL for a unique index over
// duplicates). On failure the new
// X files are removed and the table is as it was.
Status AddPxSecondaryIndexes(Env* env, const std::string& table_path,
                             const std::vector<PxSecondarySpec>& specs, std::vector<std::string>* x_paths);

}  // namespace kx::storage
