// The seam between a rewrite of a Paradox data file and the index files of
// its table (.px, .Xnn/.Ynn, .XGn/.YGn).
//
// A pack or restructure writes the new data file as a temp, then hands it
// here; the index side writes a temp for every index file it rebuilds and
// lists them as staged members, which the rewrite commits together with the
// data and blob files (storage/io/family_commit.h). Nothing here renames or
// removes a table's file. The index side implements RebuildPxIndexes
// (storage/paradox/index/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/io/env.h"
#include "storage/io/family_commit.h"

namespace kx::storage {

class ProgressSink;
struct PxHeader;

struct PxIndexRebuildInput {
  Env* env = nullptr;
  // The table's data file under its own name (the index temps go beside it:
  // TempPathFor(index path), scratch files ScratchPathFor(data_path, n)).
  std::string data_path;
  // The data file to index: the rewrite's temp, or data_path itself for a
  // regeneration. Synced and closed; read-only here.
  std::string new_data_path;
  // Its header as written: level (version byte and table-name width for the
  // index headers), sort order byte, code page and sort-order name, key
  // fields, and the stamp the primary index must carry: byte 0x2D of the
  // data header (storage/doc/paradox_format.md, family stamps).
  const PxHeader* new_header = nullptr;
  // Byte 0x2D of the new data header.
  std::uint8_t data_change_stamp = 0;
  // The table's index files as they are now (final names, any case).
  std::vector<std::string> index_paths;
  ProgressSink* progress = nullptr;
};

struct PxIndexRebuildOutput {
  std::vector<std::string> temps;     // every file created (removed on failure)
  std::vector<StagedMember> staged;   // index temps to commit
  std::uint64_t bytes_before = 0;     // index files, old and new
  std::uint64_t bytes_after = 0;
};

// Rebuilds every index file of the table over the new data file. Codes:
// DBIERR_INDEXCORRUPT (an index file that cannot be read to learn its
// definition), DBIERR_INDEXNOTSUPPORTED, I/O codes. On failure the caller
// removes out->temps.
Status RebuildPxIndexes(const PxIndexRebuildInput& in, PxIndexRebuildOutput* out);

}  // namespace kx::storage
