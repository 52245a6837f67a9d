// BuildIndexTemps: see index_builder.h.
#include "storage/dbase/index_builder.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "storage/base/codes.h"
#include "storage/dbase/dbf_table.h"
#include "storage/dbase/driver_key_collation.h"
#include "storage/dbase/index/cdx_writer.h"
#include "storage/dbase/index/mdx_writer.h"
#include "storage/dbase/index/ndx_writer.h"
#include "storage/dbase/index/tag_key_sorter.h"
#include "storage/io/crc32.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// Bytes per read. Scan fits as many whole records into this as it can, and always at least one,
// even when a single record is longer.
constexpr std::size_t kReadChunk = 1u << 20;
// The per-tag share of job.memory_budget is clamped between these two bounds. For example, 32 MiB
// over 4 tags gives 8 MiB each, while 32 MiB over 200 tags would give 160 KiB and is raised to 256
// KiB.
constexpr std::size_t kMinTagBudget = 256u << 10;
constexpr std::size_t kMaxTagBudget = 24u << 20;
// Scratch numbers (ScratchPathFor): sort runs per tag, tree levels and
// temps of separately named index files per file.
constexpr std::uint32_t kSortScratch = 1000, kLevelScratch = 2000, kTempScratch = 3000;

// When nonzero, this value replaces the clamped share for every later rebuild in the process.
std::size_t tag_budget_for_testing = 0;

// Whole percents of the current phase, never decreasing.
class PhaseReporter {
 public:
  // The sink may be null, in which case Start and Set report nothing.
  explicit PhaseReporter(ProgressSink* sink) : sink_(sink) {}
  void Start(const std::string& what) {
    // Resetting this lets the new phase report from 0 again after the previous phase reached 100.
    last_ = 0;
    if (sink_ != nullptr) sink_->PhaseStart(what);
  }
  void Set(int percent) {
    // Only rises are sent, and they are capped at 100. last_ keeps the capped value, so Set(30)
    // followed by Set(20) sends only 30, and after 100 nothing more is sent.
    if (sink_ != nullptr && percent > last_) sink_->Percent(last_ = std::min(percent, 100));
  }

 private:
  ProgressSink* sink_;
  int last_ = 0;
};

// One tag's sorter and evaluation scratch.
struct TagFeed {
  // These point into the plan's files and tags, so the plan must outlive the feed.
  PlannedTag* tag = nullptr;
  const PlannedIndexFile* file = nullptr;
  std::unique_ptr<TagKeySorter> sorter;
  // Evaluation scratch is reused for every record of the scan.
  KeyValue key, filter;
};

std::string PhaseName(const TagFeed& feed) {
  return "Rebuilding index " + feed.tag->def.name + " of " + BaseName(feed.file->final_path);
}

// The sorted keys of a tag on their way to a writer, reporting the tag's
// phase: it starts when the writer asks for the first key.
class ReportingSource final : public SortedKeySource {
 public:
  // `from` is the percent the phase has already reached: 50 for the plan's first tag, whose phase
  // also covered the scan. When start_phase is false, the scan's phase keeps running instead of
  // restarting at 0.
  ReportingSource(const TagFeed& feed, PhaseReporter* phase, bool start_phase, int from)
      : feed_(feed), phase_(phase), start_phase_(start_phase), from_(from) {}
  Status Next(const std::uint8_t** key, std::uint32_t* recno, bool* has) override {
    // The phase starts at the writer's first request, so in a file with several tags each phase
    // begins when the writer reaches that tag.
    if (!started_) {
      started_ = true;
      if (start_phase_) phase_->Start(PhaseName(feed_));
    }
    Status s = feed_.sorter->Next(key, recno, has);
    if (!s.ok()) return s;
    // The end of the keys completes the phase at 100, even if the percentages never got there.
    if (!*has) {
      phase_->Set(100);
      return s;
    }
    ++done_;
    ++written_;
    // Progress is reported about once per percent of keys. With total 1000 and from 50: key 1
    // gives 50+50*1/1000=50 and sets next_report_ to 1+10+1=12, and key 500 gives 75.
    if (done_ >= next_report_) {
      // Using at least 1 avoids dividing by zero when the sorter counted no keys. Clamping done to
      // total keeps the result at or below 100.
      const std::uint64_t total = std::max<std::uint64_t>(1, size_hint());
      phase_->Set(from_ + static_cast<int>((100 - from_) * std::min(done_, total) / total));
      next_report_ = done_ + total / 100 + 1;
    }
    return s;
  }
  std::size_t key_length() const override { return feed_.sorter->key_length(); }
  std::uint64_t size_hint() const override { return feed_.sorter->size_hint(); }
  std::uint32_t max_recno() const override { return feed_.sorter->max_recno(); }
  std::uint64_t written() const { return written_; }

