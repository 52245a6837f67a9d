// DbfTable: see dbf_table.h.
#include "storage/dbase/dbf_table.h"

#include <cstring>

#include "storage/base/codes.h"
#include "storage/dbase/dbase_family.h"
#include "storage/dbase/dbf_level.h"
#include "storage/dbase/dbf_packer.h"
#include "storage/dbase/index_regen.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// Wraps a header fault as DBIERR_HEADERCORRUPT, carrying the path so the message names the file.
Status HeaderCorrupt(const std::string& path, const std::string& why) {
  return Status::Error(DBIERR_HEADERCORRUPT, "table header corrupt: " + why, path);
}

// Whether the folder holds the table's stem with `ext`, in any letter case.
bool HasEntry(const std::vector<std::string>& entries, const std::string& path,
              const std::string& ext) {
  // Both sides are lowered with AsciiLower, so an entry spelled "Orders.MDX" matches a wanted stem
  // "orders" plus ".mdx".
  const std::string want = AsciiLower(TableStem(path) + ext);
  for (const std::string& e : entries) {
    if (AsciiLower(e) == want) return true;
  }
  return false;
}

}  // namespace

// Blanks and NULs are trimmed from both ends first, so an all-blank or all-NUL field leaves an
// empty range, v stays 0 and the block is 0. A blank inside the digits, as in "12 3", is not a
// digit and fails.
Status ParseMemoPointer(const std::uint8_t* record, const DbfField& field, std::uint32_t* block) {
  const std::uint8_t* p = record + field.offset;
  std::size_t b = 0, e = field.length;
  while (b < e && (p[b] == ' ' || p[b] == 0)) ++b;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
  std::uint64_t v = 0;
  for (std::size_t i = b; i < e; ++i) {
    // The bound 429496729 is checked before each multiply, so v*10+9 stays within 4294967299 and
    // cannot wrap the 64-bit value. An 11th digit always fails here: "99999999999" reaches
    // 9999999999 after ten digits and is refused on the eleventh.
    if (p[i] < '0' || p[i] > '9' || v > 0xFFFFFFFFull / 10) {
      return Status::Error(DBIERR_MEMOCORRUPT,
                           "memo pointer of field '" + field.name + "' is not a block number");
    }
    v = v * 10 + (p[i] - '0');
  }
  // Ten digits can still pass the per-digit check and exceed 32 bits: "4294967296" holds 429496729
  // before its last digit, then becomes 4294967296, which is caught here.
  if (v > 0xFFFFFFFFull) {
    return Status::Error(DBIERR_MEMOCORRUPT, "memo pointer of field '" + field.name + "' too large");
  }
  *block = static_cast<std::uint32_t>(v);
  return Status::OK();
}

// The field is blank-filled first, so block 0 writes an all-blank field, which ParseMemoPointer
// reads back as 0.
void FormatMemoPointer(std::uint32_t block, const DbfField& field, std::uint8_t* record) {
  std::uint8_t* p = record + field.offset;
  std::memset(p, ' ', field.length);
  if (block == 0) return;
  // Once per memo of a rewrite: digits by hand rather than through printf.
  char digits[10];
  int n = 0;
  // Digits are filled from the right end of the 10-byte buffer, which is enough for 4294967295.
  // Block 123 gives n=3 with "123" in digits[7..9].
  for (std::uint32_t v = block; v != 0; v /= 10) digits[9 - n++] = static_cast<char>('0' + v % 10);
  const int keep = n > field.length ? field.length : n;  // REQUIRES: fits (checked by the caller)
  // Right-aligned: for a 10-byte field and block 123 the digits land at p+7..p+9 and the seven
  // leading bytes stay blank.
  std::memcpy(p + field.length - keep, digits + 10 - n, static_cast<std::size_t>(keep));
}

// The options are copied into the new table before Load runs, because Load reads named_indexes_
// and allow_missing_memo_. The lock covers every member of the dBASE family. On any failure the
// unique_ptr frees the table and *out is left unchanged.
Status DbfTable::Open(Env* env, const std::string& path, ShareMode mode,
                      std::unique_ptr<DbfTable>* out, const OpenOptions& options) {
  std::unique_ptr<DbfTable> t(new DbfTable(env));
  t->named_indexes_ = options.index_files;
  t->drop_missing_indexes_ = options.drop_missing_indexes;
  t->allow_missing_memo_ = options.allow_missing_memo;
  Status s = t->lock_.Acquire(env, path,
                              mode == ShareMode::kExclusive ? LockKind::kExclusive : LockKind::kShared,
                              DbaseFamily().members());
  if (!s.ok()) return s;
  s = t->Load();
  if (!s.ok()) return s;
  *out = std::move(t);
  return Status::OK();
}

