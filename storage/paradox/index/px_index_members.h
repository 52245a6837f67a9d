// The index files of a Paradox table, sorted into what a rebuild writes: the
// primary index (.PX) and each secondary index as its X file with the Y
// file that indexes it (.X06 with .Y06, .XG0 with .YG0). Names keep their
// letter case; a Y file that a rebuild creates takes the case of its X file.
#pragma once

#include <string>
#include <vector>

#include "storage/base/status.h"

namespace kx::storage {

struct PxSecondaryFiles {
  std::string x_path;
  std::string y_path;   // final name; may not exist yet
  bool y_exists = false;
};

struct PxIndexMembers {
  std::string primary;  // empty when the table has none
  std::vector<PxSecondaryFiles> secondaries;  // in name order
};

// Sorts `paths` (index files of one table). DBIERR_INDEXCORRUPT for a Y file
// without its X file (nothing says what it indexes) and for a name that is
// no index file's.
Status SortPxIndexMembers(const std::vector<std::string>& paths, PxIndexMembers* out);

// "T.PX" beside "T.DB" ("t.px" beside "t.db"): the name a new primary index takes.
std::string PrimaryIndexPathFor(const std::string& data_path);

}  // namespace kx::storage
