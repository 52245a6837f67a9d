// RewritePxTable: see px_rewriter.h; the protocol is
// storage/doc/pack_protocol.md, the format storage/doc/paradox_format.md.
#include "storage/paradox/px_rewriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"
#include "storage/core/index/external_sorter.h"
#include "storage/core/progress_meter.h"
#include "storage/core/rewrite_commit.h"
#include "storage/io/family_commit.h"
#include "storage/io/file_names.h"
#include "storage/paradox/index/px_sort_key.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_data_writer.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_index_rebuild.h"
#include "storage/paradox/px_key_order.h"
#include "storage/paradox/px_record_converter.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

// Step kinds passed to RestructureStep: one while records are processed, one (kStepNewTable) as
// the new table is written.
constexpr std::uint32_t kStepProcessing = 0;
// Sorting records into key order: the memory it may hold, and the scratch
// number of its runs ("T.~pk.6000.<run>").
constexpr std::size_t kSortBudget = 24u << 20;
constexpr std::uint32_t kSortScratch = 6000;
constexpr std::uint32_t kStepNewTable = 11;

// Creates `path` with like_path's mode, then copies its owner and mode. If the copy fails, the new
// file is closed and unlinked so no stray temp remains.
Status CreateLike(Env* env, const std::string& path, const std::string& like_path, Fd* fd) {
  FileStat like;
  Status s = env->StatPath(like_path, &like);
  if (s.ok()) s = env->Create(path, like.mode, fd);
  if (!s.ok()) return s;
  s = env->CopyOwnerAndMode(*fd, like);
  if (!s.ok()) {
    (void)env->Close(*fd);
    (void)env->Unlink(path);
  }
  return s;
}

// Stops at the first member that cannot be stat'ed or has more than one link. This runs before any
// temp is written, so a refusal leaves the table untouched.
Status CheckNoHardLinks(Env* env, const std::vector<std::string>& paths) {
  for (const std::string& m : paths) {
    FileStat st;
    Status s = env->StatPath(m, &st);
    if (!s.ok()) return s;
    if (st.nlink > 1) {
      return Status::Error(DBIERR_HARDLINK,
                           "'" + BaseName(m) + "' has other hard links; rewriting it would break them", m);
    }
  }
  return Status::OK();
}

// Holds one rewrite's state. Run checks links, then StageAndCommit calls WriteTemps. WriteTemps
// fills temps_ (files removed on failure) and staged_ (files committed together), and sets
// written_, the new data header the index rebuild reads.
class Rewriter {
 public:
  Rewriter(PxTable* t, const PxRewritePlan& plan, ProgressSink* progress, PxRewriteStats* stats)
      : t_(t), plan_(plan), env_(t->env()), progress_(progress), meter_(progress), stats_(stats) {}

  Status Run();

 private:
  Status WriteTemps();
  Status WriteData(bool sort, bool* out_of_order);
  Status StageVal();
  // Step messages go out only for restructures; a summary starting with "pack" suppresses them.
  void Step(std::uint32_t kind, const std::string& name) {
    if (progress_ != nullptr && !plan_.summary.starts_with("pack")) progress_->RestructureStep(kind, name);
  }
  // Returns the existing blob file, or the name one would have beside the data file (its stem plus
  // .mb).
  std::string BlobPath() const {
    if (!t_->members().blob.empty()) return t_->members().blob;
    return JoinPath(DirName(t_->path()), TableStem(t_->path()) + ".mb");
  }
  bool HasBlobFields() const {
    for (const PxField& f : plan_.target.fields) {
      if (IsBlobType(f.type)) return true;
    }
    return false;
  }

  PxTable* t_;
  const PxRewritePlan& plan_;
  Env* env_;
  ProgressSink* progress_;
  ProgressMeter meter_;
  PxRewriteStats* stats_;
  std::vector<std::string> temps_;
  std::vector<StagedMember> staged_;
  std::string data_temp_, blob_temp_;
  PxHeader written_;
};

