// PxDataReader: the records of a Paradox data file (.db, also .X files) in
// block-chain order, whatever the blocks' fill, free blocks or physical
// order.
//
// The chain is followed from the header's first block; each block's record
// count comes from its own header. A chain that loops, leaves the file,
// points at a block beyond the file, or a block whose count exceeds its
// capacity gives DBIERR_FILECORRUPT naming the block; a last block cut
// short by the end of the file (written that way by old programs) reads as
// if zero-filled, provided its records lie within the file. Blocks are read
// one at a time, so memory stays at one block whatever the table's size.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "storage/io/env.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

struct PxChainStats {
  std::uint32_t blocks = 0;        // blocks on the chain
  std::uint32_t records = 0;       // records found on it
  std::uint64_t slack_bytes = 0;   // unused bytes in those blocks
};

class PxDataReader {
 public:
  // `fd` stays the caller's; `file_size` bounds every read.
  PxDataReader(Env* env, Fd fd, const PxHeader& header, std::uint64_t file_size);

  // Calls `record(bytes, block)` for every record in chain order; a non-OK
  // Status from it stops the walk and is returned.
  Status ForEach(const std::function<Status(std::span<const std::uint8_t>, std::uint16_t)>& record,
                 PxChainStats* stats = nullptr);

  // Reads whole blocks along the chain: `block(number, records, count)`.
  Status ForEachBlock(
      const std::function<Status(std::uint16_t, const std::uint8_t*, std::uint32_t)>& block,
      PxChainStats* stats = nullptr);

 private:
  Env* env_;
  Fd fd_;
  const PxHeader& header_;
  std::uint64_t file_size_;
};

// Reads and parses the header of an open file.
Status ReadPxHeader(Env* env, Fd fd, PxHeader* out, std::uint64_t* file_size);

}  // namespace kx::storage
