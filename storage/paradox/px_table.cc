// PxTable: see px_table.h.
#include "storage/paradox/px_table.h"

#include <algorithm>

#include "storage/base/codes.h"
#include "storage/core/lang/collation.h"
#include "storage/core/lang/lang_driver.h"
#include "storage/io/file_names.h"
#include "storage/paradox/paradox_family.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/index/px_index_regen.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_rewriter.h"

namespace kx::storage {
namespace {

// Lower-case hex only; the caller lowers the extension first.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 0 when the stat fails, so a missing member adds nothing to a total.
std::uint64_t SizeOf(Env* env, const std::string& path) {
  FileStat st;
  return env->StatPath(path, &st).ok() ? st.size : 0;
}

}  // namespace

// After lower-casing: "px", or x/y then g and one decimal digit, or x/y then two hex digits. The g
// test comes first since g is not hex: "XG3" passes, "XGA" fails, "X0F" passes as hex.
bool IsPxIndexExtension(const std::string& ext) {
  const std::string e = AsciiLower(ext);
  if (e == "px") return true;
  if (e.size() != 3 || (e[0] != 'x' && e[0] != 'y')) return false;
  if (e[1] == 'g') return e[2] >= '0' && e[2] <= '9';
  return IsHex(e[1]) && IsHex(e[2]);
}

// Matches each entry whose text before its last dot equals the stem, ignoring case; the data file
// itself matches but fits no extension. Of two blob or validity names differing only in case, the
// later in `entries` wins.
PxMembers FindPxMembers(const std::string& data_path, const std::vector<std::string>& entries) {
  PxMembers m;
  const std::string dir = DirName(data_path);
  const std::string stem = AsciiLower(TableStem(data_path));
  for (const std::string& name : entries) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || AsciiLower(name.substr(0, dot)) != stem) continue;
    const std::string ext = AsciiLower(name.substr(dot + 1));
    if (ext == "mb") m.blob = JoinPath(dir, name);
    else if (ext == "val") m.val = JoinPath(dir, name);
    else if (IsPxIndexExtension(ext)) m.indexes.push_back(JoinPath(dir, name));
  }
  // In name order whatever the folder's order: .px, .Xnn, .XGn, .Ynn, .YGn.
  std::sort(m.indexes.begin(), m.indexes.end(),
            [](const std::string& a, const std::string& b) { return AsciiLower(a) < AsciiLower(b); });
  return m;
}

// A header name is mapped to the driver's own spelling when known, else returned as written; the
// sort-order byte and code page are used only when there is no name.
std::string PxLangDriverName(const PxHeader& h) {
  if (!h.sort_order_name.empty()) {
    if (const LangDriver* d = FindLangDriverByName(h.sort_order_name)) return std::string(d->name);
    return h.sort_order_name;
  }
  if (const LangDriver* d = FindLangDriverByParadoxSortId(h.sort_order, h.code_page)) {
    return std::string(d->name);
  }
  return {};
}

// A null env means Env::Default(). `*out` is set only after the lock and Load both succeed, so it
// is untouched on any error.
Status PxTable::Open(Env* env, const std::string& path, ShareMode mode, std::unique_ptr<PxTable>* out) {
  if (env == nullptr) env = Env::Default();
  auto t = std::unique_ptr<PxTable>(new PxTable());
  t->env_ = env;
  t->mode_ = mode;
  Status s = t->lock_.Acquire(env, path,
                              mode == ShareMode::kExclusive ? LockKind::kExclusive : LockKind::kShared,
                              ParadoxFamily().members());
  if (!s.ok()) return s;
  s = t->Load();
  if (!s.ok()) return s;
  *out = std::move(t);
  return Status::OK();
}

// Only file types 0 and 2 count as tables. The encryption check precedes the member scan, so
// nothing more is read of an encrypted table.
Status PxTable::Load() {
  Status s = ReadPxHeader(env_, lock_.fd(), &header_, &file_size_);
  if (!s.ok()) return s.WithContext(1, path());
  if (header_.file_type != 0 && header_.file_type != 2) {
    return Status::Error(DBIERR_NOTSUPPORTED,
                         "'" + BaseName(path()) + "' is a Paradox index file, not a table", path());
  }
  if (header_.encrypted()) {
    return Status::Error(DBIERR_ENCRYPTED,
                         "'" + BaseName(path()) +
                             "' is password-protected; remove the password in Paradox first",
                         path());
  }
  members_ = FindPxMembers(path(), lock_.dir_entries());
  info_ = Describe();
  return Status::OK();
}