// Writes the data (and blob) temps. With `sort` false the records stream
// in chain order and a keyed table whose chain is out of key order sets
// *out_of_order (the caller starts again sorting); with `sort` true they
// go through the external sorter, keyed by their sort key and their place
// in the chain (so equal keys keep their order), within kSortBudget.
Status Rewriter::WriteData(bool sort, bool* out_of_order) {
  *out_of_order = false;
  const PxHeader& h = t_->header();
  Fd data_fd;
  Status s = CreateLike(env_, data_temp_, t_->path(), &data_fd);
  if (!s.ok()) return s;
  temps_.push_back(data_temp_);
  // The guard closes the data temp on every early return below.
  ScopedFd data_guard(env_, data_fd);

  ScopedFd blob_in_guard, blob_out_guard;
  std::unique_ptr<MbReader> blob_in;
  std::unique_ptr<MbWriter> blob_out;
  // The old blob file is opened read-only and its header checked before any record is read. Its
  // size goes into the stats.
  if (!t_->members().blob.empty()) {
    Fd fd;
    s = env_->Open(t_->members().blob, false, &fd);
    if (!s.ok()) return s;
    blob_in_guard = ScopedFd(env_, fd);
    FileStat st;
    s = env_->Stat(fd, &st);
    if (!s.ok()) return s;
    stats_->blob_bytes_before = st.size;
    blob_in = std::make_unique<MbReader>(env_, fd, st.size);
    s = blob_in->CheckHeader();
    if (!s.ok()) return s.WithContext(1, t_->members().blob);
  }
  // A new blob file is made only when there are blob fields and an old one exists. Without an old
  // file, a blob needing a block fails in the converter for lack of a reader, so the null sink is
  // never reached.
  if (HasBlobFields() && !t_->members().blob.empty()) {
    Fd fd;
    s = CreateLike(env_, blob_temp_, t_->members().blob, &fd);
    if (!s.ok()) return s;
    temps_.push_back(blob_temp_);
    blob_out_guard = ScopedFd(env_, fd);
    blob_out = std::make_unique<MbWriter>(env_, fd);
  }

  PxDataWriter writer(env_, data_fd, plan_.target);
  PxRecordConverter converter(h, plan_.text, blob_in.get(), t_->members().blob);
  // Detects a chain out of key order in the unsorted pass, using the target's key order.
  PxKeyOrder order(plan_.target, *plan_.key_order);
  // The record size comes from the old header. Fields keep their layout, so old and new records
  // are the same size.
  const std::size_t rs = h.record_size;
  std::vector<std::uint8_t> record(rs), previous(rs);
  std::unique_ptr<PxSortKey> sort_key;
  std::unique_ptr<ExternalSorter> sorter;
  std::vector<std::uint8_t> entry;  // sort key, chain place (BE), record
  // A sort entry is the sort key, then the 4-byte chain place big-endian, then the record. The
  // sorter orders by the prefix, so equal keys fall back to chain order. For example, a 12-byte
  // key and a 100-byte record give 116-byte entries with a 16-byte prefix.
  if (sort) {
    std::vector<PxSortField> key_fields;
    std::vector<PxField> fields = plan_.target.fields;
    LayoutPxFields(&fields);
    for (std::size_t i = 0; i < plan_.target.key_fields; ++i) {
      key_fields.push_back({fields[i].offset, fields[i].bytes, fields[i].type == px_type::kAlpha, false});
    }
    sort_key = std::make_unique<PxSortKey>(std::move(key_fields), *plan_.key_order);
    ExternalSortOptions options;
    options.env = env_;
    options.temp_path_prefix = ScratchPathFor(t_->path(), kSortScratch);
    options.memory_budget = kSortBudget;
    options.expected_records = h.record_count;
    const std::size_t prefix = sort_key->length() + 4;
    sorter = std::make_unique<ExternalSorter>(options, prefix + rs, prefix);
    entry.resize(prefix + rs);
  }
  std::uint32_t recno = 0;
  bool have_previous = false;
  // The meter says "Packing" only for a plain pack, and "Restructuring" for any property change.
  meter_.Start((plan_.pack && plan_.summary == "pack" ? "Packing " : "Restructuring ") +
                   BaseName(t_->path()),
               h.record_count);
  Step(kStepProcessing, "");
  // The old data file is read through the table lock's descriptor, in chain order.
  PxDataReader reader(env_, t_->lock()->fd(), h, t_->file_size());
  PxChainStats chain;
  s = reader.ForEach(
      [&](std::span<const std::uint8_t> in, std::uint16_t) -> Status {
        ++recno;
        meter_.Advance(recno);
        Status cs = converter.Convert(recno, in.data(), record.data(), blob_out.get());
        if (!cs.ok()) return cs;
        if (sort) {
          sort_key->Build(record.data(), entry.data());
          PutBe32(entry.data() + sort_key->length(), recno);
          std::memcpy(entry.data() + sort_key->length() + 4, record.data(), rs);
          return sorter->Add(entry.data());
        }
        // The first record that sorts before its predecessor ends ForEach with an error.
        // *out_of_order marks it as a reason to retry sorted rather than a real failure.
        if (h.keyed() && have_previous && order.Compare(previous.data(), record.data()) > 0) {
          *out_of_order = true;
          return Status::Error(DBIERR_FILECORRUPT, "records out of key order");
        }
        // The swap keeps the last appended record in `previous` for the next comparison, and
        // leaves `record` free to be overwritten.
        previous.swap(record);
        have_previous = true;
        return writer.Append(previous.data());
      },
      &chain);
  // Out of order is checked before the status, so the caller sees OK and starts again with
  // sorting.
  if (*out_of_order) return Status::OK();
  if (!s.ok()) return s.WithContext(0, t_->path());
  if (sort) {
    s = sorter->Finish();
    // Skips the key and the chain place, so only the record bytes are appended.
    const std::size_t skip = sort_key->length() + 4;
    for (bool has = true; s.ok();) {
      const std::uint8_t* next = nullptr;
      s = sorter->Next(&next, &has);
      // Stops on an error or when the sorter has no more entries.
      if (!s.ok() || !has) break;
      s = writer.Append(next + skip);
    }
    if (!s.ok()) return s;
  }
  // Finishing writes the header with its counts and the day's update time. The sync must succeed
  // before the temp is staged.
  s = writer.Finish(PxUpdateTime(env_));
  if (s.ok()) s = env_->Sync(data_fd);
  if (!s.ok()) return s;  // a failed sync abandons the temp: never retried
  s = data_guard.Close();
  if (!s.ok()) return s;
  // written_ is the header the writer finalized. The index rebuild reads its counts and stamp.
  written_ = writer.header();
  // The data temp is staged under the table's own name, with its size and checksum.
  staged_.push_back({data_temp_, t_->path(), writer.size(), writer.crc()});
  stats_->records = recno;
  stats_->blocks_before = h.file_blocks;
  stats_->blocks_after = written_.file_blocks;
  stats_->data_bytes_before = t_->file_size();
  stats_->data_bytes_after = writer.size();
  stats_->blobs_written = converter.blobs_written();
  stats_->blobs_in_record = converter.blobs_in_record();
  // The blob temp is finished, synced and closed after the data temp, then staged under the old
  // blob file's name.
  if (blob_out != nullptr) {
    std::uint64_t size;
    std::uint32_t crc;
    s = blob_out->Finish(&size, &crc);
    if (s.ok()) s = env_->Sync(blob_out_guard.get());
    if (!s.ok()) return s;
    s = blob_out_guard.Close();
    if (!s.ok()) return s;
    staged_.push_back({blob_temp_, t_->members().blob, size, crc});
    stats_->blob_bytes_after = size;
  }
  return Status::OK();
}

