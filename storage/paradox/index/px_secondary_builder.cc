// PxSecondaryBuilder: see px_secondary_builder.h.
#include "storage/paradox/index/px_secondary_builder.h"

#include <cstring>

#include "storage/base/codes.h"
#include "storage/io/file_names.h"
#include "storage/paradox/index/px_index_codec.h"
#include "storage/paradox/index/px_index_headers.h"
#include "storage/paradox/index/px_tree_writer.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_format.h"

namespace kx::storage {
namespace {

// Only X and Y files are read through here, so a corrupt header is reported as a corrupt index
// that names the file. Any other failure passes through unchanged.
Status ReadHeaderOf(Env* env, const std::string& path, PxHeader* out) {
  Fd fd = kNoFd;
  Status s = env->Open(path, false, &fd);
  if (!s.ok()) return s;
  ScopedFd closer(env, fd);
  std::uint64_t size = 0;
  s = ReadPxHeader(env, fd, out, &size);
  if (!s.ok() && s.code() == DBIERR_HEADERCORRUPT) {
    return Status::Error(DBIERR_INDEXCORRUPT, "index file '" + BaseName(path) + "': " + s.message(),
                         path);
  }
  return s;
}

// The sync comes before the close so the temp's data is on disk before it is handed back for
// staging. A failed sync returns at once, without calling Close.
Status SyncAndClose(Env* env, ScopedFd* fd) {
  Status s = env->Sync(fd->get());
  if (!s.ok()) return s;
  return fd->Close();
}

}  // namespace

// The temp starts with mode 0644. If `like` is given and can be stat-ed, its owner and mode are
// copied on; a missing `like` is not an error. If the copy fails, the descriptor is closed here
// and `*fd` is reset to kNoFd, so a caller that returns on error does not hold a closed
// descriptor.
Status CreatePxTemp(Env* env, const std::string& path, const std::string& like, Fd* fd) {
  Status s = env->Create(path, 0644, fd);
  if (!s.ok()) return s;
  FileStat st;
  if (!like.empty() && env->StatPath(like, &st).ok()) {
    s = env->CopyOwnerAndMode(*fd, st);
    if (!s.ok()) {
      (void)env->Close(*fd);
      *fd = kNoFd;
    }
  }
  return s;
}

PxSecondaryBuilder::PxSecondaryBuilder(const PxSecondaryJob& job) : job_(job) {}

// Uses x_, which Start() fills. Without an index name, only the file's base name follows "index ".
std::string PxSecondaryBuilder::name() const {
  const std::string file = BaseName(job_.files.x_path);
  return x_.index_name.empty() ? "index " + file : "index " + x_.index_name + " (" + file + ")";
}

// Start() must run before Add(), Write() or FinishSort(), because it creates sort_key_ and sorter_
// and those methods use them without a check.
Status PxSecondaryBuilder::Start() {
  Status s = ReadHeaderOf(job_.env, job_.files.x_path, &x_);
  if (!s.ok()) return s;
  // Only X file types 3, 5, 6 and 8 pass. CheckLevelHoldsIndex and WriteY treat types 6 and 8 as
  // composite.
  if (x_.file_type != 3 && x_.file_type != 5 && x_.file_type != 6 && x_.file_type != 8) {
    return Status::Error(DBIERR_INDEXCORRUPT,
                         "'" + BaseName(job_.files.x_path) + "' is not a secondary index file",
                         job_.files.x_path);
  }
  // The Y file is optional. When it is read, have_y_ lets WriteY start from its earlier header and
  // block size.
  if (job_.files.y_exists) {
    s = ReadHeaderOf(job_.env, job_.files.y_path, &y_);
    if (!s.ok()) return s;
    have_y_ = true;
  }
  const PxHeader& t = *job_.table;
  s = ReadPxSecondaryDef(x_, t, BaseName(job_.files.x_path), &def_);
  if (!s.ok()) return s;
  s = CheckLevelHoldsIndex();
  if (!s.ok()) return s;
  for (const PxField& f : x_.fields) x_offsets_.push_back(f.offset);
  for (const PxField& f : t.fields) table_offsets_.push_back(f.offset);
  x_record_ = x_.record_size;
  std::vector<PxSortField> keys;
  // The sort covers the X file's whole key. That is the indexed fields, then the table's key
  // fields on a keyed table, or Tup No and Blk Num on an unkeyed one. For example, one indexed
  // field on a table keyed by two fields gives three sort fields.
  const int key_fields = def_.key_fields(t.key_fields);
  for (int i = 0; i < key_fields; ++i) {
    const PxField& f = x_.fields[i];
    // Only indexed fields can sort descending; the trailing key or locator fields always ascend.
    // x_key_bytes_ sums the stored widths of all these fields, which is the key size of each Y
    // entry.
    keys.push_back({f.offset, f.bytes, f.type == kPxAlpha, i < def_.indexed() && def_.descending[i]});
    x_key_bytes_ += f.bytes;
  }
  sort_key_ = std::make_unique<PxSortKey>(std::move(keys), *job_.collation);
  ExternalSortOptions options;
  options.env = job_.env;
  options.temp_path_prefix = job_.scratch_prefix;
  options.memory_budget = job_.memory_budget;
  options.expected_records = t.record_count;
  // Each sorter record is the sort key, a 4-byte big-endian ordinal, then the X record. Only the
  // first two parts are compared, so equal keys keep table chain order. With a 20-byte key and
  // 30-byte X records, sorter records are 54 bytes, compared on their first 24.
  const std::size_t compare = sort_key_->length() + 4;
  sorter_ = std::make_unique<ExternalSorter>(options, compare + x_record_, compare);
  work_.assign(compare + x_record_, 0);
  return Status::OK();
}

// A level change must not carry an index into a level that cannot say
// what it is: level 3 files have no field numbers, options or names, and
// descending and unique indexes came with level 7. An index kept at its own
// level is rebuilt as found.
Status PxSecondaryBuilder::CheckLevelHoldsIndex() const {
  const int level = job_.table->level();
  if (level == x_.level()) return Status::OK();
  const std::string name = BaseName(job_.files.x_path);
  auto refuse = [&](const std::string& what, int needs) {
    return Status::Error(DBIERR_CANNOTCONVERT,
                         "index '" + name + "' is " + what + ", which level " + std::to_string(level) +
                             " tables cannot hold (it needs level " + std::to_string(needs) +
                             "); delete the index first",
                         job_.table_path, name);
  };
  const bool composite = x_.file_type == 6 || x_.file_type == 8;
  // Level 3 refuses a composite file type, more than one indexed field, or any option bit in byte
  // 0x55, and asks for level 4.
  if (level == 3 && (composite || def_.indexed() > 1 || def_.flags != 0)) {
    return refuse("a composite, named or case-insensitive index", 4);
  }
  // Descending comes from the index-wide flag or from any field's bit 15. Below level 7, either
  // that or the unique bit is refused. So a unique index carried to a level 5 table fails, asking
  // for level 7.
  bool descending = (def_.flags & kPxIndexDescending) != 0;
  for (bool d : def_.descending) descending = descending || d;
  if (level < 7 && (descending || def_.unique)) return refuse("a descending or unique index", 7);
  return Status::OK();
}

Status PxSecondaryBuilder::Add(const std::uint8_t* record, std::uint16_t block, std::uint16_t slot) {
  // work_ is laid out as sort key, then ordinal, then X record. The X record is zeroed first so
  // that unused bytes are written as zeros. Each indexed value is copied at the X file's offset
  // and width from the table field that def_.table_fields names.
  const std::size_t key_len = sort_key_->length();
  std::uint8_t* x = work_.data() + key_len + 4;
  std::memset(x, 0, x_record_);
  const int m = def_.indexed();
  for (int i = 0; i < m; ++i) {
    const PxField& f = x_.fields[i];
    std::memcpy(x + f.offset, record + table_offsets_[def_.table_fields[i]], f.bytes);
    // Upper-casing happens before the sort key is built from this X record. A case-insensitive
    // index therefore both stores and sorts the upper-cased text.
    if (def_.case_insensitive && f.type == kPxAlpha) {
      job_.collation->ToUpper({x + f.offset, static_cast<std::size_t>(f.bytes)});
    }
  }
  const int n = static_cast<int>(x_.fields.size());
  // On a keyed table, the table's key fields follow the indexed fields and the last field takes
  // the block number; `slot` is not stored.
  if (def_.layout == PxXLayout::kKeyed) {
    for (int k = 0; k < job_.table->key_fields; ++k) {
      std::memcpy(x + x_offsets_[m + k], record + table_offsets_[k], x_.fields[m + k].bytes);
    }
    PutPxShort(x + x_offsets_[n - 1], block);
  } else {
    // Unkeyed tables: the record's number (from 1, in chain order), its
    // block and its slot in the block. No sample holds such an index with
    // data, so these meanings are our reading of the field names.
    PutPxLong(x + x_offsets_[n - 3], ordinal_ + 1);
    PutPxShort(x + x_offsets_[n - 2], block);
    PutPxShort(x + x_offsets_[n - 1], slot);
  }
  sort_key_->Build(x, work_.data());
  // Big-endian order makes memcmp order match numeric order. For example, ordinal 1 (00 00 00 01)
  // sorts before 256 (00 00 01 00), so ties keep chain order.
  PutBe32(work_.data() + key_len, ordinal_);
  ++ordinal_;
  return sorter_->Add(work_.data());
}

// Valid only after FinishSort(). It strips the sort key and ordinal from the next sorter record
// and yields the X record and the 0-based ordinal that Add() stored. On error, or at the end, `*x`
// and `*ordinal` are left untouched.
Status PxSecondaryBuilder::NextSorted(const std::uint8_t** x, std::uint32_t* ordinal, bool* has) {
  const std::uint8_t* rec = nullptr;
  Status s = sorter_->Next(&rec, has);
  if (!s.ok() || !*has) return s;
  const std::size_t key_len = sort_key_->length();
  *ordinal = GetBe32(rec + key_len);
  *x = rec + key_len + 4;
  return Status::OK();
}

// Each temp is listed in `temps` before it is written, so a caller can find a partly written file
// after a failure. The Y temp is listed only once the X file is complete, and it is written for
// job_.files.y_path even when no Y file existed.
Status PxSecondaryBuilder::Write(ProgressMeter* meter, std::vector<PxStagedFile>* temps) {
  Status s = sorter_->Finish();
  if (!s.ok()) return s;
  const std::string x_temp = TempPathFor(job_.files.x_path);
  temps->push_back({x_temp, job_.files.x_path});
  std::vector<std::uint8_t> y_keys;
  std::vector<std::uint32_t> y_counts;
  std::uint16_t x_blocks = 0;
  s = WriteX(meter, x_temp, &y_keys, &y_counts, &x_blocks);
  if (!s.ok()) return s;
  const std::string y_temp = TempPathFor(job_.files.y_path);
  temps->push_back({y_temp, job_.files.y_path});
  return WriteY(y_temp, y_keys, y_counts);
}

Status PxSecondaryBuilder::WriteX(ProgressMeter* meter, const std::string& temp,
                                  std::vector<std::uint8_t>* y_keys,
                                  std::vector<std::uint32_t>* y_counts, std::uint16_t* x_blocks) {
  const PxHeader& t = *job_.table;
  // An X block has a 6-byte header (next block, previous block, offset of the last record), then
  // as many whole records as fit. A 2 KiB block with 30-byte records holds (2048 - 6) / 30 = 68
  // records.
  const std::uint32_t block_size = std::uint32_t{t.block_kib} * 1024;
  const std::uint32_t capacity = (block_size - 6) / x_record_;
  if (capacity < 1) {
    return Status::Error(DBIERR_INVALIDPARAM, "a block of " + std::to_string(block_size) +
                                                  " bytes cannot hold a record of index '" +
                                                  BaseName(job_.files.x_path) + "'");
  }
  const std::uint64_t records = sorter_->count();
  // This is a ceiling division: 1000 records at 68 per block need 15 blocks. An empty sort gives 0
  // blocks, so neither X blocks nor Y leaves are written.
  const std::uint64_t blocks = (records + capacity - 1) / capacity;
  if (blocks > 65535) {
    return Status::Error(DBIERR_INVALIDPARAM, "index '" + BaseName(job_.files.x_path) +
                                                  "' would need more than 65535 blocks");
  }
  *x_blocks = static_cast<std::uint16_t>(blocks);
  PxXHeaderInput hin;
  hin.previous = &x_;
  hin.def = &def_;
  hin.table = &t;
  hin.px_stamp = job_.px_stamp;
  hin.file_name = BaseName(job_.files.x_path);
  hin.records = static_cast<std::uint32_t>(records);
  hin.blocks = *x_blocks;
  hin.now_unix = job_.now_unix;
  // The header is built now because the record and block counts are already known. It is written
  // at offset 0 only after every block, since the stream starts just past it.
  const std::vector<std::uint8_t> header = BuildPxXHeader(hin);

  Fd raw = kNoFd;
  Status s = CreatePxTemp(job_.env, temp, job_.files.x_path, &raw);
  if (!s.ok()) return s;
  ScopedFd fd(job_.env, raw);
  OutputStream out(job_.env, fd.get(), header.size());
  std::vector<std::uint8_t> block(block_size, 0);
  const std::size_t prefix = sort_key_->length() + 4;
  std::uint32_t in_block = 0;
  std::uint16_t number = 1;
  std::uint64_t done = 0;
  // A unique index holds each value of its indexed fields once; the
  // engine refuses records that would repeat one, so a table that holds
  // them was written by another program and the index cannot be rebuilt.
  const std::size_t unique_prefix = def_.unique ? sort_key_->PrefixLength(def_.indexed()) : 0;
  // Sorted order puts duplicate values next to each other, so comparing each record's
  // indexed-field prefix with the previous one finds every duplicate. Values that the collation
  // maps to the same sort key count as duplicates even when their bytes differ.
  std::vector<std::uint8_t> previous_key;
  auto close_block = [&]() -> Status {
    // Blocks count from 1; the last block's next is 0, and the first block's previous is 0. A full
    // block of 68 records of 30 bytes gets a last-record offset of 67 * 30 = 2010. The block's
    // first key and its record count are kept for the Y tree.
    PutLe16(block.data(), number == blocks ? 0 : static_cast<std::uint16_t>(number + 1));
    PutLe16(block.data() + 2, static_cast<std::uint16_t>(number - 1));
    PutLe16(block.data() + 4, static_cast<std::uint16_t>((in_block - 1) * x_record_));
    y_keys->insert(y_keys->end(), block.data() + 6, block.data() + 6 + x_key_bytes_);
    y_counts->push_back(in_block);
    Status w = out.Append(block.data(), block_size);
    // Zeroing here leaves the unused tail of a final, partly filled block as zeros.
    std::memset(block.data(), 0, block_size);
    in_block = 0;
    ++number;
    return w;
  };
  for (;;) {
    const std::uint8_t* rec = nullptr;
    bool has = false;
    s = sorter_->Next(&rec, &has);
    if (!s.ok()) return s;
    if (!has) break;
    if (unique_prefix > 0) {
      if (!previous_key.empty() && std::memcmp(previous_key.data(), rec, unique_prefix) == 0) {
        return Status::Error(DBIERR_KEYVIOL,
                             "unique index '" + BaseName(job_.files.x_path) + "' cannot be rebuilt: " +
                                 "two records of the table have the same value in its fields; change "
                                 "one of them or make the index non-unique",
                             job_.table_path, BaseName(job_.files.x_path));
      }
      previous_key.assign(rec, rec + unique_prefix);
    }
    // Only the X record goes into the block; the sort key and ordinal in front of it stay behind.
    std::memcpy(block.data() + 6 + std::size_t{in_block} * x_record_, rec + prefix, x_record_);
    if (++in_block == capacity) {
      s = close_block();
      if (!s.ok()) return s;
    }
    if (meter != nullptr) meter->Advance(++done);
  }
  // This writes a final, partly filled block. When the record count is a multiple of the capacity,
  // the loop has already closed the last block.
  if (in_block > 0) {
    s = close_block();
    if (!s.ok()) return s;
  }
  s = out.Flush();
  if (!s.ok()) return s;
  s = out.WriteHeader(header.data(), header.size());
  if (!s.ok()) return s;
  return SyncAndClose(job_.env, &fd);
}

Status PxSecondaryBuilder::WriteY(const std::string& temp, const std::vector<std::uint8_t>& y_keys,
                                  const std::vector<std::uint32_t>& y_counts) {
  const PxHeader& t = *job_.table;
  const int key_fields = def_.key_fields(t.key_fields);
  PxTreeHeaderInput hin;
  // Composite X files (types 6 and 8) get a type 7 tree; all others get type 4.
  hin.file_type = x_.file_type == 6 || x_.file_type == 8 ? 7 : 4;
  hin.table = &t;
  hin.previous = have_y_ ? &y_ : nullptr;
  hin.key_fields.assign(x_.fields.begin(), x_.fields.begin() + key_fields);
  // Each Y entry is the key plus three 2-byte shorts. The chooser starts from the old Y file's
  // block size when there was one, and it returns 0 when none of the level's sizes fits.
  hin.block_kib = ChoosePxIndexBlockKib(t.level(), have_y_ ? y_.block_kib : 0, x_key_bytes_ + 6);
  if (hin.block_kib == 0) {
    return Status::Error(DBIERR_INVALIDPARAM, "the key of index '" + BaseName(job_.files.x_path) +
                                                  "' is too long for any block size of the level");
  }
  // The tree of an X file carries the X file's own change stamp.
  hin.stamp = x_.fixed.size() > 0x2D ? x_.fixed[0x2D] : 0;
  hin.file_name = BaseName(job_.files.y_path);
  Fd raw = kNoFd;
  Status s = CreatePxTemp(job_.env, temp, job_.files.y_path, &raw);
  if (!s.ok()) return s;
  ScopedFd fd(job_.env, raw);
  // The probe header, built for an empty shape, serves only to give the header's size, so the tree
  // writer can place its blocks after it. The real header, built from the finished shape,
  // overwrites offset 0; this relies on the header size not depending on the shape.
  const std::vector<std::uint8_t> probe = BuildPxTreeHeader(hin, PxTreeShape{});
  PxTreeWriter tree(job_.env, fd.get(), static_cast<std::uint32_t>(probe.size()),
                    std::uint32_t{hin.block_kib} * 1024, x_key_bytes_,
                    static_cast<std::uint32_t>(y_counts.size()));
  s = tree.Start();
  // There is one leaf entry per X block: its first key, its block number (i + 1, since X blocks
  // count from 1) and its record count. The loop stops at the first error.
  for (std::size_t i = 0; s.ok() && i < y_counts.size(); ++i) {
    s = tree.AddLeaf(y_keys.data() + i * x_key_bytes_, static_cast<std::uint16_t>(i + 1), y_counts[i]);
  }
  PxTreeShape shape;
  if (s.ok()) s = tree.Finish(&shape);
  if (!s.ok()) return s;
  const std::vector<std::uint8_t> header = BuildPxTreeHeader(hin, shape);
  s = job_.env->WriteAt(fd.get(), 0, header.data(), header.size());
  if (!s.ok()) return s;
  return SyncAndClose(job_.env, &fd);
}

}  // namespace kx::storage
