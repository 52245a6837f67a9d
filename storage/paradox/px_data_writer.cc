// PxDataWriter: see px_data_writer.h.
#include "storage/paradox/px_data_writer.h"

#include <cstring>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"

namespace kx::storage {

// The header size is worked out before any block is written; storing it in header_ makes Finish's
// PxDataHeaderSize return the same value. A size that is already a multiple of 0x800, or that
// comes from version 3, is kept as it is.
PxDataWriter::PxDataWriter(Env* env, Fd fd, const PxHeader& header)
    : header_(header),
      out_(std::make_unique<OutputStream>(env, fd, PxDataHeaderSize(header))),
      block_(header.block_size(), 0),
      limit_(header.capacity()) {
  header_.header_size = PxDataHeaderSize(header);
}

// Numbers blocks from 1. Each block gets a next word (0 on the last), a previous word (0 on the
// first) and its last-record offset. For example, block 3 holding 5 records of 40 bytes gets next
// 4, previous 2 and offset (5 - 1) * 40 = 160.
Status PxDataWriter::FlushBlock(bool last) {
  // An empty block writes nothing, so a table with no records gets no blocks.
  if (in_block_ == 0) return Status::OK();
  if (blocks_ >= 0xFFFF) {
    return Status::Error(DBIERR_RECTOOBIG, "the table needs more than 65535 blocks of " +
                                               std::to_string(header_.block_size()) +
                                               " bytes; choose a larger block size");
  }
  ++blocks_;
  PutLe16(block_.data(), static_cast<std::uint16_t>(last ? 0 : blocks_ + 1));
  PutLe16(block_.data() + 2, static_cast<std::uint16_t>(blocks_ - 1));
  PutLe16(block_.data() + 4, static_cast<std::uint16_t>((in_block_ - 1) * header_.record_size));
  Status s = out_->Append(block_.data(), block_.size());
  // Clears the buffer so the next block's slack is written as zeros.
  std::memset(block_.data(), 0, block_.size());
  in_block_ = 0;
  return s;
}

Status PxDataWriter::Append(const std::uint8_t* record) {
  // A full block is flushed only when another record arrives, so a block flushed as not last
  // always has a successor. The capacity test holds even when a limit above capacity was set.
  if (in_block_ >= limit_ || in_block_ == header_.capacity()) {
    Status s = FlushBlock(false);
    if (!s.ok()) return s;
  }
  std::memcpy(block_.data() + 6 + std::size_t{in_block_} * header_.record_size, record,
              header_.record_size);
  ++in_block_;
  ++records_;
  return Status::OK();
}

Status PxDataWriter::Finish(std::uint32_t now_unix) {
  Status s = FlushBlock(true);
  if (!s.ok()) return s;
  s = out_->Flush();
  if (!s.ok()) return s;
  header_.record_count = records_;
  header_.blocks_used = header_.file_blocks = static_cast<std::uint16_t>(blocks_);
  // With no blocks the chain is empty (first and last 0); otherwise it runs 1..blocks_, with no
  // free blocks.
  header_.first_block = blocks_ == 0 ? 0 : 1;
  header_.last_block = static_cast<std::uint16_t>(blocks_);
  header_.first_free_block = 0;
  std::vector<std::uint8_t> bytes = BuildPxDataHeader(header_, now_unix);
  return out_->WriteHeader(bytes.data(), bytes.size());
}

}  // namespace kx::storage