// The validity checks follow the table: unchanged unless the level changes,
// when their version byte (the second) takes the new one.
Status Rewriter::StageVal() {
  // Nothing is written unless the level changes and a .val exists.
  if (!plan_.val_version_changes) return Status::OK();
  const std::string& val = t_->members().val;
  constexpr std::size_t kLimit = 1u << 24;
  std::string bytes;
  Status s = ReadSmallFile(env_, val, kLimit, &bytes);
  if (!s.ok()) return s;
  // A file under 2 bytes has no version byte. The upper bound also caps what ReadSmallFile
  // returned.
  if (bytes.size() < 2 || bytes.size() > kLimit) {
    return Status::Error(DBIERR_FILECORRUPT, "validity checks file is not one", val);
  }
  // The second byte takes the target's version byte; the other bytes are copied unchanged.
  bytes[1] = static_cast<char>(plan_.target.version);
  const std::string temp = TempPathFor(val);
  Fd out;
  s = CreateLike(env_, temp, val, &out);
  if (!s.ok()) return s;
  temps_.push_back(temp);
  ScopedFd out_guard(env_, out);
  s = env_->WriteAt(out, 0, bytes.data(), bytes.size());
  if (s.ok()) s = env_->Sync(out);
  if (s.ok()) s = out_guard.Close();
  if (!s.ok()) return s;
  std::uint64_t size;
  std::uint32_t crc;
  // The size and checksum are read back from the closed temp for its staged entry.
  s = FileChecksum(env_, temp, &size, &crc);
  if (!s.ok()) return s;
  staged_.push_back({temp, val, size, crc});
  return Status::OK();
}

Status Rewriter::WriteTemps() {
  // Temp names are fixed before writing, so the sorted retry reuses the same names.
  Step(kStepNewTable, "Table");
  data_temp_ = TempPathFor(t_->path());
  blob_temp_ = TempPathFor(BlobPath());
  bool out_of_order = false;
  // The first pass sorts only when the plan requires it. An unsorted pass that finds the chain out
  // of key order has its temps removed and is redone sorted.
  Status s = WriteData(plan_.resort, &out_of_order);
  if (s.ok() && out_of_order) {
    s = RemoveTemps(env_, temps_);
    temps_.clear();
    if (s.ok()) s = WriteData(true, &out_of_order);
  }
  if (!s.ok()) return s;
  s = StageVal();
  if (!s.ok()) return s;
  PxIndexRebuildInput in;
  in.env = env_;
  in.data_path = t_->path();
  in.new_data_path = data_temp_;
  in.new_header = &written_;
  // Passes byte 0x2D of the written data header, or 0 when the fixed part is too short to hold it.
  in.data_change_stamp = written_.fixed.size() > 0x2D ? written_.fixed[0x2D] : 0;
  in.index_paths = t_->members().indexes;
  in.progress = progress_;
  PxIndexRebuildOutput out;
  s = RebuildPxIndexes(in, &out);
  // Index temps are recorded before the status check, so they are removed on failure as well.
  temps_.insert(temps_.end(), out.temps.begin(), out.temps.end());
  if (!s.ok()) return s;
  staged_.insert(staged_.end(), out.staged.begin(), out.staged.end());
  stats_->index_bytes_before = out.bytes_before;
  stats_->index_bytes_after = out.bytes_after;
  return Status::OK();
}

