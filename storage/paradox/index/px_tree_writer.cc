// Paradox index trees: see px_tree_writer.h.
#include "storage/paradox/index/px_tree_writer.h"

#include <algorithm>
#include <cstring>

#include "storage/base/codes.h"
#include "storage/paradox/index/px_index_codec.h"

namespace kx::storage {
namespace {

constexpr std::uint32_t kBlockHeader = 6;
constexpr std::uint32_t kMaxBlocks = 65535;

// A full block of a level that needs several keeps one slot free.
std::uint32_t FillOf(std::uint32_t capacity) { return capacity > 2 ? capacity - 1 : capacity; }

}  // namespace

// Plans block counts per level from the leaves up, stopping at a single root block; zero entries
// plan no levels. A level that fits in one block takes it whole; other levels put FillOf(capacity)
// entries in each block. With 100 entries and capacity 10, the plan is ceil(100 / 9) = 12, then
// ceil(12 / 9) = 2, then 1, giving {12, 2, 1} and 15 blocks in all.
Status PlanPxTree(std::uint32_t n, std::uint32_t capacity, std::vector<std::uint32_t>* out) {
  out->clear();
  if (n == 0) return Status::OK();
  if (capacity < 2) {
    return Status::Error(DBIERR_INVALIDPARAM,
                         "an index block cannot hold two entries: the key is too long for the "
                         "block size; choose a larger block size");
  }
  std::uint32_t total = 0;
  for (;;) {
    std::uint32_t blocks = n <= capacity ? 1 : (n + FillOf(capacity) - 1) / FillOf(capacity);
    out->push_back(blocks);
    total += blocks;
    // The running total over all levels is checked, because block numbers are 16 bits.
    if (total > kMaxBlocks) {
      return Status::Error(DBIERR_INVALIDPARAM,
                           "the index would need more than 65535 blocks; choose a larger block size");
    }
    if (blocks == 1) return Status::OK();
    n = blocks;
  }
}

// An entry is the key followed by three shorts: block number, record count and zero.
PxTreeWriter::PxTreeWriter(Env* env, Fd fd, std::uint32_t header_size, std::uint32_t block_size,
                           std::size_t entry_key_bytes, std::uint32_t leaf_entries)
    : env_(env),
      fd_(fd),
      header_size_(header_size),
      block_size_(block_size),
      key_bytes_(entry_key_bytes),
      entry_bytes_(entry_key_bytes + 6),
      leaf_entries_(leaf_entries) {}

std::uint32_t PxTreeWriter::capacity() const {
  return block_size_ > kBlockHeader ? (block_size_ - kBlockHeader) / entry_bytes_ : 0;
}

Status PxTreeWriter::Start() {
  Status s = PlanPxTree(leaf_entries_, capacity(), &level_blocks_);
  if (!s.ok()) return s;
  started_ = true;
  if (level_blocks_.empty()) return Status::OK();
  const int levels = static_cast<int>(level_blocks_.size());
  level_start_.assign(levels, 0);
  // Blocks are numbered top-down from the root. For the plan {12, 2, 1}, the root is block 1,
  // level 1 holds blocks 2 and 3, and the leaves are blocks 4 to 15.
  std::uint32_t next = 1;
  for (int k = levels - 1; k >= 0; --k) {
    level_start_[k] = next;
    next += level_blocks_[k];
  }
  total_blocks_ = next - 1;
  // A single-level tree puts every entry in its one block; otherwise each leaf block takes
  // FillOf(capacity) entries.
  per_block_ = levels == 1 ? leaf_entries_ : FillOf(capacity());
  upper_.assign(levels, {});
  block_.assign(block_size_, 0);
  // Leaves are streamed in order from the file position of the first leaf block. Upper levels are
  // placed later with WriteAt.
  std::uint64_t leaf_pos = header_size_ + std::uint64_t{level_start_[0] - 1} * block_size_;
  leaves_ = std::make_unique<OutputStream>(env_, fd_, leaf_pos);
  return Status::OK();
}

std::uint16_t PxTreeWriter::BlockNumber(int level, std::uint32_t index) const {
  return static_cast<std::uint16_t>(level_start_[level] + index);
}

void PxTreeWriter::FillBlockHeader(int level, std::uint32_t index, std::uint32_t entries,
                                   std::uint8_t* block) {
  std::uint16_t number = BlockNumber(level, index);
  // Next and previous link consecutive block numbers across level boundaries. Only the
  // highest-numbered block has next 0.
  PutLe16(block, number == total_blocks_ ? 0 : static_cast<std::uint16_t>(number + 1));
  PutLe16(block + 2, static_cast<std::uint16_t>(number - 1));
  PutLe16(block + 4, static_cast<std::uint16_t>((entries - 1) * entry_bytes_));
}

Status PxTreeWriter::AddLeaf(const std::uint8_t* first_key, std::uint16_t owner_block,
                             std::uint32_t records) {
  // Requires Start(). Calls beyond leaf_entries_ are refused.
  if (!started_ || added_ >= leaf_entries_) {
    return Status::Error(DBIERR_INVALIDPARAM, "index tree: more owner blocks than announced");
  }
  std::uint8_t* entry = block_.data() + kBlockHeader + in_block_ * entry_bytes_;
  std::memcpy(entry, first_key, key_bytes_);
  PutPxShort(entry + key_bytes_, owner_block);
  PutPxShort(entry + key_bytes_ + 2, static_cast<std::uint16_t>(records));
  PutPxShort(entry + key_bytes_ + 4, 0);
  ++in_block_;
  block_records_ += records;
  ++added_;
  // The last entry closes its block even when the block is not full.
  if (in_block_ == per_block_ || added_ == leaf_entries_) return CloseBlock(0);
  return Status::OK();
}

// Writes the open leaf block and hands its entry to the level above.
Status PxTreeWriter::CloseBlock(int level) {
  FillBlockHeader(level, leaf_blocks_done_, in_block_, block_.data());
  // Only a multi-level tree passes entries up. Level 1 gets each leaf's first key, its block
  // number and its record count.
  if (level_blocks_.size() > 1) {
    std::vector<std::uint8_t>& up = upper_[1];
    std::size_t at = up.size();
    up.resize(at + entry_bytes_);
    std::memcpy(up.data() + at, block_.data() + kBlockHeader, key_bytes_);
    PutPxShort(up.data() + at + key_bytes_, BlockNumber(0, leaf_blocks_done_));
    // Counts above 65535 keep their low 16 bits (no sample shows more).
    PutPxShort(up.data() + at + key_bytes_ + 2, static_cast<std::uint16_t>(block_records_));
    PutPxShort(up.data() + at + key_bytes_ + 4, 0);
    // Sums of deeper levels need the full count: keep it beside the entry.
    upper_counts_.push_back(block_records_);
  }
  Status s = leaves_->Append(block_.data(), block_size_);
  std::memset(block_.data(), 0, block_size_);
  in_block_ = 0;
  block_records_ = 0;
  ++leaf_blocks_done_;
  return s;
}

Status PxTreeWriter::Finish(PxTreeShape* shape) {
  if (!started_ || added_ != leaf_entries_) {
    return Status::Error(DBIERR_INVALIDPARAM, "index tree: fewer owner blocks than announced");
  }
  *shape = PxTreeShape{};
  // An empty tree leaves the shape zeroed and writes nothing.
  if (level_blocks_.empty()) return Status::OK();
  Status s = leaves_->Flush();
  if (!s.ok()) return s;
  std::uint32_t entries = leaf_entries_;
  const int levels = static_cast<int>(level_blocks_.size());
  // `counts` holds the full record count behind each entry of the level being written, starting
  // with the leaf blocks' totals.
  std::vector<std::uint32_t> counts = std::move(upper_counts_);
  for (int k = 1; k < levels; ++k) {
    const std::vector<std::uint8_t>& list = upper_[k];
    const std::uint32_t n = static_cast<std::uint32_t>(list.size() / entry_bytes_);
    entries += n;
    // The top level puts all its entries in one block, matching the plan.
    const std::uint32_t per = k == levels - 1 ? n : FillOf(capacity());
    std::vector<std::uint32_t> next_counts;
    for (std::uint32_t b = 0, i = 0; i < n; ++b) {
      std::uint32_t take = std::min(per, n - i);
      std::memset(block_.data(), 0, block_size_);
      FillBlockHeader(k, b, take, block_.data());
      std::memcpy(block_.data() + kBlockHeader, list.data() + std::size_t{i} * entry_bytes_,
                  std::size_t{take} * entry_bytes_);
      std::uint32_t sum = 0;
      for (std::uint32_t j = i; j < i + take; ++j) sum += counts[j];
      if (k + 1 < levels) {
        std::vector<std::uint8_t>& up = upper_[k + 1];
        std::size_t at = up.size();
        up.resize(at + entry_bytes_);
        std::memcpy(up.data() + at, block_.data() + kBlockHeader, key_bytes_);
        PutPxShort(up.data() + at + key_bytes_, BlockNumber(k, b));
        PutPxShort(up.data() + at + key_bytes_ + 2, static_cast<std::uint16_t>(sum));
        PutPxShort(up.data() + at + key_bytes_ + 4, 0);
        next_counts.push_back(sum);
      }
      // Block numbers count from 1 and map to file positions just after the header.
      std::uint64_t pos = header_size_ + std::uint64_t{BlockNumber(k, b) - 1u} * block_size_;
      s = env_->WriteAt(fd_, pos, block_.data(), block_size_);
      if (!s.ok()) return s;
      i += take;
    }
    counts = std::move(next_counts);
  }
  shape->blocks = static_cast<std::uint16_t>(total_blocks_);
  // The root is block 1 because numbering starts at the top level. `entries` counts the entries of
  // every level.
  shape->root = 1;
  shape->levels = static_cast<std::uint8_t>(levels);
  shape->entries = entries;
  return Status::OK();
}

}  // namespace kx::storage
