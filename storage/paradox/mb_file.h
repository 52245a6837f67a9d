// The blob file (.mb) of a Paradox table: reading a blob by the descriptor
// a record holds, and writing a compact new blob file.
//
// The descriptor is the last 10 bytes of a blob field (leader first): u32
// block offset | slot (0xFF: a block of its own), u32 length, u16
// modification number, all little endian. A blob no longer than the leader
// lives wholly in the record and has no block. Every read is bounds-checked
// against the file: a descriptor that points nowhere sensible gives
// DBIERR_MEMOCORRUPT naming the offset. Layout:
// storage/doc/paradox_format.md.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/core/output_stream.h"
#include "storage/io/env.h"
#include "storage/io/read_window.h"

namespace kx::storage {

struct BlobRef {
  std::uint32_t pointer = 0;  // block offset | slot
  std::uint32_t length = 0;
  std::uint16_t mod = 0;
  std::uint32_t offset() const { return pointer & 0xFFFFFF00u; }
  std::uint8_t slot() const { return static_cast<std::uint8_t>(pointer & 0xFF); }
};

BlobRef ParseBlobRef(const std::uint8_t* descriptor);
void PutBlobRef(std::uint8_t* descriptor, const BlobRef& ref);

class MbReader {
 public:
  MbReader(Env* env, Fd fd, std::uint64_t size) : env_(env), fd_(fd), size_(size) {
    window_.Reset(env, fd, size);
  }
  // Checks the header block. DBIERR_MEMOCORRUPT when it is not one.
  Status CheckHeader();
  // The blob `ref` names (ref.length bytes).
  Status Read(const BlobRef& ref, std::vector<std::uint8_t>* out);
  std::uint64_t size() const { return size_; }

 private:
  Env* env_;
  Fd fd_;
  std::uint64_t size_;
  // Blobs are mostly read in file order (a pack walks the records in key
  // order, and the blob file was written in that order), so one large
  // window serves most of them without a system call of their own.
  ReadWindow window_;
};

// Writes blobs into a new blob file in the order given: short ones (2048
// bytes at most) share 4 KiB blocks of 64 slots, longer ones get blocks of
// their own; every modification number is 1. The shared block being filled
// has its place reserved in the file and is written there when it is full
// (or at Finish), so long blobs in between do not leave it half empty.
class MbWriter {
 public:
  MbWriter(Env* env, Fd fd);  // `fd` stays the caller's
  Status Add(const std::uint8_t* data, std::uint32_t length, BlobRef* ref);
  // Writes the last shared block and the header; size and CRC of the file.
  Status Finish(std::uint64_t* size, std::uint32_t* crc);
  std::uint32_t blobs() const { return blobs_; }

 private:
  Status FlushShared();
  Status FileCrc(std::uint64_t size, std::uint32_t* crc);

  Env* env_;
  Fd fd_;
  std::unique_ptr<OutputStream> out_;
  std::vector<std::uint8_t> shared_;  // the shared block being filled, empty if none
  std::uint64_t shared_at_ = 0;       // its reserved place
  bool patched_ = false;              // a block was written behind the stream
  int next_slot_ = 63;
  int next_chunk_ = 0;
  std::uint32_t blobs_ = 0;
};

}  // namespace kx::storage