 private:
  // This is a reference into the feeds vector, which must not grow while any source is alive.
  const TagFeed& feed_;
  PhaseReporter* phase_;
  bool start_phase_;
  int from_;
  bool started_ = false;
  std::uint64_t done_ = 0, next_report_ = 0, written_ = 0;
};

Status AddKey(TagFeed* feed, const std::uint8_t* rec, std::uint32_t recno,
              const DbfHeader& header) {
  const PlannedTag& tag = *feed->tag;
  if (tag.filter != nullptr) {
    Status s = tag.filter->Evaluate(rec, recno, &feed->filter);
    if (!s.ok()) return s;
    // A record that fails FOR adds nothing and is not an error.
    if (!feed->filter.logical) return Status::OK();
  }
  // A tag with a number_field takes the raw field text without evaluating its key, so
  // AddNumberText can keep the field's exact digits.
  if (tag.number_field >= 0) {
    const DbfField& f = header.fields[tag.number_field];
    return feed->sorter->AddNumberText(
        recno, std::string_view(reinterpret_cast<const char*>(rec + f.offset), f.length));
  }
  Status s = tag.key->Evaluate(rec, recno, &feed->key);
  if (!s.ok()) return s;
  // The sorter rejects a call that does not match its tag's key type with INVALIDPARAM.
  switch (tag.def.key_type) {
    case IndexKeyType::kCharacter:
      return feed->sorter->AddCharacter(recno, feed->key.bytes.data(), feed->key.bytes.size());
    case IndexKeyType::kNumeric: return feed->sorter->AddNumber(recno, feed->key.number);
    case IndexKeyType::kDate: return feed->sorter->AddDate(recno, feed->key.number);
    case IndexKeyType::kLogical: return feed->sorter->AddLogical(recno, feed->key.logical);
    case IndexKeyType::kInteger:
      // Integer keys arrive in the double member and are cast to int32.
      return feed->sorter->AddInteger(recno, static_cast<std::int32_t>(feed->key.number));
  }
  // This is reached only for a key type outside the listed cases, and then nothing is added.
  return Status::OK();
}

// The one pass over the records; the first tag's phase runs to 50%.
Status Scan(const IndexBuildJob& job, std::vector<TagFeed>* feeds, PhaseReporter* phase,
            std::uint32_t* crc) {
  const DbfHeader& h = *job.header;
  const std::size_t reclen = h.record_length;
  std::uint32_t c = 0;
  // The CRC starts over the replacement header instead of the file's own first bytes. The records
  // follow from header_length, so the result is the CRC of the file as it will be.
  if (job.new_header != nullptr) c = Crc32Update(0, job.new_header->data(), job.new_header->size());
  // For example, 4000-byte records give 1048576/4000 = 262 records per read.
  const std::uint32_t per_chunk =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kReadChunk / reclen));
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[std::size_t{per_chunk} * reclen]);
  std::uint64_t pos = h.header_length;
  // Record numbers are 1-based: record i of a chunk that starts after `done` records is number
  // done+i+1.
  for (std::uint32_t done = 0; done < h.record_count;) {
    const std::uint32_t n = std::min(per_chunk, h.record_count - done);
    std::size_t got = 0;
    Status s = job.env->ReadAt(job.data_fd, pos, buf.get(), n * reclen, &got);
    if (!s.ok()) return s;
    // A short read means the file ends inside the records. The message names the first incomplete
    // record: with done=262 and 10.5 records read, that is 262+1+10=273.
    if (got != n * reclen) {
      return Status::Error(DBIERR_FILECORRUPT,
                           "table '" + BaseName(job.table_path) + "' ended inside record " +
                               std::to_string(done + 1 + got / reclen),
                           job.table_path);
    }
    if (job.new_header != nullptr) c = Crc32Update(c, buf.get(), got);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* rec = buf.get() + std::size_t{i} * reclen;
      // Every tag receives each record before the next record is read, so one pass feeds all the
      // sorters.
      for (TagFeed& feed : *feeds) {
        s = AddKey(&feed, rec, done + i + 1, h);
        if (!s.ok()) return s;
      }
    }
    done += n;
    pos += got;
    // The scan fills 0 to 50% of the first phase. record_count is nonzero whenever the loop body
    // runs, so the division is defined.
    phase->Set(static_cast<int>(std::uint64_t{done} * 50 / h.record_count));
  }
  if (job.new_header != nullptr) {  // the bytes after the records (the end mark)
    // The tail is read in buffer-sized pieces up to data_size. An early end of file (got 0) stops
    // the loop, and the CRC then covers only what was read.
    while (pos < job.data_size) {
      std::size_t got = 0;
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(job.data_size - pos, std::size_t{per_chunk} * reclen));
      Status s = job.env->ReadAt(job.data_fd, pos, buf.get(), want, &got);
      if (!s.ok()) return s;
      if (got == 0) break;
      c = Crc32Update(c, buf.get(), got);
      pos += got;
    }
    *crc = c;
  }
  return Status::OK();
}

