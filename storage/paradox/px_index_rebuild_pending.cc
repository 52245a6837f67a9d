// Stand-in for the index side of px_index_rebuild.h until it lands in
// storage/paradox/index/ (which replaces this file): tables without index
// files are rewritten; tables with them are refused, untouched.
#include "storage/base/codes.h"
#include "storage/paradox/px_index_rebuild.h"

namespace kx::storage {

Status RebuildPxIndexes(const PxIndexRebuildInput& in, PxIndexRebuildOutput* out) {
  if (in.index_paths.empty()) return Status::OK();
  return Status::Error(DBIERR_INDEXNOTSUPPORTED,
                       "rebuilding Paradox index files is not available in this build",
                       in.index_paths.front());
}

}  // namespace kx::storage
