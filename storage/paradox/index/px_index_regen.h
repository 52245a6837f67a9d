// RegenPxIndexes: the index regeneration of an open Paradox table
// (RegenIndexes in storage/api/table_api.h).
//
// Every index file of the table is rebuilt over the data file as it is
// (RebuildPxIndexes, storage/doc/paradox_indexes.md) and the new files are
// committed as one family (io/family_commit.h) whose intent names only the
// index files: the data, blob and validity files are not touched. The
// primary index takes the data file's byte 0x2D as its stamp, so the table
// and its rebuilt indexes agree without rewriting the table. A keyed table
// whose primary index is missing gets one. Any failure before the commit
// point removes the temps and leaves every file as it was.
#pragma once

#include "storage/base/progress_sink.h"
#include "storage/core/open_table.h"

namespace kx::storage {

class PxTable;

// REQUIRES: `table` open exclusively; `stats` not null. On success the
// table is reloaded, still locked. Codes: those of RebuildPxIndexes, the
// commit's, DBIERR_HARDLINK for an index file with another name elsewhere,
// DBIERR_INDEXNOTSUPPORTED for more index files than one commit replaces.
Status RegenPxIndexes(PxTable* table, ProgressSink* progress, RegenStats* stats);

}  // namespace kx::storage