Status Rewriter::Run() {
  // The data file, the blob file if any and every index file are checked before anything is
  // written.
  std::vector<std::string> members = {t_->path()};
  if (!t_->members().blob.empty()) members.push_back(t_->members().blob);
  for (const std::string& m : t_->members().indexes) members.push_back(m);
  Status s = CheckNoHardLinks(env_, members);
  if (!s.ok()) return s;
  // StageAndCommit runs WriteTemps and commits staged_ as one change. The table is then reloaded
  // so its header and members describe the new files.
  s = StageAndCommit(env_, t_->lock(), [this] { return WriteTemps(); }, data_temp_, temps_, staged_);
  if (s.ok()) s = t_->Load();
  if (!s.ok()) return s;
  meter_.Finish();
  const std::string name = BaseName(t_->path());
  const std::uint64_t before = stats_->data_bytes_before + stats_->blob_bytes_before + stats_->index_bytes_before;
  const std::uint64_t after = stats_->data_bytes_after + stats_->blob_bytes_after + stats_->index_bytes_after;
  // Both reclaimed counts are clamped at 0 when the table grew, for example after a larger block
  // size.
  const std::string reclaimed =
      std::to_string(stats_->blocks_before > stats_->blocks_after ? stats_->blocks_before - stats_->blocks_after : 0) +
      " blocks and " + std::to_string(before > after ? before - after : 0) + " bytes reclaimed";
  if (plan_.summary == "pack") {
    meter_.Message("Packed " + name + ": " + std::to_string(stats_->records) + " records in " +
                   std::to_string(stats_->blocks_after) + " blocks, " + reclaimed);
  } else {
    meter_.Message("Restructured " + name + " (" + plan_.summary + "): " + std::to_string(stats_->records) +
                   " records in " + std::to_string(stats_->blocks_after) + " blocks, " + reclaimed);
  }
  return Status::OK();
}

// Puts "pack: " or "restructure: " before the message.
Status Annotated(const Status& s, const char* verb) { return s.WithPrefix(std::string(verb) + ": "); }

}  // namespace

Status RewritePxTable(PxTable* table, const PxRewritePlan& plan, ProgressSink* progress,
                      PxRewriteStats* stats) {
  *stats = PxRewriteStats();
  // The table must be open exclusively, because its files are replaced while it stays open.
  if (table->mode() != ShareMode::kExclusive) {
    return Status::Error(DBIERR_INVALIDPARAM, "the table must be open exclusively", table->path());
  }
  Rewriter rewriter(table, plan, progress, stats);
  return Annotated(rewriter.Run(), plan.summary == "pack" ? "pack" : "restructure");
}

Status RestructurePxTable(PxTable* table, const RestructureRequest& request, ProgressSink* progress,
                          RestructureStats* stats) {
  PxRewritePlan plan;
  Status s = PlanPxRewrite(*table, request, &plan);
  // A plan failure is labelled by whether a property was requested; an empty property means a
  // pack.
  if (!s.ok()) return Annotated(s, request.property.empty() ? "pack" : "restructure");
  PxRewriteStats px;
  s = RewritePxTable(table, plan, progress, &px);
  if (!s.ok()) return s;
  *stats = RestructureStats();
  // Both counts are set to the number of records written.
  stats->records_before = stats->records_after = px.records;
  stats->bytes_before = px.data_bytes_before + px.blob_bytes_before;
  stats->bytes_after = px.data_bytes_after + px.blob_bytes_after;
  // Counts only shrinkage of the blob file; it is 0 when the blob file grew.
  stats->memo_bytes_reclaimed =
      px.blob_bytes_before > px.blob_bytes_after ? px.blob_bytes_before - px.blob_bytes_after : 0;
  stats->memos_copied = px.blobs_written;
  stats->level_before = plan.level_before;
  stats->level_after = plan.level_after;
  stats->lang_before = plan.lang_before;
  stats->lang_after = plan.lang_after;
  stats->block_size_before = plan.block_size_before;
  stats->block_size_after = plan.block_size_after;
  return Status::OK();
}

}  // namespace kx::storage
