// DbaseFamily: see dbase_family.h.
#include "storage/dbase/dbase_family.h"

#include "storage/dbase/dbf_checker.h"
#include "storage/dbase/dbf_table.h"
#include "storage/dbase/table_writer.h"

namespace kx::storage {
namespace {

bool IsDbaseMember(const std::string& ext) {
  // The comparison is exact, so the extension must come lower case and without its dot; "DBF" is
  // no member.
  static const char* const kMembers[] = {"dbf", "dbt", "fpt", "mdx", "ndx", "cdx", "idx", "inf"};
  for (const char* m : kMembers) {
    if (ext == m) return true;
  }
  return false;
}

// An .ndx or .idx that an .inf lists may carry any name.
bool MayHaveOwnName(const std::string& ext) { return ext == "ndx" || ext == "idx"; }

// Holds only constant tables, so the one shared instance needs no per-table state.
class Dbase final : public TableFamily {
 public:
  const char* name() const override { return "dBASE"; }
  const std::vector<std::string>& driver_types() const override { return driver_types_; }
  const MemberKinds& members() const override { return members_; }

  // On success ownership passes out as the OpenTable base. On failure *out is left untouched.
  Status Open(Env* env, const std::string& path, ShareMode mode, const OpenOptions& options,
              std::unique_ptr<OpenTable>* out) const override {
    std::unique_ptr<DbfTable> t;
    Status s = DbfTable::Open(env, path, mode, &t, options);
    if (!s.ok()) return s;
    *out = std::move(t);
    return Status::OK();
  }

  Status Check(Env* env, const std::string& path, const OpenOptions& options,
               CheckReport* report) const override {
    return CheckDbfTable(env, path, options, report);
  }
  Status Create(Env* env, const std::string& path, const TableLayout& layout,
                std::unique_ptr<TableWriter>* out) const override {
    return CreateDbfTable(env, path, layout, out);
  }

 private:
  // DBASE comes first, as driver_types() promises the family's own type first.
  std::vector<std::string> driver_types_{"DBASE", "FOXPRO"};
  // Releases before a second family named the intent after the stem alone.
  MemberKinds members_{"dbf", IsDbaseMember, MayHaveOwnName, /*legacy_stem_intent=*/true};
};

}  // namespace

const TableFamily& DbaseFamily() {
  // A function-local static is built once, even under concurrent first calls as C++11 requires,
  // and every caller gets the same object.
  static const Dbase family;
  return family;
}

}  // namespace kx::storage
