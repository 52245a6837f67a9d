// RewritePxTable: pack or restructure a Paradox table as one crash-safe
// replacement of its family (storage/doc/pack_protocol.md).
//
// The records are read along the block chain, converted as the plan says,
// and written into full blocks in key order (chain order for unkeyed
// tables); blobs go into a compact new blob file (or stay in the record
// when they fit its leader); the index side rebuilds every index file over
// the new data file (px_index_rebuild.h); then data, blob, index and
// validity files are committed together. Any failure before the commit
// point removes the temps and leaves the table byte-for-byte as it was.
// REQUIRES: the table opened exclusively.
#pragma once

#include "storage/core/open_table.h"
#include "storage/paradox/px_rewrite_plan.h"

namespace kx::storage {

class PxTable;

struct PxRewriteStats {
  std::uint32_t records = 0;
  std::uint32_t blocks_before = 0, blocks_after = 0;
  std::uint64_t data_bytes_before = 0, data_bytes_after = 0;
  std::uint64_t blob_bytes_before = 0, blob_bytes_after = 0;
  std::uint64_t index_bytes_before = 0, index_bytes_after = 0;
  std::uint32_t blobs_written = 0;    // into the blob file
  std::uint32_t blobs_in_record = 0;  // kept whole in their leader
};

Status RewritePxTable(PxTable* table, const PxRewritePlan& plan, ProgressSink* progress,
                      PxRewriteStats* stats);

// The same, with the plan made from `request` (PlanPxRewrite), and the
// engine's restructure statistics.
Status RestructurePxTable(PxTable* table, const RestructureRequest& request, ProgressSink* progress,
                          RestructureStats* stats);

}  // namespace kx::storage
