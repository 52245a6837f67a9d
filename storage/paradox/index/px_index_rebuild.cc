// RebuildPxIndexes (storage/paradox/px_index_rebuild.h): every index file of
// a Paradox table rebuilt from one pass over its data file.
//
// The pass reads the data file block by block along its chain. For the
// primary index it keeps one leaf entry per block (the block's first key,
// number and record count) and checks that the keys ascend along the chain:
// the tree is only right for records in key order, which a pack restores.
// Each record also goes to every secondary index's sorter; the sorters
// share one memory budget. Then each file is written to its temp, the
// primary index first, with one progress phase per index: the first phase
// also covers the pass. storage/doc/paradox_indexes.md describes the files.
#include "storage/paradox/px_index_rebuild.h"

#include <memory>

#include "storage/base/codes.h"
#include "storage/base/progress_sink.h"
#include "storage/core/progress_meter.h"
#include "storage/io/file_names.h"
#include "storage/paradox/index/px_index_headers.h"
#include "storage/paradox/index/px_index_members.h"
#include "storage/paradox/index/px_secondary_builder.h"
#include "storage/paradox/index/px_tree_writer.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_key_order.h"

namespace kx::storage {
namespace {

// What all sorters of one rebuild hold together.
constexpr std::size_t kPxIndexSortBudget = 24u << 20;
// Scratch numbers of the sort runs: "T.~pk.DB.<7000 + index>.<run>".
constexpr std::uint32_t kScratchBase = 7000;

// A file that cannot be stat'ed counts as zero bytes.
std::uint64_t SizeOf(Env* env, const std::string& path) {
  FileStat st;
  return env->StatPath(path, &st).ok() ? st.size : 0;
}

// Parallel arrays with one entry per data block. Leaf i's key occupies key_bytes bytes at i *
// key_bytes in `keys`.
struct PrimaryLeaves {
  std::vector<std::uint8_t> keys;
  std::vector<std::uint16_t> blocks;
  std::vector<std::uint32_t> counts;
};

// Collects the primary index during the data pass, then writes it. Call Start, then AddBlock for
// each block in chain order, then Write.
class PrimaryBuild {
 public:
  PrimaryBuild(const PxIndexRebuildInput& in, std::string path)
      : in_(in), path_(std::move(path)), order_(*in.new_header, PxCollationOf(*in.new_header)) {}

  Status Start() {
    // With no existing .PX file there is no previous header, so the new header takes defaults and
    // the block size is chosen afresh.
    if (!SizeOfExists()) return Status::OK();
    Fd fd = kNoFd;
    Status s = in_.env->Open(path_, false, &fd);
    if (!s.ok()) return s;
    ScopedFd closer(in_.env, fd);
    std::uint64_t size = 0;
    // The old header supplies only the block size and the kept bytes. Unreadable, it is reported
    // as a corrupt index rather than as the read error.
    s = ReadPxHeader(in_.env, fd, &previous_, &size);
    if (!s.ok()) {
      return Status::Error(DBIERR_INDEXCORRUPT,
                           "primary index '" + BaseName(path_) + "': " + s.message(), path_);
    }
    have_previous_ = true;
    return Status::OK();
  }

  // Every block of the table, in chain order.
  Status AddBlock(std::uint16_t block, const std::uint8_t* records, std::uint32_t count) {
    const int key = order_.key_bytes();
    const std::uint32_t rs = in_.new_header->record_size;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* rec = records + std::size_t{i} * rs;
      // `last_` persists across calls, so order is also checked across block boundaries. Equal
      // keys pass because only a positive comparison fails.
      if (have_last_ && order_.Compare(last_.data(), rec) > 0) {
        return Status::Error(DBIERR_FILECORRUPT,
                             "the records of '" + BaseName(in_.data_path) +
                                 "' are not in key order (block " + std::to_string(block) +
                                 "); pack the table to put them in order",
                             in_.data_path);
      }
      // The key is taken as the record's leading key_bytes, the same bytes the leaf entries copy
      // below.
      last_.assign(rec, rec + key);
      have_last_ = true;
    }
    // The leaf key is the block's first record's key.
    leaves_.keys.insert(leaves_.keys.end(), records, records + key);
    leaves_.blocks.push_back(block);
    leaves_.counts.push_back(count);
    return Status::OK();
  }

