// PxDataReader: see px_data_reader.h; block layout in
// storage/doc/paradox_format.md.
#include "storage/paradox/px_data_reader.h"

#include <cstring>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"

namespace kx::storage {
namespace {

// Builds a DBIERR_FILECORRUPT status whose message gives the block number and the reason, with
// "block N" as the context string, so every chain error names the block it stopped at.
Status BadBlock(std::uint16_t block, const std::string& why) {
  return Status::Error(DBIERR_FILECORRUPT, "corrupt Paradox data: block " + std::to_string(block) +
                                               " " + why,
                       "block " + std::to_string(block));
}

}  // namespace

// Reads the first 0x78 bytes, enough for the fixed header and its extension, then asks
// PxHeaderBytesNeeded how long the header says it is. It rereads from offset 0 only when the
// header is longer and the first read came back full, because a short first read has already
// reached the end of the file.
Status ReadPxHeader(Env* env, Fd fd, PxHeader* out, std::uint64_t* file_size) {
  FileStat st;
  Status s = env->Stat(fd, &st);
  if (!s.ok()) return s;
  *file_size = st.size;
  std::vector<std::uint8_t> head(0x78);
  std::size_t got = 0;
  s = env->ReadAt(fd, 0, head.data(), head.size(), &got);
  if (!s.ok()) return s;
  // Trimming to `got` keeps only bytes actually read, so ParsePxHeader sees a short file as short
  // and not as zero-padded.
  head.resize(got);
  const std::size_t need = PxHeaderBytesNeeded(head);
  if (need > head.size() && got == 0x78) {
    head.resize(need);
    s = env->ReadAt(fd, 0, head.data(), need, &got);
    if (!s.ok()) return s;
    head.resize(got);
  }
  // The file size lets ParsePxHeader accept a header cut short only where the file itself ends.
  return ParsePxHeader(head, st.size, out);
}

PxDataReader::PxDataReader(Env* env, Fd fd, const PxHeader& header, std::uint64_t file_size)
    : env_(env), fd_(fd), header_(header), file_size_(file_size) {}

// Follows the next-block word at bytes 0-1 of each block until it reads 0. The signed word at byte
// 4 is the offset of the last record, so the count is add / rs + 1, and -rs marks an empty block.
// For example, with rs 100, add 200 gives 3 records and add -100 gives 0.
Status PxDataReader::ForEachBlock(
    const std::function<Status(std::uint16_t, const std::uint8_t*, std::uint32_t)>& visit,
    PxChainStats* stats) {
  PxChainStats local;
  const std::uint32_t bs = header_.block_size();
  const std::uint32_t rs = header_.record_size;
  // Counts blocks after the header, rounding up so a partial last block counts: a 2048-byte header
  // and 5000 more bytes with 2048-byte blocks give (5000 + 2047) / 2048 = 3.
  const std::uint64_t in_file =
      file_size_ > header_.header_size ? (file_size_ - header_.header_size + bs - 1) / bs : 0;
  std::vector<std::uint8_t> buf(bs);
  // Indexed by block number, with slot 0 unused because 0 ends the chain; meeting a block a second
  // time means the chain loops.
  std::vector<bool> seen(in_file + 1, false);
  for (std::uint16_t b = header_.first_block; b != 0;) {
    if (b > in_file) return BadBlock(b, "lies beyond the end of the file");
    if (seen[b]) return BadBlock(b, "appears twice on the block chain");
    seen[b] = true;
    const std::uint64_t off = header_.BlockOffset(b);
    std::size_t got = 0;
    Status s = env_->ReadAt(fd_, off, buf.data(), bs, &got);
    if (!s.ok()) return s;
    if (got < 6) return BadBlock(b, "is cut short by the end of the file");
    // Zero-fills whatever a short last block lacks, so slack and the buffer's tail read as zeros.
    std::memset(buf.data() + got, 0, bs - got);
    const std::uint16_t next = GetLe16(buf.data());
    const auto add = static_cast<std::int16_t>(GetLe16(buf.data() + 4));
    std::uint32_t count = 0;
    if (add >= 0) {
      if (add % rs != 0) return BadBlock(b, "has a record count that is not whole");
      count = static_cast<std::uint32_t>(add) / rs + 1;
    } else if (add != -static_cast<int>(rs)) {
      return BadBlock(b, "has a negative record count");
    }
    if (count > header_.capacity()) return BadBlock(b, "holds more records than fit");
    // Records must lie within the bytes actually read, so the zero fill never supplies record
    // bytes.
    if (6 + std::size_t{count} * rs > got) return BadBlock(b, "records run past the end of the file");
    ++local.blocks;
    local.records += count;
    local.slack_bytes += bs - 6 - std::uint64_t{count} * rs;
    // Empty blocks still count in the stats, but `visit` is never called with zero records.
    if (count != 0) {
      s = visit(b, buf.data() + 6, count);
      if (!s.ok()) return s;
    }
    b = next;
  }
  // `stats` is written only after the whole chain has been walked without error.
  if (stats != nullptr) *stats = local;
  return Status::OK();
}

// Cuts each block's records into rs-byte spans and passes the block number along; the first non-OK
// status from `record` ends both loops.
Status PxDataReader::ForEach(
    const std::function<Status(std::span<const std::uint8_t>, std::uint16_t)>& record,
    PxChainStats* stats) {
  const std::uint32_t rs = header_.record_size;
  return ForEachBlock(
      [&](std::uint16_t block, const std::uint8_t* recs, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
          Status s = record(std::span<const std::uint8_t>(recs + std::size_t{i} * rs, rs), block);
          if (!s.ok()) return s;
        }
        return Status::OK();
      },
      stats);
}

}  // namespace kx::storage