// Load also reloads after a rewrite. Resetting memo_fd_ first closes the old memo file before the
// new family is looked up.
Status DbfTable::Load(long known_deleted) {
  const std::string& path = lock_.path();
  memo_fd_.Reset();
  FileStat st;
  Status s = env_->Stat(lock_.fd(), &st);
  if (!s.ok()) return s;

  // Two reads: a fixed prefix is enough to learn the header length, and then the full header is
  // read at that length.
  std::uint8_t prefix[DbfHeader::kPrefixSize];
  std::size_t got = 0;
  s = env_->ReadAt(lock_.fd(), 0, prefix, sizeof prefix, &got);
  if (!s.ok()) return s;
  std::uint16_t header_length = 0;
  s = DbfHeader::PeekHeaderLength(prefix, got, &header_length);
  if (!s.ok()) return s.WithContext(0, path);
  std::vector<std::uint8_t> bytes(header_length);
  s = env_->ReadAt(lock_.fd(), 0, bytes.data(), bytes.size(), &got);
  if (!s.ok()) return s;
  if (got != bytes.size()) return HeaderCorrupt(path, "file shorter than its header");
  header_ = DbfHeader();
  s = header_.Parse(bytes.data(), bytes.size());
  if (!s.ok()) return s.WithContext(0, path);
  // Only a file shorter than where its header places the records' end is refused. Longer files
  // pass, and the extra bytes are never read.
  if (st.size < header_.data_end()) {
    return Status::Error(DBIERR_FILECORRUPT,
                         "table '" + BaseName(path) + "' is shorter than its " +
                             std::to_string(header_.record_count) + " records",
                         path);
  }

  // A FoxPro header flagged for a production index, with only an .mdx and no .cdx beside it, is
  // reread as dBASE. Its status is discarded, so Load continues either way.
  if (header_.foxpro && header_.production_index() && HasEntry(lock_.dir_entries(), path, ".mdx") &&
      !HasEntry(lock_.dir_entries(), path, ".cdx")) {
    (void)header_.ReadAsDbase();
  }
  s = FindDbfFamily(env_, path, lock_.dir_entries(), header_.memo_kind, &family_);
  std::string missing_memo;
  // A missing memo is tolerated only when both allow_missing_memo and a shared lock hold. An
  // exclusive open, as pack and restructure need, still fails. The expected name is kept for
  // Info().missing_memo_file.
  if (s.code() == DBIERR_NOMEMOFILE && allow_missing_memo_ && lock_.kind() == LockKind::kShared) {
    missing_memo = family_.memo_path;
    family_.memo_path.clear();  // memo() is null: reading a memo gives DBIERR_NOMEMOFILE
    s = Status::OK();
  }
  if (!s.ok()) return s;
  std::uint64_t bytes_total = st.size;
  if (!family_.memo_path.empty()) {
    Fd fd;
    s = env_->Open(family_.memo_path, false, &fd);
    // Open reports a missing file as DBIERR_NOSUCHFILE. It is turned into DBIERR_NOMEMOFILE so the
    // error names the memo rather than a generic file.
    if (s.code() == DBIERR_NOSUCHFILE) {
      return Status::Error(DBIERR_NOMEMOFILE, "memo file of '" + BaseName(path) + "' not found",
                           path);
    }
    if (!s.ok()) return s;
    // The descriptor is handed to memo_fd_ before memo_.Open, so it is still closed if the memo
    // header fails to parse.
    memo_fd_ = ScopedFd(env_, fd);
    s = memo_.Open(env_, fd, family_.memo_path, header_.memo_kind);
    if (!s.ok()) return s;
    bytes_total += memo_.size();
  }
  s = FindTableIndexes(env_, path, lock_.dir_entries(), header_, named_indexes_, &indexes_);
  if (!s.ok()) return s;
  family_.index_paths = indexes_.paths();
  // A failed stat is ignored, so bytes counts only the index files that could be stat'ed.
  for (const std::string& ix : family_.index_paths) {
    FileStat ist;
    if (env_->StatPath(ix, &ist).ok()) bytes_total += ist.size;
  }

  // info_ is rebuilt from scratch, which clears any earlier deleted count unless known_deleted
  // restores one below.
  info_ = TableInfo();
  info_.path = path;
  info_.family = DbaseFamily().name();
  info_.driver_type = header_.foxpro ? "FOXPRO" : "DBASE";
  info_.level = header_.level;
  if (!family_.memo_path.empty()) {
    info_.block_size = memo_.block_size();
    info_.block_size_of = BlockSizeOf::kMemoFile;
  }
  info_.lang_driver = header_.lang_driver;
  info_.record_count = header_.record_count;
  info_.record_length = header_.record_length;
  info_.fields_record_length = header_.fields_length();
  info_.levels_alike = LevelsAlike(header_);
  for (const DbfField& f : header_.fields) {
    info_.fields.push_back({f.name, f.type, f.length, f.decimals});
  }
  info_.memo_file = family_.memo_path;
  info_.missing_memo_file = missing_memo;
  info_.index_files = family_.index_paths;
  info_.missing_index_files = indexes_.missing;
  info_.bytes = bytes_total;
  info_.dbase.version_byte = header_.version;
  info_.dbase.header_length = header_.header_length;
  info_.dbase.production_index_flag = header_.production_index();
  if (known_deleted >= 0) SetDeletedCount(static_cast<std::uint32_t>(known_deleted));
  return Status::OK();
}

