// PxTreeWriter: writes the B-tree of a Paradox index file (.PX, .Ynn, .YGn)
// over the blocks of its owner file (the table for .PX, the X file for a
// Y file), bottom-up from one ordered pass over the owner's blocks.
//
// A tree indexes blocks, not records: its leaf level holds one entry per
// owner block, in chain order (the first key of the block, its number, its
// record count); each level above holds one entry per block of the level
// below (its first key, its block number in the tree file, the records it
// covers). Blocks hold one entry less than they could, the last of a level
// what is left; a level that fits one block is the root.
//
// The layout is fixed before the first entry arrives, since the number of
// owner blocks is known: the root is block 1, then each level from the top
// down, leaves last, all on one chain 1 -> 2 -> ... This is how freshly
// built engine indexes look, and readers that take the first block of the
// chain for the top level (pxlib) depend on it. Leaf blocks are written as
// they fill, in file order; the levels above are kept in memory (one entry
// per block of the level below, so at most 65535 / (capacity - 1) entries)
// and written at the end. storage/doc/paradox_indexes.md has the details.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/base/status.h"
#include "storage/core/output_stream.h"
#include "storage/io/env.h"

namespace kx::storage {

struct PxTreeShape {
  std::uint16_t blocks = 0;   // blocks of the tree file (all in use)
  std::uint16_t root = 1;     // 1 also for an empty tree, as engine files have it
  std::uint8_t levels = 0;    // 0 for an empty tree
  std::uint32_t entries = 0;  // index records on all levels (header 0x06)
};

// Blocks per level, leaves first, for `leaf_entries` entries of which a
// block holds `capacity`; empty for no entries. DBIERR_INVALIDPARAM when a
// block holds fewer than two entries or the tree needs more than 65535
// blocks.
Status PlanPxTree(std::uint32_t leaf_entries, std::uint32_t capacity,
                  std::vector<std::uint32_t>* blocks_per_level);

class PxTreeWriter {
 public:
  // The tree goes to `fd` after `header_size` bytes (the header is the
  // caller's). `entry_key_bytes` is the key part of an entry (the owner's
  // key fields); `leaf_entries` the number of AddLeaf calls that follow.
  PxTreeWriter(Env* env, Fd fd, std::uint32_t header_size, std::uint32_t block_size,
               std::size_t entry_key_bytes, std::uint32_t leaf_entries);

  // Plans the layout; call once before AddLeaf (PlanPxTree's codes).
  Status Start();
  // The next owner block in chain order: its first key, number, records.
  Status AddLeaf(const std::uint8_t* first_key, std::uint16_t owner_block,
                 std::uint32_t records);
  // Writes the levels above the leaves. DBIERR_INVALIDPARAM when fewer or
  // more leaves were added than announced.
  Status Finish(PxTreeShape* shape);

  std::size_t entry_bytes() const { return entry_bytes_; }
  std::uint32_t capacity() const;

 private:
  Status CloseBlock(int level);  // level 0 only: leaves are the streamed level
  std::uint16_t BlockNumber(int level, std::uint32_t index) const;
  void FillBlockHeader(int level, std::uint32_t index, std::uint32_t entries, std::uint8_t* block);

  Env* env_;
  Fd fd_;
  std::uint32_t header_size_;
  std::uint32_t block_size_;
  std::size_t key_bytes_;
  std::size_t entry_bytes_;
  std::uint32_t leaf_entries_;
  std::vector<std::uint32_t> level_blocks_;  // leaves first
  std::vector<std::uint32_t> level_start_;   // first block number of each level
  std::uint32_t per_block_ = 0;              // entries per full block
  std::uint32_t total_blocks_ = 0;
  std::unique_ptr<OutputStream> leaves_;
  // The open leaf block and the entries of the levels above.
  std::vector<std::uint8_t> block_;
  std::uint32_t in_block_ = 0;
  std::uint32_t block_records_ = 0;
  std::uint32_t leaf_blocks_done_ = 0;
  std::uint32_t added_ = 0;
  std::vector<std::vector<std::uint8_t>> upper_;  // entries of levels 1.. (index 0 unused)
  std::vector<std::uint32_t> upper_counts_;       // full record counts of level 1's entries
  bool started_ = false;
};

}  // namespace kx::storage
