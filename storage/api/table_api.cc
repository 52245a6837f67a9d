// The storage facade: finds the table's family (table_families.h) and
// forwards to it.
#include "storage/api/table_api.h"

#include "storage/api/table_families.h"
#include "storage/api/table_writer.h"
#include "storage/io/env.h"

namespace kx::storage {

Status Open(Env* env, const std::string& path, ShareMode mode, const OpenOptions& options,
            std::unique_ptr<OpenTable>* out) {
  // A null env means the process-wide default Env.
  if (env == nullptr) env = Env::Default();
  // When the dBASE family refuses a file that is really a Paradox file, NameForeignFile replaces
  // the refusal with an error saying what the file is.
  return NameForeignFile(env, path, FamilyOfPath(path).Open(env, path, mode, options, out));
}

Status Open(Env* env, const std::string& path, ShareMode mode, std::unique_ptr<OpenTable>* out) {
  // Same as above with default OpenOptions; the other short overloads below do the same.
  return Open(env, path, mode, OpenOptions(), out);
}

Status Describe(Env* env, const std::string& path, const OpenOptions& options, TableInfo* out) {
  std::unique_ptr<OpenTable> t;
  // Shared, so other readers are not shut out; the table closes when t goes out of scope at
  // return.
  Status s = Open(env, path, ShareMode::kShared, options, &t);
  std::uint32_t deleted = 0;
  // Counting deleted records is what fills that count in the description Info returns; the local
  // value itself is not used.
  if (s.ok()) s = t->CountDeleted(&deleted);
  if (!s.ok()) return s;
  *out = t->Info();
  return Status::OK();
}

Status Describe(Env* env, const std::string& path, TableInfo* out) {
  return Describe(env, path, OpenOptions(), out);
}

// Opens `path` exclusively for a rewrite.
static Status OpenForRewrite(Env* env, const std::string& path, const OpenOptions& options,
                             std::unique_ptr<OpenTable>* out) {
  return Open(env, path, ShareMode::kExclusive, options, out);
}

Status Pack(Env* env, const std::string& path, const OpenOptions& options,
            ProgressSink* progress, PackStats* stats) {
  std::unique_ptr<OpenTable> t;
  // The exclusive open comes first, so a table that others hold fails here with busy before any
  // rewrite starts; the lock lasts until t is destroyed after Pack returns.
  Status s = OpenForRewrite(env, path, options, &t);
  if (!s.ok()) return s;
  return t->Pack(progress, stats);
}

Status Pack(Env* env, const std::string& path, ProgressSink* progress, PackStats* stats) {
  return Pack(env, path, OpenOptions(), progress, stats);
}

Status Restructure(Env* env, const std::string& path, const OpenOptions& options,
                   const RestructureRequest& request, ProgressSink* progress,
                   RestructureStats* stats) {
  std::unique_ptr<OpenTable> t;
  // Same exclusive open as Pack, held for the whole restructure.
  Status s = OpenForRewrite(env, path, options, &t);
  if (!s.ok()) return s;
  return t->Restructure(request, progress, stats);
}

Status Restructure(Env* env, const std::string& path, const RestructureRequest& request,
                   ProgressSink* progress, RestructureStats* stats) {
  return Restructure(env, path, OpenOptions(), request, progress, stats);
}

Status RegenIndexes(Env* env, const std::string& path, const OpenOptions& options,
                    ProgressSink* progress, RegenStats* stats) {
  std::unique_ptr<OpenTable> t;
  // Exclusive for the index rebuild as well, though only index files are replaced.
  Status s = OpenForRewrite(env, path, options, &t);
  if (!s.ok()) return s;
  return t->RegenIndexes(progress, stats);
}

Status CreateTable(Env* env, const std::string& path, const TableLayout& layout,
                   std::unique_ptr<TableWriter>* out) {
  if (env == nullptr) env = Env::Default();
  // No NameForeignFile here: the file is being created, so there is no existing header to misread.
  return FamilyOfPath(path).Create(env, path, layout, out);
}

}  // namespace kx::storage