// The scan runs only once. Its result stays cached in info_ until the next Load, which resets it.
Status DbfTable::CountDeleted(std::uint32_t* deleted) {
  if (!info_.reclaim.counted) {
    std::uint32_t n = 0;
    Status s = ForEachRecord([&](std::uint32_t, const std::uint8_t* rec) {
      // The first byte of each record is the deletion flag.
      if (rec[0] == DbfHeader::kDeleted) ++n;
      return Status::OK();
    });
    if (!s.ok()) return s;
    SetDeletedCount(n);
  }
  *deleted = info_.reclaim.deleted_records;
  return Status::OK();
}

void DbfTable::SetDeletedCount(std::uint32_t deleted) {
  info_.reclaim.deleted_records = deleted;
  info_.reclaim.counted = true;
  // Widened to 64 bits before multiplying: for example, 3 deleted 120-byte records give 360 free
  // bytes, and large counts cannot wrap 32 bits.
  info_.reclaim.free_bytes = std::uint64_t{deleted} * header_.record_length;
}

// Callers pass first no greater than record_count. The count is clamped to the records that
// remain: with 10 records, first 8 and max 5, *n is 2. The byte offset is computed in 64 bits.
Status DbfTable::ReadRecords(std::uint32_t first, std::uint32_t max, std::uint8_t* buf,
                             std::uint32_t* n) {
  const std::size_t reclen = header_.record_length;
  *n = std::min(max, header_.record_count - first);
  std::size_t got = 0;
  Status s = env_->ReadAt(lock_.fd(), header_.header_length + std::uint64_t{first} * reclen, buf,
                          *n * reclen, &got);
  if (!s.ok()) return s;
  // The error names the 1-based record in which the file ends. With first 8 and 1.5 records read,
  // got/reclen is 1, so it reports record 10.
  if (got != *n * reclen) {
    return Status::Error(DBIERR_FILECORRUPT, "table '" + BaseName(lock_.path()) +
                                                 "' ended inside record " +
                                                 std::to_string(first + 1 + got / reclen),
                         lock_.path());
  }
  return Status::OK();
}

// A malformed pointer fails before the memo file is consulted. A blank pointer succeeds with
// *present false and empty contents, even when memo() is null.
Status DbfTable::ReadMemoField(const std::uint8_t* record, const DbfField& field, bool* present,
                               std::string* contents) {
  std::uint32_t block = 0;
  Status s = ParseMemoPointer(record, field, &block);
  if (!s.ok()) return s;
  *present = block != 0;
  contents->clear();
  if (block == 0) return Status::OK();
  // memo() is null only when Load tolerated a missing memo file.
  if (memo() == nullptr) return Status::Error(DBIERR_NOMEMOFILE, "table has no memo file");
  return memo_.ReadMemo(block, contents);
}

// Restructuring rewrites the files, so it requires the exclusive lock taken at Open.
Status DbfTable::Restructure(const RestructureRequest& request, ProgressSink* progress,
                             RestructureStats* stats) {
  if (lock_.kind() != LockKind::kExclusive) {
    return Status::Error(DBIERR_INVALIDPARAM, "restructure needs the table open exclusively",
                         lock_.path());
  }
  return RestructureDbfTable(this, request, progress, stats);
}

// The exclusive lock is required, and stats falls back to a local object so that callers may pass
// null.
Status DbfTable::RegenIndexes(ProgressSink* progress, RegenStats* stats) {
  if (lock_.kind() != LockKind::kExclusive) {
    return Status::Error(DBIERR_INVALIDPARAM, "index regeneration needs the table open exclusively",
                         lock_.path());
  }
  RegenStats local;
  if (stats == nullptr) stats = &local;
  // Only with drop_missing_indexes and at least one missing index does the table take the full
  // rewrite path with an empty request. Otherwise the existing indexes are regenerated in place.
  if (drop_missing_indexes_ && !indexes_.missing.empty()) {
    // Dropping an index means a new header: the rewrite that writes one
    // (records unchanged) rebuilds every remaining index in the same commit.
    *stats = RegenStats();
    RestructureStats rewrite;
    Status s = RestructureDbfTable(this, RestructureRequest(), progress, &rewrite);
    // The rewrite reloads the table, so indexes_ already describes the remaining index files.
    if (s.ok()) stats->index_files = static_cast<std::uint32_t>(indexes_.files.size());
    return s;
  }
  return RegenDbfIndexes(this, progress, stats);
}

// Requires the exclusive lock, like Restructure, and substitutes local stats when none are given.
Status DbfTable::Pack(ProgressSink* progress, PackStats* stats) {
  if (lock_.kind() != LockKind::kExclusive) {
    return Status::Error(DBIERR_INVALIDPARAM, "pack needs the table open exclusively",
                         lock_.path());
  }
  PackStats local;
  return PackDbfTable(this, progress, stats != nullptr ? stats : &local);
}

}  // namespace kx::storage
