// The index step of a table rewrite: see dbf_index_step.h.
#include "storage/dbase/dbf_index_step.h"

#include "storage/base/codes.h"
#include "storage/dbase/dbf_table.h"
#include "storage/dbase/index_builder.h"
#include "storage/dbase/index_plan.h"
#include "storage/dbase/missing_index_drop.h"
#include "storage/io/intent_record.h"

namespace kx::storage {
namespace {

// Data, memo, a memo removal, then the index files and their removals.
constexpr std::size_t kOwnMembers = 3;

}  // namespace

// Checks run in this order, and the first failure is returned: no index missing (skipped when the
// table drops missing indexes), the files replaceable, room in one intent record, then a plan that
// can be made.
Status CheckIndexesCanFollow(const DbfTable& table, const std::string& what) {
  const TableIndexes& indexes = table.indexes();
  const std::string& path = table.Info().path;
  Status s = table.drop_missing_indexes() ? Status::OK() : CheckNoIndexMissing(indexes, path, what);
  if (s.ok()) s = CheckIndexFilesReplaceable(table.env(), indexes, path);
  if (!s.ok() || indexes.files.empty()) return s;
  // With four index files and missing indexes dropped, 3 + 1 + 2 * 4 = 12 entries are needed: each
  // file takes a replacement and a removal.
  const std::size_t inf = table.drop_missing_indexes() ? 1 : 0;  // the .inf rewritten
  if (kOwnMembers + inf + 2 * indexes.files.size() > IntentRecord::kMaxEntries) {
    return Status::Error(DBIERR_INDEXNOTSUPPORTED,
                         "'" + BaseName(path) + "' has " + std::to_string(indexes.files.size()) +
                             " index files, more than one " + what + " can replace",
                         path);
  }
  // The old header serves as both source and target here. Only the returned status is used, and
  // the plan is discarded.
  IndexPlan plan;  // the same plan a pack makes: definitions readable and evaluable
  return PlanTableIndexes(table.env(), indexes, path, table.header(), table.header(), &plan);
}

Status RebuildFamilyIndexes(const IndexStepInput& input, std::vector<std::string>* temps,
                            std::vector<StagedMember>* staged) {
  const DbfTable& table = *input.old_table;
  const TableIndexes& indexes = table.indexes();
  // Dropping needs both the table's setting and at least one missing index.
  const bool dropping = table.drop_missing_indexes() && !indexes.missing.empty();
  if (indexes.files.empty() && !dropping) return Status::OK();
  Env* env = table.env();
  const std::string& path = table.Info().path;
  const DbfHeader& header = *input.new_header;
  IndexPlan plan;
  Status s = PlanTableIndexes(env, indexes, path, table.header(), header, &plan);
  if (!s.ok()) return s;

  // The data temp must already be staged with the table's own path as its final path. The rewriter
  // stages it before calling this.
  StagedMember* data = nullptr;
  for (StagedMember& m : *staged) {
    if (m.final_path == path) data = &m;
  }
  if (data == nullptr) return Status::Error(DBIERR_INVALIDPARAM, "no data temp staged", path);
  // These are the header bytes the plan needs, with the production-index flags cleared when a
  // missing production index is being dropped. patch is true only if they differ from the header
  // already at the start of the temp.
  std::vector<std::uint8_t> new_bytes = HeaderBytesForPlan(header, plan);
  for (const std::string& m : indexes.missing) {
    if (dropping && IsMissingProductionIndex(table, m)) ClearProductionIndexFlags(header, &new_bytes);
  }
  const bool patch = new_bytes != header.raw;

  FileStat data_st;
  Fd fd;
  // `patch` is passed as the second argument, and the temp is written to only when the header
  // changes.
  if (!(s = env->Open(input.data_temp, patch, &fd)).ok()) return s;
  ScopedFd guard(env, fd);
  // Its mode is handed to the index build as file_mode.
  if (!(s = env->Stat(fd, &data_st)).ok()) return s;
  IndexBuildJob job;
  job.env = env;
  job.table_path = path;
  job.header = &header;
  job.data_fd = fd;
  job.data_size = data->size;
  // Null tells the builder the header bytes are unchanged.
  job.new_header = patch ? &new_bytes : nullptr;
  job.progress = input.progress;
  job.file_mode = data_st.mode;
  IndexBuildResult built;
  s = BuildIndexTemps(job, &plan, temps, &built);
  if (s.ok() && patch) {
    s = env->WriteAt(fd, 0, new_bytes.data(), new_bytes.size());
    if (s.ok()) s = env->Sync(fd);  // a failed sync abandons the temp: never retried
    // The bytes at the start changed, so the staged CRC is replaced by the one the build pass
    // returned.
    if (s.ok()) data->crc = built.data_crc;
  }
  if (s.ok()) s = guard.Close();
  if (s.ok() && patch && plan.tag_count() == 0) {  // no tag pass computed the CRC
    std::uint64_t size = 0;
    // Rereads the whole temp to get its CRC. The size it yields is not used.
    s = FileChecksum(env, input.data_temp, &size, &data->crc);
  }
  // The .inf is restaged without the dropped names, among the built members.
  if (s.ok() && dropping) s = StageInfWithout(table, data_st.mode, temps, &built.staged);
  if (!s.ok()) return s;
  // Replacements go first, then one removal per file the plan removes. A removal has an empty temp
  // path and size and CRC 0.
  staged->insert(staged->end(), built.staged.begin(), built.staged.end());
  for (const std::string& removed : plan.removed) staged->push_back({std::string(), removed, 0, 0});
  return Status::OK();
}

}  // namespace kx::storage