// The temp of an index member: "<index>.~pk" when the name has the table's
// stem, else a scratch name of the table (file_names.h).
std::string TempFor(const std::string& table_path, const std::string& final_path,
                    std::uint32_t n) {
  // The stem gets a trailing dot. For table "Sales.dbf", "SALES.MDX" lowers to "sales.mdx" and
  // gets the TempPathFor name, while "cust.ndx" and "sales.old.ndx" get the scratch number
  // kTempScratch+n.
  const std::string stem = AsciiLower(TableStem(table_path)) + ".";
  const std::string base = AsciiLower(BaseName(final_path));
  if (base.compare(0, stem.size(), stem) == 0 && base.find('.', stem.size()) == std::string::npos) {
    return TempPathFor(final_path);
  }
  return ScratchPathFor(table_path, kTempScratch + n);
}

Status WriteFile(const IndexBuildJob& job, const PlannedIndexFile& file,
                 std::vector<ReportingSource*>& sources, const std::string& temp,
                 const IndexWriteOptions& options) {
  Env* env = job.env;
  // NDX and stand-alone IDX files hold one tag, so only the first source is used.
  if (file.format == IndexFormat::kNdx) {
    return WriteNdxFile(env, temp, file.tags[0].def, sources[0], options);
  }
  if (file.format == IndexFormat::kMdx) {
    MdxFileOptions mdx;
    mdx.table_name = TableStem(job.table_path);
    mdx.production = file.production;
    mdx.block_bytes = file.mdx_block_bytes;
    std::vector<MdxTagInput> tags;
    // Tags and sources are parallel: sources[i] reads the sorter of the file's i-th tag.
    for (std::size_t i = 0; i < file.tags.size(); ++i) tags.push_back({file.tags[i].def, sources[i]});
    return WriteMdxFile(env, temp, mdx, tags, options);
  }
  if (file.stand_alone_idx) return WriteIdxFile(env, temp, {file.tags[0].def, sources[0]}, options);
  CdxFileOptions cdx;
  // A production CDX is written as the structural one.
  cdx.structural = file.production;
  std::vector<CdxTagInput> tags;
  for (std::size_t i = 0; i < file.tags.size(); ++i) tags.push_back({file.tags[i].def, sources[i]});
  return WriteCdxFile(env, temp, cdx, tags, options);
}

// Mode and owner of the file it replaces; the writer created it with the
// mode already, so only a different owner costs a call (and a sync).
Status MatchOwner(Env* env, const std::string& temp, const FileStat& like) {
  FileStat st;
  Status s = env->StatPath(temp, &st);
  // A failed Stat is returned as is, and a matching owner and group return OK without opening the
  // file.
  if (!s.ok() || (st.uid == like.uid && st.gid == like.gid)) return s;
  Fd fd;
  s = env->Open(temp, true, &fd);
  if (!s.ok()) return s;
  ScopedFd guard(env, fd);
  s = env->CopyOwnerAndMode(fd, like);
  if (s.ok()) s = env->Sync(fd);
  Status c = guard.Close();
  // A copy or sync error takes precedence over a close error.
  return s.ok() ? c : s;
}

}  // namespace

Status JobForTable(DbfTable* table, ProgressSink* progress, IndexBuildJob* job) {
  FileStat data_st;
  // Stat runs first, so *job is left unchanged when it fails.
  Status s = table->env()->Stat(table->lock()->fd(), &data_st);
  if (!s.ok()) return s;
  *job = IndexBuildJob();
  job->env = table->env();
  job->table_path = table->Info().path;
  job->header = &table->header();
  job->data_fd = table->lock()->fd();
  // The size comes from the header's data end, not from the Stat result.
  job->data_size = table->header().data_end();
  job->progress = progress;
  job->file_mode = data_st.mode;
  return Status::OK();
}

