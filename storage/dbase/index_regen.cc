// RegenDbfIndexes: see index_regen.h.
#include "storage/dbase/index_regen.h"

#include "storage/dbase/dbf_table.h"
#include "storage/dbase/index_builder.h"
#include "storage/dbase/index_plan.h"
#include "storage/base/codes.h"
#include "storage/io/family_commit.h"
#include "storage/io/intent_record.h"

namespace kx::storage {
namespace {

// Every error leaving Regen gets this prefix and keeps its code.
Status Annotated(const Status& s) { return s.WithPrefix("regenerate indexes: "); }

// Checks come first, then the plan, then one build pass, then the commit, and the reload comes
// last. Nothing is written until BuildIndexTemps.
Status Regen(DbfTable* table, ProgressSink* progress, RegenStats* stats) {
  Env* env = table->env();
  const std::string path = table->Info().path;
  const TableIndexes& indexes = table->indexes();
  Status s = CheckNoIndexMissing(indexes, path, "index regeneration");
  if (s.ok()) s = CheckIndexFilesReplaceable(env, indexes, path);
  // A table with no index files returns success with zeroed stats.
  if (!s.ok() || indexes.files.empty()) return s;
  // One commit's intent record holds at most kMaxEntries files. Refusing more keeps the
  // replacement a single all-or-nothing commit.
  if (indexes.files.size() > IntentRecord::kMaxEntries) {
    return Status::Error(DBIERR_INDEXNOTSUPPORTED,
                         "'" + BaseName(path) + "' has " + std::to_string(indexes.files.size()) +
                             " index files, more than one commit can replace",
                         path);
  }
  IndexPlan plan;
  // Passing the table's own header as both source and target keeps every file's format and name,
  // so removed stays empty. When every file is tagless the plan is empty, and the call returns
  // success without writing anything.
  s = PlanTableIndexes(env, indexes, path, table->header(), table->header(), &plan);
  if (!s.ok() || plan.files.empty()) return s;

  IndexBuildJob job;
  if (!(s = JobForTable(table, progress, &job)).ok()) return s;
  std::vector<std::string> temps;
  IndexBuildResult built;
  s = BuildIndexTemps(job, &plan, &temps, &built);
  bool committed = false;
  // committed tells whether the commit point was passed. Temps are removed only when it was not,
  // which leaves every file as it was.
  if (s.ok()) s = CommitFamily(env, path, built.staged, &committed);
  if (!s.ok()) {
    if (!committed) (void)RemoveTemps(env, temps);
    return s;
  }
  // The stats are filled in before the reload, so they are set even when Load fails.
  stats->index_files = static_cast<std::uint32_t>(plan.files.size());
  stats->tags = static_cast<std::uint32_t>(plan.tag_count());
  stats->keys = built.keys;
  s = table->Load(table->known_deleted());
  if (!s.ok()) return s;
  if (progress != nullptr) {
    progress->Message("Rebuilt " + std::to_string(stats->tags) + " index tag" +
                      (stats->tags == 1 ? "" : "s") + " of " + BaseName(path) + ": " +
                      std::to_string(stats->keys) + " keys");
  }
  return Status::OK();
}

}  // namespace

Status RegenDbfIndexes(DbfTable* table, ProgressSink* progress, RegenStats* stats) {
  *stats = RegenStats();
  return Annotated(Regen(table, progress, stats));
}

}  // namespace kx::storage