// On failure `stats` keeps its old contents; on success it is reset, then filled from the
// restructure statistics.
Status PxTable::Pack(ProgressSink* progress, PackStats* stats) {
  RestructureRequest request;
  request.pack = true;
  RestructureStats r;
  Status s = RestructurePxTable(this, request, progress, &r);
  if (!s.ok() || stats == nullptr) return s;
  *stats = PackStats();
  stats->records_before = r.records_before;
  stats->records_after = r.records_after;
  stats->bytes_before = r.bytes_before;
  stats->bytes_after = r.bytes_after;
  stats->memo_bytes_reclaimed = r.memo_bytes_reclaimed;
  return Status::OK();
}

Status PxTable::Restructure(const RestructureRequest& request, ProgressSink* progress,
                            RestructureStats* stats) {
  RestructureStats local;
  return RestructurePxTable(this, request, progress, stats != nullptr ? stats : &local);
}

// Refuses a shared handle before touching `stats`; a null `stats` is replaced by a local one so
// RegenPxIndexes always has a target.
Status PxTable::RegenIndexes(ProgressSink* progress, RegenStats* stats) {
  if (mode_ != ShareMode::kExclusive) {
    return Status::Error(DBIERR_INVALIDPARAM, "the table must be open exclusively", path());
  }
  RegenStats local;
  if (stats == nullptr) stats = &local;
  *stats = RegenStats();
  return RegenPxIndexes(this, progress, stats);
}

TableInfo PxTable::Describe() const {
  TableInfo info;
  info.path = path();
  info.family = ParadoxFamily().name();
  info.driver_type = "PARADOX";
  info.level = header_.level();
  info.block_size = header_.block_size();
  info.block_size_of = BlockSizeOf::kTable;
  info.lang_driver = PxLangDriverName(header_);
  info.record_count = header_.record_count;
  info.reclaim.counted = true;  // none: a deleted record is removed
  info.record_length = header_.record_size;
  for (const PxField& f : header_.fields) {
    const PxFieldType* t = FindPxFieldType(f.type);
    FieldInfo fi;
    fi.name = f.name;
    fi.type = t != nullptr ? t->letter : '?';
    // BCD shows length 17 and its stored size as the decimals.
    fi.length = f.type == px_type::kBcd ? 17 : f.size;
    fi.decimals = f.type == px_type::kBcd ? f.size : 0;
    info.fields.push_back(fi);
  }
  const LangDriver* driver = FindLangDriverByName(info.lang_driver);
  ParadoxFacts& px = info.paradox;
  px.sort_order = driver != nullptr ? std::string(SortOrderName(driver->sort_order)) : "unknown";
  px.sort_order_id = header_.sort_order;
  px.blocks = header_.file_blocks;
  // Clamped so the unused-block count below cannot go negative.
  px.blocks_used = std::min(header_.blocks_used, header_.file_blocks);
  const std::uint64_t slots = std::uint64_t{px.blocks_used} * header_.capacity();
  // Unused whole blocks plus empty slots in used blocks. Example: 10 blocks of 2048, 8 used,
  // capacity 50, 390 records of 40 bytes: 2*2048 + (400-390)*40 = 4496.
  info.reclaim.free_bytes =
      std::uint64_t{px.blocks - px.blocks_used} * header_.block_size() +
      (slots > header_.record_count ? slots - header_.record_count : 0) * header_.record_size;
  // Bounded by the field count as well as key_fields.
  for (std::uint16_t k = 0; k < header_.key_fields && k < header_.fields.size(); ++k)
    px.key_fields.push_back(header_.fields[k].name);
  info.memo_file = members_.blob;
  info.index_files = members_.indexes;
  info.bytes = file_size_;
  // Data file size from the header read, plus each index file and the blob file; the validity file
  // is not counted.
  for (const std::string& m : info.index_files) info.bytes += SizeOf(env_, m);
  if (!members_.blob.empty()) info.bytes += SizeOf(env_, members_.blob);
  return info;
}

}  // namespace kx::storage