  Status Write(std::vector<PxStagedFile>* temps) {
    const PxHeader& t = *in_.new_header;
    PxTreeHeaderInput hin;
    hin.file_type = 1;
    hin.table = &t;
    hin.previous = have_previous_ ? &previous_ : nullptr;
    // The key fields are the first `key_fields` fields of the table.
    hin.key_fields.assign(t.fields.begin(), t.fields.begin() + t.key_fields);
    hin.block_kib = ChoosePxIndexBlockKib(t.level(), have_previous_ ? previous_.block_kib : 0,
                                          order_.key_bytes() + 6);
    if (hin.block_kib == 0) {
      return Status::Error(DBIERR_INVALIDPARAM,
                           "the key of '" + BaseName(in_.data_path) + "' is too long for an index block");
    }
    hin.stamp = in_.data_change_stamp;
    hin.file_name = BaseName(path_);
    const std::string temp = TempPathFor(path_);
    // The temp is registered before it is created, so the caller removes it even if a later step
    // fails.
    temps->push_back({temp, path_});
    Fd raw = kNoFd;
    Status s = CreatePxTemp(in_.env, temp, path_, &raw);
    if (!s.ok()) return s;
    ScopedFd fd(in_.env, raw);
    // Header size depends on the key fields and name, not on the tree's shape. An empty shape
    // therefore sizes the gap before the first block; the real header fills it after Finish.
    const std::size_t header_size = BuildPxTreeHeader(hin, PxTreeShape{}).size();
    const std::size_t key = static_cast<std::size_t>(order_.key_bytes());
    PxTreeWriter tree(in_.env, fd.get(), static_cast<std::uint32_t>(header_size),
                      std::uint32_t{hin.block_kib} * 1024, key,
                      static_cast<std::uint32_t>(leaves_.blocks.size()));
    s = tree.Start();
    // The loop stops at the first failing leaf, and the status carries that failure to the check
    // below.
    for (std::size_t i = 0; s.ok() && i < leaves_.blocks.size(); ++i) {
      s = tree.AddLeaf(leaves_.keys.data() + i * key, leaves_.blocks[i], leaves_.counts[i]);
    }
    PxTreeShape shape;
    if (s.ok()) s = tree.Finish(&shape);
    if (!s.ok()) return s;
    const std::vector<std::uint8_t> header = BuildPxTreeHeader(hin, shape);
    s = in_.env->WriteAt(fd.get(), 0, header.data(), header.size());
    if (!s.ok()) return s;
    // The data is synced before close so it is on disk before the family commit renames it.
    s = in_.env->Sync(fd.get());
    if (!s.ok()) return s;
    return fd.Close();
  }

  std::string name() const { return "primary index " + BaseName(path_); }

 private:
  bool SizeOfExists() const {
    FileStat st;
    return in_.env->StatPath(path_, &st).ok();
  }

  const PxIndexRebuildInput& in_;
  std::string path_;
  PxKeyOrder order_;
  PxHeader previous_;
  bool have_previous_ = false;
  std::vector<std::uint8_t> last_;
  bool have_last_ = false;
  PrimaryLeaves leaves_;
};

}  // namespace

