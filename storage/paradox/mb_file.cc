// Blob file reading and writing: see mb_file.h.
#include "storage/paradox/mb_file.h"

#include <algorithm>
#include <cstring>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"
#include "storage/io/crc32.h"

namespace kx::storage {
namespace {

// Blob blocks are allocated in units of this size. Every block offset is a multiple of it, so the
// low byte of a pointer is free to carry the slot number, and offset() masks it off with
// 0xFFFFFF00.
constexpr std::uint32_t kUnit = 4096;
// Add packs blobs of at most this many bytes into shared blocks; any longer blob gets whole units
// of its own.
constexpr std::uint32_t kShortMax = 2048;
constexpr int kSlots = 64;
// The slot table starts at this byte of a shared block, five bytes per slot: first chunk, chunk
// count, u16 modification number, and bytes used in the last chunk.
constexpr int kSlotTable = 0x0C;
// The slot table ends at 0x0C + 5 * 64 = 0x14C, so the first 16-byte boundary after it is 0x150,
// which is chunk 21.
constexpr int kFirstChunk = 0x150 / 16;  // chunk 21: the data area after the slot table
// 256 chunks of 16 bytes are exactly one 4096-byte unit, so a shared block never holds more chunks
// than this.
constexpr int kChunks = 256;             // chunk numbers are one byte

// Gives the offset both in the message and as the detail, so a report can point to the block.
Status BadBlob(const BlobRef& ref, const std::string& why) {
  return Status::Error(DBIERR_MEMOCORRUPT,
                       "corrupt blob file: blob at offset " + std::to_string(ref.offset()) + " " + why,
                       "offset " + std::to_string(ref.offset()));
}

}  // namespace

// Reads the 10-byte descriptor as u32 pointer, u32 length and u16 modification number, little
// endian; PutBlobRef writes the same layout back.
BlobRef ParseBlobRef(const std::uint8_t* d) {
  return BlobRef{GetLe32(d), GetLe32(d + 4), GetLe16(d + 8)};
}

void PutBlobRef(std::uint8_t* d, const BlobRef& ref) {
  PutLe32(d, ref.pointer);
  PutLe32(d + 4, ref.length);
  PutLe16(d + 8, ref.mod);
}

// Rejects the file if it is shorter than one unit or its first block has a type byte other than 0.
// It is also rejected if the u16 at byte 1 is zero, the field where Add and Finish store a block's
// size in units.
Status MbReader::CheckHeader() {
  std::uint8_t head[3];
  std::size_t got = 0;
  Status s = env_->ReadAt(fd_, 0, head, 3, &got);
  if (!s.ok()) return s;
  if (got < 3 || size_ < kUnit || head[0] != 0 || GetLe16(head + 1) == 0) {
    return Status::Error(DBIERR_MEMOCORRUPT, "corrupt blob file: no header block");
  }
  return Status::OK();
}

Status MbReader::Read(const BlobRef& ref, std::vector<std::uint8_t>* out) {
  const std::uint64_t off = ref.offset();
  // Offset 0 is the header block, so no blob can lie there. Any other offset must be unit-aligned
  // and start inside the file.
  if (off == 0 || off % kUnit != 0 || off + kUnit > size_ + kUnit - 1 || off >= size_) {
    return BadBlob(ref, "lies outside the file");
  }
  const std::uint8_t* head = nullptr;
  std::size_t got = 0;
  // One window fetch covers the block head and the whole slot table. Near the end of the file
  // fewer bytes may come back, so only the 9-byte own-block header is required here; the shared
  // case checks for the full table below.
  Status s = window_.Fetch(off, kSlotTable + 5 * kSlots, &head, &got);
  if (!s.ok()) return s;
  if (got < 9) return BadBlob(ref, "is cut short");
  std::uint64_t data_at = 0;
  // Slot 0xFF is a block of its own with a 9-byte header: type 2, u16 units, u32 length, u16
  // modification number. The data follows at byte 9.
  if (ref.slot() == 0xFF) {
    if (head[0] != 2) return BadBlob(ref, "is not a blob block (type " + std::to_string(head[0]) + ")");
    if (GetLe32(head + 3) != ref.length) return BadBlob(ref, "has another length than its record says");
    data_at = off + 9;
  } else {
    if (head[0] != 3) return BadBlob(ref, "is not a shared blob block (type " + std::to_string(head[0]) + ")");
    if (ref.slot() >= kSlots || got < kSlotTable + 5 * kSlots) {
      return BadBlob(ref, "names slot " + std::to_string(ref.slot()));
    }
    const std::uint8_t* slot = head + kSlotTable + 5 * ref.slot();
    const std::uint32_t chunks = slot[1];
    const std::uint32_t last = slot[4];
    // A zero first chunk marks an unused slot. The slot's size must match the record's length; for
    // example, length 37 needs 3 chunks with 5 bytes in the last, and (3 - 1) * 16 + 5 = 37.
    if (slot[0] == 0 || chunks == 0 || last == 0 || last > 16 ||
        (chunks - 1) * 16 + last != ref.length) {
      return BadBlob(ref, "slot " + std::to_string(ref.slot()) + " does not hold it");
    }
    // The blob's chunks must end inside the 4096-byte block that holds the slot table.
    if (std::uint32_t{slot[0]} * 16 + chunks * 16 > kUnit) return BadBlob(ref, "runs past its block");
    data_at = off + std::uint32_t{slot[0]} * 16;
  }
  if (data_at + ref.length > size_) return BadBlob(ref, "runs past the end of the file");
  out->resize(ref.length);
  // A blob larger than the window is read directly into the caller's buffer, so the window is not
  // refilled for it.
  if (ref.length > ReadWindow::kBytes) {
    // Larger than the window: straight into the caller's buffer.
    s = env_->ReadAt(fd_, data_at, out->data(), ref.length, &got);
    if (!s.ok()) return s;
    if (got != ref.length) return BadBlob(ref, "is cut short");
    return Status::OK();
  }
  const std::uint8_t* data = nullptr;
  s = window_.Fetch(data_at, ref.length, &data, &got);
  if (!s.ok()) return s;
  if (got != ref.length) return BadBlob(ref, "is cut short");
  // For a zero-length blob the copy is skipped, since out->data() of an empty vector may be null.
  if (got != 0) std::memcpy(out->data(), data, got);
  return Status::OK();
}

MbWriter::MbWriter(Env* env, Fd fd)
    : env_(env), fd_(fd), out_(std::make_unique<OutputStream>(env, fd, kUnit)) {}

// Writes the held shared block at its reserved offset, outside the stream. It sets patched_ so
// that Finish recomputes the CRC, and it clears shared_ even when the write fails.
Status MbWriter::FlushShared() {
  if (shared_.empty()) return Status::OK();
  Status s = out_->Flush();  // the reserved place must be on disk before it is overwritten
  if (s.ok()) s = env_->WriteAt(fd_, shared_at_, shared_.data(), shared_.size());
  patched_ = true;
  shared_.clear();
  return s;
}

// Computes the CRC by rereading the file in 1 MiB pieces from the start. A read that returns
// nothing ends the loop early.
Status MbWriter::FileCrc(std::uint64_t size, std::uint32_t* crc) {
  std::vector<std::uint8_t> buf(std::size_t{1} << 20);
  std::uint32_t c = 0;
  for (std::uint64_t off = 0; off < size;) {
    std::size_t got = 0;
    Status s = env_->ReadAt(fd_, off, buf.data(), buf.size(), &got);
    if (!s.ok()) return s;
    if (got == 0) break;
    c = Crc32Update(c, buf.data(), got);
    off += got;
  }
  *crc = c;
  return Status::OK();
}

Status MbWriter::Add(const std::uint8_t* data, std::uint32_t length, BlobRef* ref) {
  ++blobs_;
  if (length > kShortMax) {
    // Units are rounded up to hold the 9-byte header plus the data; length 5000 gives (5000 + 9 +
    // 4095) / 4096 = 2 units.
    const std::uint32_t units = (length + 9 + kUnit - 1) / kUnit;
    const std::uint64_t at = out_->end();
    // Offsets must stay within the 24 bits that a pointer keeps after masking, so the file may not
    // grow past 0xFFFFFF00.
    if (at + std::uint64_t{units} * kUnit > 0xFFFFFF00u) {
      return Status::Error(DBIERR_RECTOOBIG, "blob file would exceed 4 GiB");
    }
    std::uint8_t head[9] = {2};
    PutLe16(head + 1, static_cast<std::uint16_t>(units));
    PutLe32(head + 3, length);
    PutLe16(head + 7, 1);
    Status s = out_->Append(head, 9);
    if (s.ok()) s = out_->Append(data, length);
    if (s.ok()) s = out_->AppendFill(0, std::uint64_t{units} * kUnit - 9 - length);
    *ref = BlobRef{static_cast<std::uint32_t>(at) | 0xFF, length, 1};
    return s;
  }
  const int chunks = static_cast<int>((length + 15) / 16);
  // A new shared block is started when all 64 slots are taken (next_slot_ has gone below 0) or
  // when the blob's chunks would pass chunk 255.
  if (!shared_.empty() && (next_slot_ < 0 || next_chunk_ + chunks > kChunks)) {
    Status s = FlushShared();
    if (!s.ok()) return s;
  }
  if (shared_.empty()) {
    if (out_->end() + kUnit > 0xFFFFFF00u) return Status::Error(DBIERR_RECTOOBIG, "blob file would exceed 4 GiB");
    shared_at_ = out_->end();
    // Zero bytes hold the block's place in the stream, so long blobs added while it fills are
    // placed after it.
    Status s = out_->AppendFill(0, kUnit);  // its place, written when it is full
    if (!s.ok()) return s;
    shared_.assign(kUnit, 0);
    shared_[0] = 3;
    PutLe16(shared_.data() + 1, 1);
    // Slots are handed out from 63 downward, while chunks are handed out upward from chunk 21.
    next_slot_ = kSlots - 1;
    next_chunk_ = kFirstChunk;
  }
  const int slot = next_slot_--;
  std::uint8_t* entry = shared_.data() + kSlotTable + 5 * slot;
  entry[0] = static_cast<std::uint8_t>(next_chunk_);
  entry[1] = static_cast<std::uint8_t>(chunks);
  PutLe16(entry + 2, 1);
  // Bytes used in the last chunk, from 1 to 16: length 37 gives 37 - 32 = 5, and length 32 gives
  // 32 - 16 = 16.
  entry[4] = static_cast<std::uint8_t>(length - (chunks - 1) * 16);
  std::memcpy(shared_.data() + next_chunk_ * 16, data, length);
  next_chunk_ += chunks;
  *ref = BlobRef{static_cast<std::uint32_t>(shared_at_) | static_cast<std::uint32_t>(slot), length, 1};
  return Status::OK();
}

Status MbWriter::Finish(std::uint64_t* size, std::uint32_t* crc) {
  // The last shared block and the stream have to reach the file before the header block and the
  // size are taken.
  Status s = FlushShared();
  if (s.ok()) s = out_->Flush();
  if (!s.ok()) return s;
  // Builds the one-unit header block from fixed field values, with type 0 at byte 0 and size 1 at
  // byte 1, as CheckHeader expects.
  std::vector<std::uint8_t> head(kUnit, 0);
  PutLe16(head.data() + 1, 1);
  PutLe16(head.data() + 3, 1);
  const std::uint8_t constant[6] = {0x82, 0x73, 0x02, 0x00, 0x29, 0x00};
  std::memcpy(head.data() + 5, constant, 6);
  PutLe16(head.data() + 0x0B, 0x1000);
  PutLe16(head.data() + 0x0D, 0x1000);
  head[0x10] = 0x10;
  PutLe16(head.data() + 0x11, 0x0040);
  PutLe16(head.data() + 0x13, 0x0800);
  PutLe16(head.data() + 0x29, 0x02A1);
  s = out_->WriteHeader(head.data(), head.size());
  if (!s.ok()) return s;
  *size = out_->end();
  // The stream's CRC covers the file only when no block was written outside the stream.
  if (!patched_) {
    *crc = out_->crc();
    return Status::OK();
  }
  // Blocks were written behind the stream, so its CRC is not the file's.
  return FileCrc(*size, crc);
}

}  // namespace kx::storage
