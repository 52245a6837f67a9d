// Creating Paradox tables: see px_creator.h.
#include "storage/paradox/px_creator.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "storage/base/codes.h"
#include "storage/core/lang/lang_driver.h"
#include "storage/io/file_names.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_data_writer.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_key_order.h"

namespace kx::storage {
namespace {

constexpr std::size_t kMaxFieldName = 25;

// The field name is passed as the error's detail, so a caller can point to the field.
Status BadField(const PxFieldSpec& f, std::uint16_t code, const std::string& why) {
  return Status::Error(code, "field '" + f.name + "': " + why, std::string(), f.name);
}

// Converts one spec field into a PxField whose size depends on its type. The type must exist and
// be allowed at the table's level.
Status PlanField(const PxFieldSpec& f, int level, PxField* out) {
  if (f.name.empty() || f.name.size() > kMaxFieldName) {
    return BadField(f, DBIERR_INVALIDPARAM, "a field name has 1 to 25 characters");
  }
  const PxFieldType* t = FindPxFieldTypeByLetter(f.type);
  if (t == nullptr) return BadField(f, DBIERR_INVALIDPARAM, std::string("unknown type '") + f.type + "'");
  if (t->first_level > level) {
    return BadField(f, DBIERR_NOTSUPPORTED,
                    std::string(t->name) + " fields need level " + std::to_string(t->first_level));
  }
  out->name = f.name;
  out->type = t->code;
  switch (t->code) {
    // The size is taken from the spec here and range-checked after the switch.
    case px_type::kAlpha: case px_type::kBytes: out->size = static_cast<std::uint8_t>(f.size); break;
    // For BCD the spec's size is the number of decimals, which may be 0 to 32.
    case px_type::kBcd: out->size = static_cast<std::uint8_t>(f.size); break;
    case px_type::kDate: case px_type::kLong: case px_type::kTime: case px_type::kAutoInc:
      out->size = 4; break;
    case px_type::kShort: out->size = 2; break;
    case px_type::kMoney: case px_type::kNumber: case px_type::kTimestamp: out->size = 8; break;
    case px_type::kLogical: out->size = 1; break;
    // A blob's stored size is its leader plus the 10-byte descriptor; a 20-byte leader gives 30.
    // Memos need a leader of at least 1.
    default:  // blobs: leader + descriptor
      if (f.size < (t->code == px_type::kMemo ? 1 : 0) || f.size > 240) {
        return BadField(f, DBIERR_INVALIDPARAM, "a blob leader has 0 to 240 bytes (memos at least 1)");
      }
      out->size = static_cast<std::uint8_t>(f.size + 10);
  }
  if ((t->code == px_type::kAlpha || t->code == px_type::kBytes) && (f.size < 1 || f.size > 255)) {
    return BadField(f, DBIERR_INVALIDPARAM, "size must be 1 to 255");
  }
  if (t->code == px_type::kBcd && (f.size < 0 || f.size > 32)) {
    return BadField(f, DBIERR_INVALIDPARAM, "a BCD field has 0 to 32 decimals");
  }
  return Status::OK();
}

}  // namespace

Status PlanPxTable(const PxTableSpec& spec, const std::string& table_name, PxHeader* out) {
  if (!IsParadoxLevel(spec.level)) {
    return Status::Error(DBIERR_INVALIDPARAM, "a Paradox table's level is 3, 4, 5 or 7");
  }
  // The block size must be a whole number of KiB and one that the level allows.
  if (spec.block_size % 1024 != 0 || !BlockSizeAllowed(spec.level, static_cast<int>(spec.block_size / 1024))) {
    return Status::Error(DBIERR_INVALIDVALUE, "level " + std::to_string(spec.level) + " tables take blocks of " +
                                                  AllowedBlockSizes(spec.level) + " bytes");
  }
  if (spec.fields.empty() || spec.fields.size() > 255) {
    return Status::Error(DBIERR_INVALIDPARAM, "a table has 1 to 255 fields");
  }
  if (spec.key_fields < 0 || spec.key_fields > static_cast<int>(spec.fields.size())) {
    return Status::Error(DBIERR_INVALIDPARAM, "more key fields than fields");
  }
  if (spec.fill_percent < 1 || spec.fill_percent > 100) {
    return Status::Error(DBIERR_INVALIDPARAM, "block fill is 1 to 100 percent");
  }
  const LangDriver* driver = FindLangDriverByName(spec.lang_driver);
  if (driver == nullptr || driver->paradox_sort_id == kNoParadoxSortId) {
    return Status::Error(DBIERR_INVALIDLANGDRV,
                         "'" + spec.lang_driver + "' is not a language driver Paradox tables can record",
                         spec.lang_driver);
  }
  PxHeader h;
  h.version = VersionForLevel(spec.level);
  // Keyed tables get file type 0 and unkeyed tables get type 2.
  h.file_type = spec.key_fields > 0 ? 0 : 2;
  h.key_fields = static_cast<std::uint16_t>(spec.key_fields);
  h.block_kib = static_cast<std::uint8_t>(spec.block_size / 1024);
  h.sort_order = static_cast<std::uint8_t>(driver->paradox_sort_id);
  // Tables of level 4 and above also record the language driver's name and code page.
  if (spec.level >= 4) {
    h.sort_order_name = std::string(driver->name);
    h.code_page = driver->code_page;
  }
  h.table_name = table_name;
  std::set<std::string> names;
  for (const PxFieldSpec& f : spec.fields) {
    PxField pf;
    Status s = PlanField(f, spec.level, &pf);
    if (!s.ok()) return s;
    // Names must be unique ignoring ASCII case, so "Name" and "NAME" clash.
    if (!names.insert(AsciiLower(f.name)).second) return BadField(f, DBIERR_INVALIDPARAM, "name used twice");
    h.fields.push_back(pf);
  }
  // The key is always the first key_fields fields.
  for (int i = 0; i < spec.key_fields; ++i) {
    if (IsBlobType(h.fields[i].type)) {
      return BadField(spec.fields[i], DBIERR_INVALIDPARAM, "a blob cannot be part of the key");
    }
  }
  // LayoutPxFields assigns the field offsets and returns the record size.
  h.record_size = static_cast<std::uint16_t>(LayoutPxFields(&h.fields));
  // A block has to hold at least one record plus 6 bytes.
  if (h.record_size + 6u > spec.block_size) {
    return Status::Error(DBIERR_RECTOOBIG, "a record of " + std::to_string(h.record_size) +
                                               " bytes does not fit a block of " +
                                               std::to_string(spec.block_size));
  }
  int key = 0;
  for (int i = 0; i < spec.key_fields; ++i) key += h.fields[i].bytes;
  // Each primary index entry takes the key plus 6 bytes, and a block needs two of them plus 6
  // bytes; a 100-byte key gives 2 * 106 + 6 = 218.
  if (spec.key_fields > 0 && 2 * (key + 6) + 6 > static_cast<int>(spec.block_size)) {
    return Status::Error(DBIERR_RECTOOBIG, "a block of " + std::to_string(spec.block_size) +
                                               " bytes cannot hold two primary index entries");
  }
  // The 0x78 fixed bytes start as zero, except for the two set below.
  h.fixed.assign(0x78, 0);
  h.fixed[0x2D] = 2;  // change counter and family stamp as fresh tables carry them
  h.fixed[0x2E] = 1;
  // Computed last, because it depends on the fields and names already stored in h.
  h.header_size = PxDataHeaderSize(h);
  *out = std::move(h);
  return Status::OK();
}

// Holds the open files and writers. The destructor's cleanup depends on data_path, blob_path and
// finished.
struct PxTableBuilder::Impl {
  Env* env = nullptr;
  std::string data_path, blob_path;
  ScopedFd data_fd, blob_fd;
  std::unique_ptr<PxDataWriter> data;
  std::unique_ptr<MbWriter> blobs;
  std::unique_ptr<PxKeyOrder> order;
  std::vector<std::uint8_t> previous;
  std::uint32_t records = 0;
  bool finished = false;
};

PxTableBuilder::~PxTableBuilder() {
  // Both descriptors are closed before the files are unlinked.
  if (impl_ != nullptr && !impl_->finished) {  // abandoned: leave nothing behind
    impl_->data_fd.Reset();
    impl_->blob_fd.Reset();
    (void)impl_->env->Unlink(impl_->data_path);
    if (!impl_->blob_path.empty()) (void)impl_->env->Unlink(impl_->blob_path);
  }
}

Status PxTableBuilder::Create(Env* env, const std::string& path, const PxTableSpec& spec,
                              std::unique_ptr<PxTableBuilder>* out) {
  // A null env selects Env::Default().
  if (env == nullptr) env = Env::Default();
  auto b = std::unique_ptr<PxTableBuilder>(new PxTableBuilder());
  // The plan is checked before any file is created, so a bad spec leaves nothing on disk. The
  // table name stored is the path's base name.
  Status s = PlanPxTable(spec, BaseName(path), &b->header_);
  if (!s.ok()) return s;
  b->impl_ = std::make_unique<Impl>();
  Impl& im = *b->impl_;
  im.env = env;
  Fd fd;
  s = env->Create(path, 0644, &fd);
  if (!s.ok()) return s;
  im.data_path = path;
  im.data_fd = ScopedFd(env, fd);
  im.data = std::make_unique<PxDataWriter>(env, fd, b->header_);
  // Each block is filled to fill_percent of its capacity, but always with at least one record;
  // capacity 40 at 75% gives 30, and capacity 1 at 50% gives 0, which is raised to 1.
  im.data->SetBlockLimit(std::max<std::uint32_t>(1, b->header_.capacity() * spec.fill_percent / 100));
  bool blob = false;
  for (const PxField& f : b->header_.fields) blob |= IsBlobType(f.type);
  if (blob) {
    const std::string stem = TableStem(path);
    const std::string ext = BaseName(path).substr(stem.size());
    // The blob file's extension follows the case of the data file's, so ".DB" gives ".MB" and
    // ".db" gives ".mb".
    const bool upper = ext.size() > 1 && ext[1] == 'D';
    im.blob_path = JoinPath(DirName(path), stem + (upper ? ".MB" : ".mb"));
    s = env->Create(im.blob_path, 0644, &fd);
    // blob_path is cleared so that the destructor does not unlink a file this call did not create.
    // The data file is still removed.
    if (!s.ok()) {
      im.blob_path.clear();
      return s;
    }
    im.blob_fd = ScopedFd(env, fd);
    im.blobs = std::make_unique<MbWriter>(env, fd);
  }
  im.order = std::make_unique<PxKeyOrder>(b->header_, PxCollationOf(b->header_));
  // record_ is the zeroed record that the field setters fill before Append.
  b->record_.assign(b->header_.record_size, 0);
  *out = std::move(b);
  return Status::OK();
}

Status PxTableBuilder::SetBlob(int i, const std::uint8_t* data, std::uint32_t length) {
  const PxField& f = header_.fields[i];
  std::uint8_t* p = field(i);
  // The last 10 bytes of the field are the descriptor, and the bytes before them are the leader.
  const std::uint32_t leader = f.size - 10u;
  std::memset(p, 0, f.size);
  if (length == 0) return Status::OK();
  const bool whole = f.type == px_type::kMemo || f.type == px_type::kFmtMemo || f.type == px_type::kBinary;
  // A memo, formatted memo or binary blob that fits the leader is stored in the record with
  // pointer 0 and modification number 0. No .mb block is written for it, which matches what the
  // checker skips.
  if (whole && length <= leader) {
    std::memcpy(p, data, length);
    PutBlobRef(p + leader, BlobRef{0, length, 0});
    return Status::OK();
  }
  BlobRef ref;
  Status s = impl_->blobs->Add(data, length, &ref);
  if (!s.ok()) return s;
  const bool picture = f.type == px_type::kGraphic || f.type == px_type::kOle;
  // For graphic and OLE blobs longer than 8 bytes, the leader copy starts 8 bytes into the data.
  const std::uint32_t skip = picture && length > 8 ? 8 : 0;
  std::memcpy(p, data + skip, std::min(leader, length - skip));
  PutBlobRef(p + leader, ref);
  return Status::OK();
}

Status PxTableBuilder::Append() {
  Impl& im = *impl_;
  ++im.records;
  // Keys must strictly increase, so a record whose key equals the previous one is rejected.
  // records is counted first, so the message gives the record's 1-based position.
  if (header_.keyed() && !im.previous.empty() && im.order->Compare(im.previous.data(), record_.data()) >= 0) {
    return Status::Error(DBIERR_INVALIDPARAM,
                         "record " + std::to_string(im.records) + " does not follow the one before in key order",
                         "record " + std::to_string(im.records));
  }
  Status s = im.data->Append(record_.data());
  if (!s.ok()) return s;
  // The previous record is kept only for keyed tables, since only they are ordered.
  if (header_.keyed()) im.previous = record_;
  // record_ is zeroed after each append, so fields that are not set in the next record stay empty.
  std::fill(record_.begin(), record_.end(), 0);
  return Status::OK();
}

Status PxTableBuilder::Finish() {
  Impl& im = *impl_;
  im.data->SetAutoIncrement(header_.auto_inc);
  // Each file is finished, synced and closed in turn, and then the directory is synced. finished
  // is set only if every step succeeds; otherwise the destructor removes both files.
  Status s = im.data->Finish(PxUpdateTime(im.env));
  if (s.ok()) s = im.env->Sync(im.data_fd.get());
  if (s.ok()) s = im.data_fd.Close();
  if (s.ok() && im.blobs != nullptr) {
    std::uint64_t size;
    std::uint32_t crc;
    s = im.blobs->Finish(&size, &crc);
    if (s.ok()) s = im.env->Sync(im.blob_fd.get());
    if (s.ok()) s = im.blob_fd.Close();
  }
  if (s.ok()) s = im.env->SyncDir(DirName(im.data_path));
  if (!s.ok()) return s;
  im.finished = true;
  // The header is taken back from the data writer after it has finished.
  header_ = im.data->header();
  return Status::OK();
}

}  // namespace kx::storage
