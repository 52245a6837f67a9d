// PxDataWriter: writes records into a new Paradox data file as a pack
// leaves it: blocks 1..k in chain order, each filled to capacity except the
// last, no free blocks, zeroed slack. The header is written last, with the
// counts and chain ends of what was written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/core/output_stream.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

class PxDataWriter {
 public:
  // `header` gives the layout (record size, block size, fields, names);
  // its counts are ignored.
  PxDataWriter(Env* env, Fd fd, const PxHeader& header);

  // Records per block from now on (1..capacity; default capacity), for
  // tables made to look like ones grown by inserts.
  void SetBlockLimit(std::uint32_t limit) { limit_ = limit; }
  void SetAutoIncrement(std::uint32_t last) { header_.auto_inc = last; }
  Status Append(const std::uint8_t* record);
  // Writes the last block and the header (update time `now_unix`). Block
  // numbers are 16 bits: more than 65535 blocks give DBIERR_RECTOOBIG.
  Status Finish(std::uint32_t now_unix);

  const PxHeader& header() const { return header_; }  // as written, after Finish
  std::uint64_t size() const { return out_->end(); }
  std::uint32_t crc() const { return out_->crc(); }
  std::uint16_t current_block() const { return static_cast<std::uint16_t>(blocks_ + 1); }

 private:
  Status FlushBlock(bool last);

  PxHeader header_;
  std::unique_ptr<OutputStream> out_;
  std::vector<std::uint8_t> block_;
  std::uint32_t in_block_ = 0;
  std::uint32_t limit_;
  std::uint32_t blocks_ = 0;
  std::uint32_t records_ = 0;
};

}  // namespace kx::storage