Status RebuildPxIndexes(const PxIndexRebuildInput& in, PxIndexRebuildOutput* out) {
  const PxHeader& t = *in.new_header;
  PxIndexMembers members;
  Status s = SortPxIndexMembers(in.index_paths, &members);
  if (!s.ok()) return s;
  // The sum covers only index files that exist now; a primary index still to be made adds nothing.
  for (const std::string& path : in.index_paths) out->bytes_before += SizeOf(in.env, path);
  // Only a table of file type 0 with key fields is keyed.
  const bool keyed = t.file_type == 0 && t.key_fields > 0;
  if (!keyed && !members.primary.empty()) {
    return Status::Error(DBIERR_INDEXCORRUPT,
                         "'" + BaseName(members.primary) +
                             "' is a primary index, but the table has no key; delete it",
                         members.primary);
  }
  // A keyed table always has its primary index: one that is missing is made.
  std::unique_ptr<PrimaryBuild> primary;
  if (keyed) {
    primary = std::make_unique<PrimaryBuild>(
        in, members.primary.empty() ? PrimaryIndexPathFor(in.data_path) : members.primary);
    s = primary->Start();
    if (!s.ok()) return s;
  }
  const Collation& collation = PxCollationOf(t);
  const std::uint32_t now = PxUpdateTime(in.env);
  std::vector<std::unique_ptr<PxSecondaryBuilder>> secondaries;
  // The budget is split evenly: three secondaries get 8 MiB each.
  const std::size_t budget =
      members.secondaries.empty() ? 0 : kPxIndexSortBudget / members.secondaries.size();
  for (std::size_t i = 0; i < members.secondaries.size(); ++i) {
    PxSecondaryJob job;
    job.env = in.env;
    job.files = members.secondaries[i];
    job.table_path = in.data_path;
    job.table = &t;
    job.collation = &collation;
    // The scratch number 7000 + i keeps each sorter's run files apart.
    job.scratch_prefix = ScratchPathFor(in.data_path, kScratchBase + static_cast<std::uint32_t>(i));
    job.memory_budget = budget;
    job.px_stamp = in.data_change_stamp;
    job.now_unix = now;
    auto b = std::make_unique<PxSecondaryBuilder>(job);
    s = b->Start();
    if (!s.ok()) return s;
    secondaries.push_back(std::move(b));
  }
  if (!primary && secondaries.empty()) return Status::OK();

  ProgressMeter meter(in.progress);
  const std::uint64_t records = t.record_count;
  const std::string first_phase =
      "Rebuilding " + (primary ? primary->name() : secondaries.front()->name());
  // Without a primary index, the first secondary's phase covers both the pass and its own write,
  // so it counts each record twice.
  meter.Start(first_phase, primary ? records : 2 * records);
  Fd raw = kNoFd;
  s = in.env->Open(in.new_data_path, false, &raw);
  if (!s.ok()) return s;
  ScopedFd data(in.env, raw);
  FileStat st;
  s = in.env->Stat(data.get(), &st);
  if (!s.ok()) return s;
  PxDataReader reader(in.env, data.get(), t, st.size);
  std::uint64_t seen = 0;
  // Each record goes to every secondary with its block and its slot within the block. The primary
  // sees the whole block at once.
  s = reader.ForEachBlock([&](std::uint16_t block, const std::uint8_t* recs, std::uint32_t count) {
    if (primary) {
      Status p = primary->AddBlock(block, recs, count);
      if (!p.ok()) return p;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* rec = recs + std::size_t{i} * t.record_size;
      for (auto& b : secondaries) {
        Status a = b->Add(rec, block, static_cast<std::uint16_t>(i));
        if (!a.ok()) return a;
      }
    }
    seen += count;
    meter.Advance(seen);
    return Status::OK();
  });
  if (!s.ok()) return s;
  (void)data.Close();

  std::vector<PxStagedFile> files;
  auto stage = [&](const Status& written) -> Status {
    // Temps go into out->temps even when writing failed, so the caller can remove partial files.
    // On success each file is checksummed and staged, and `files` is cleared so no temp is staged
    // twice.
    for (const PxStagedFile& f : files) out->temps.push_back(f.temp);
    if (!written.ok()) return written;
    for (const PxStagedFile& f : files) {
      StagedMember m;
      m.temp_path = f.temp;
      m.final_path = f.final_path;
      Status c = FileChecksum(in.env, f.temp, &m.size, &m.crc);
      if (!c.ok()) return c;
      out->bytes_after += m.size;
      out->staged.push_back(std::move(m));
    }
    files.clear();
    return Status::OK();
  };
  if (primary) {
    s = stage(primary->Write(&files));
    if (!s.ok()) return s;
    meter.Finish();
  }
  for (std::size_t i = 0; i < secondaries.size(); ++i) {
    PxSecondaryBuilder& b = *secondaries[i];
    const bool first = !primary && i == 0;
    // The first secondary, when there is no primary, continues the phase already started.
    if (!first) meter.Start("Rebuilding " + b.name(), b.records());
    s = stage(b.Write(&meter, &files));
    if (!s.ok()) return s;
    meter.Finish();
  }
  return Status::OK();
}

}  // namespace kx::storage
