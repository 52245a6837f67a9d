// CheckPxTable: see px_checker.h.
#include "storage/paradox/px_checker.h"

#include "storage/base/codes.h"
#include "storage/io/file_names.h"
#include "storage/paradox/index/px_index_check.h"
#include "storage/paradox/mb_file.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

constexpr int kBlobDescriptor = 10;  // the last bytes of a blob field

// Only these codes count as damage to the files themselves. They become entries in the report,
// while any other failure ends the check with that status.
bool IsDamage(std::uint16_t code) {
  return code == DBIERR_HEADERCORRUPT || code == DBIERR_FILECORRUPT ||
         code == DBIERR_MEMOCORRUPT || code == DBIERR_INDEXCORRUPT;
}

}  // namespace

// The report is reset first, so nothing from an earlier check remains in it.
Status CheckPxTable(Env* env, const std::string& path, const OpenOptions&, CheckReport* report) {
  *report = CheckReport();
  std::unique_ptr<PxTable> table;
  Status s = PxTable::Open(env, path, ShareMode::kShared, &table);
  if (!s.ok()) {
    // If the table cannot be opened because it is damaged, that is the report's only problem, and
    // nothing further is checked.
    if (!IsDamage(s.code())) return s;
    report->problems.push_back({s.code(), path, "", s.message()});
    return Status::OK();
  }
  const PxHeader& h = table->header();
  ScopedFd blob_fd;
  std::unique_ptr<MbReader> blobs;
  const std::string& blob_path = table->members().blob;
  if (!blob_path.empty()) {
    Fd fd;
    FileStat st;
    // A failed open or stat of the blob file makes the whole check fail. A bad header block only
    // adds a problem and drops the reader, so every record that names a blob is then reported as
    // pointing into an unreadable file.
    if ((s = env->Open(blob_path, false, &fd)).ok()) {
      blob_fd = ScopedFd(env, fd);
      if ((s = env->Stat(fd, &st)).ok()) {
        blobs = std::make_unique<MbReader>(env, fd, st.size);
        s = blobs->CheckHeader();
        if (!s.ok()) {
          report->problems.push_back({DBIERR_MEMOCORRUPT, blob_path, "", s.message()});
          blobs.reset();
          s = Status::OK();
        }
      }
    }
    if (!s.ok()) return s;
  }

  std::uint32_t blob_problems = 0, recno = 0;
  PxDataReader reader(env, table->lock()->fd(), h, table->file_size());
  PxChainStats stats;
  std::vector<std::uint8_t> contents;
  s = reader.ForEach(
      [&](std::span<const std::uint8_t> rec, std::uint16_t block) {
        ++recno;
        for (const PxField& f : h.fields) {
          // Only blob fields large enough to hold the 10-byte descriptor are examined.
          if (!IsBlobType(f.type) || f.bytes < kBlobDescriptor) continue;
          const BlobRef ref = ParseBlobRef(rec.data() + f.offset + f.bytes - kBlobDescriptor);
          // A blob whose length fits the leader lives wholly in the record and has no block to
          // check; for example, a 20-byte leader with length 15 is skipped.
          if (ref.length == 0 || ref.length <= std::uint32_t(f.bytes - kBlobDescriptor)) continue;
          ++report->memos;
          const std::string place = "record " + std::to_string(recno) + " (data block " +
                                    std::to_string(block) + "), field " + f.name;
          if (!blobs) {
            report->Add(&blob_problems, {DBIERR_MEMOCORRUPT, blob_path.empty() ? path : blob_path,
                                         place, blob_path.empty() ? "names a blob, but the table has no .mb file"
                                                                  : "names a blob in an unreadable .mb file"});
            continue;
          }
          // The blob is read only to prove that it can be read. contents is reused for every blob
          // and its bytes are discarded.
          Status b = blobs->Read(ref, &contents);
          if (!b.ok())
            report->Add(&blob_problems, {DBIERR_MEMOCORRUPT, blob_path,
                                         place + ", blob at " + std::to_string(ref.offset()), b.message()});
        }
        return Status::OK();
      },
      &stats);
  report->records = recno;
  // The chain walk can stop partway through. recno then tells how many records were read before
  // the damage.
  if (!s.ok()) {
    if (!IsDamage(s.code())) return s;
    report->problems.push_back({s.code(), path, "after record " + std::to_string(recno), s.message()});
    return Status::OK();
  }
  // The count comes from the records the chain walk actually found.
  if (stats.records != h.record_count) {
    report->problems.push_back({DBIERR_FILECORRUPT, path, "",
                                "the header counts " + std::to_string(h.record_count) +
                                    " records, the block chain holds " + std::to_string(stats.records)});
  }
  PxIndexCheckInput indexes;
  indexes.env = env;
  indexes.table = &h;
  indexes.data_path = path;
  indexes.data_fd = table->lock()->fd();
  indexes.data_size = table->file_size();
  indexes.index_paths = table->members().indexes;
  indexes.scratch_prefix = CheckScratchPrefix();
  // The index check runs last, and its status becomes the result of the whole check.
  return CheckPxIndexes(indexes, report);
}

}  // namespace kx::storage