void SetIndexSortBudgetForTesting(std::size_t bytes) { tag_budget_for_testing = bytes; }

Status BuildIndexTemps(const IndexBuildJob& job, IndexPlan* plan, std::vector<std::string>* temps,
                       IndexBuildResult* out) {
  *out = IndexBuildResult();
  const std::size_t tag_count = plan->tag_count();
  if (tag_count == 0) return Status::OK();
  // For example, 32 MiB over 3 tags gives about 10.7 MiB each, and over 1 tag gives 32 MiB,
  // clamped to 24 MiB.
  const std::size_t budget =
      tag_budget_for_testing != 0
          ? tag_budget_for_testing
          : std::clamp(job.memory_budget / tag_count, kMinTagBudget, kMaxTagBudget);
  // One collation object serves every non-CDX sorter. It outlives them, because each sorter is
  // reset or destroyed before this function returns.
  DriverKeyCollation table_order(*plan->collation);
  // The vector is sized once, because the ReportingSources hold references into it.
  std::vector<TagFeed> feeds(tag_count);
  std::size_t t = 0;
  for (PlannedIndexFile& file : plan->files) {
    for (PlannedTag& tag : file.tags) {
      TagFeed& feed = feeds[t];
      feed.tag = &tag;
      feed.file = &file;
      TagSortOptions sort;
      sort.env = job.env;
      // t counts tags across all files in plan order, so every tag's sort runs get their own
      // scratch number.
      sort.temp_path_prefix = ScratchPathFor(job.table_path, kSortScratch + std::uint32_t(t));
      sort.memory_budget = budget;
      sort.expected_records = job.header->record_count;
      // CDX sorters get a null collation, which means binary order.
      sort.collation = file.format == IndexFormat::kCdx ? nullptr : &table_order;
      Status s = TagKeySorter::Create(file.format, tag.def, sort, &feed.sorter);
      if (!s.ok()) return s;
      ++t;
    }
  }

  PhaseReporter phase(job.progress);
  // feeds[0] exists because tag_count is nonzero. This phase first covers the scan, then the first
  // tag's writing.
  phase.Start(PhaseName(feeds[0]));
  Status s = Scan(job, &feeds, &phase, &out->data_crc);
  // Finish runs only after a successful scan, and the first failure stops the loop.
  for (std::size_t i = 0; s.ok() && i < feeds.size(); ++i) s = feeds[i].sorter->Finish();
  if (!s.ok()) return s;

  // t is counted again, now as the index in feeds of each file's first tag.
  t = 0;
  for (std::size_t f = 0; f < plan->files.size(); ++f) {
    const PlannedIndexFile& file = plan->files[f];
    std::vector<std::unique_ptr<ReportingSource>> owned;
    std::vector<ReportingSource*> sources;
    for (std::size_t i = 0; i < file.tags.size(); ++i) {
      // Only the plan's very first tag continues the phase already running from 50. Every other
      // tag starts its own phase at 0.
      const bool first = t + i == 0;
      owned.push_back(std::make_unique<ReportingSource>(feeds[t + i], &phase, !first,
                                                        first ? 50 : 0));
      sources.push_back(owned.back().get());
    }
    IndexWriteOptions options;
    options.file_mode = job.file_mode;
    FileStat old_st;
    // When an existing index file is replaced, its mode and later its owner are taken. If its Stat
    // fails, it is treated as new and gets the table's mode.
    const bool replaces = !file.source_path.empty() &&
                          job.env->StatPath(file.source_path, &old_st).ok();
    if (replaces) options.file_mode = old_st.mode;
    options.temp_path_prefix = ScratchPathFor(job.table_path, kLevelScratch + std::uint32_t(f));
    const std::string temp = TempFor(job.table_path, file.final_path, std::uint32_t(f));
    // The temp is recorded before writing, so the caller can remove it even when writing fails
    // part way.
    temps->push_back(temp);
    s = WriteFile(job, file, sources, temp, options);
    if (s.ok() && replaces) s = MatchOwner(job.env, temp, old_st);
    StagedMember member{temp, file.final_path, 0, 0};
    if (s.ok()) s = FileChecksum(job.env, temp, &member.size, &member.crc);
    if (!s.ok()) return s;
    out->staged.push_back(member);
    for (std::size_t i = 0; i < file.tags.size(); ++i) {
      out->keys += owned[i]->written();
      // Freeing the sorters of a written file releases their memory before the next file's writers
      // run.
      feeds[t + i].sorter.reset();  // its memory is free for the next file
    }
    t += file.tags.size();
  }
  return Status::OK();
}

}  // namespace kx::storage
