// RegenPxIndexes: see px_index_regen.h.
#include "storage/paradox/index/px_index_regen.h"

#include "storage/base/codes.h"
#include "storage/io/family_commit.h"
#include "storage/io/intent_record.h"
#include "storage/paradox/px_index_rebuild.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

Status Annotated(Status s) {
  const std::string prefix = "regenerate indexes: ";
  // A success, or a message already carrying the prefix, is returned unchanged, so nested calls
  // never add it twice.
  if (s.ok() || s.message().compare(0, prefix.size(), prefix) == 0) return s;
  // Context slots 0 to 3 are carried over to the new status.
  Status a = Status::Error(s.code(), prefix + s.message(), s.context(0), s.context(1));
  a.WithContext(2, s.context(2)).WithContext(3, s.context(3));
  return a;
}

// A rename replaces one name only: an index file linked elsewhere would
// keep its old contents under the other name.
Status CheckNotLinked(Env* env, const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    FileStat st;
    if (env->StatPath(p, &st).ok() && st.nlink > 1) {
      return Status::Error(DBIERR_HARDLINK,
                           "'" + BaseName(p) + "' has other names (hard links); copy it to a "
                           "file of its own first",
                           p);
    }
  }
  return Status::OK();
}

Status Regen(PxTable* table, ProgressSink* progress, RegenStats* stats) {
  Env* env = table->env();
  const std::string path = table->path();
  const PxHeader& h = table->header();
  const std::vector<std::string>& indexes = table->members().indexes;
  const bool keyed = h.file_type == 0 && h.key_fields > 0;
  // An unkeyed table without indexes has nothing to rebuild. A keyed one still gets its primary
  // index even with no index files.
  if (indexes.empty() && !keyed) return Status::OK();
  Status s = CheckNotLinked(env, indexes);
  if (!s.ok()) return s;
  // Each secondary index may need its tree made as well.
  if (2 * indexes.size() + 1 > IntentRecord::kMaxEntries) {
    return Status::Error(DBIERR_INDEXNOTSUPPORTED,
                         "'" + BaseName(path) + "' has " + std::to_string(indexes.size()) +
                             " index files, more than one commit can replace",
                         path);
  }
  PxIndexRebuildInput in;
  in.env = env;
  in.data_path = path;
  in.new_data_path = path;
  in.new_header = &h;
  // The data file's byte 0x2D, or 0 for a short header, becomes the primary index's stamp.
  in.data_change_stamp = h.fixed.size() > 0x2D ? h.fixed[0x2D] : 0;
  in.index_paths = indexes;
  in.progress = progress;
  PxIndexRebuildOutput out;
  s = RebuildPxIndexes(in, &out);
  bool committed = false;
  // A commit happens only when something was staged.
  if (s.ok() && !out.staged.empty()) s = CommitFamily(env, path, out.staged, &committed);
  if (!s.ok()) {
    // Once the commit point is passed, the temps belong to the commit and are not removed.
    if (!committed) (void)RemoveTemps(env, out.temps);
    return s;
  }
  stats->index_files = static_cast<std::uint32_t>(out.staged.size());
  stats->tags = static_cast<std::uint32_t>(out.staged.size());
  stats->keys = h.record_count;
  // Reloading makes the table's header and member list reflect the committed files.
  s = table->Load();
  if (!s.ok()) return s;
  if (progress != nullptr) {  // the closing message, as every regeneration gives
    progress->Message("Rebuilt " + std::to_string(stats->tags) + " index file" +
                      (stats->tags == 1 ? "" : "s") + " of " + BaseName(path) + ": " +
                      std::to_string(stats->keys) + " keys");
  }
  return Status::OK();
}

}  // namespace

Status RegenPxIndexes(PxTable* table, ProgressSink* progress, RegenStats* stats) {
  return Annotated(Regen(table, progress, stats));
}

}  // namespace kx::storage
