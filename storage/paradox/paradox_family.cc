// ParadoxFamily: see paradox_family.h.
#include "storage/paradox/paradox_family.h"

#include "storage/base/codes.h"
#include "storage/paradox/px_checker.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

bool IsParadoxMember(const std::string& ext) {
  return ext == "db" || ext == "mb" || ext == "val" || IsPxIndexExtension(ext);
}

Status NotYet(const std::string& path) {
  return Status::Error(DBIERR_NOTSUPPORTED, "Paradox tables are not supported yet", path);
}

class Paradox final : public TableFamily {
 public:
  const char* name() const override { return "Paradox"; }
  const std::vector<std::string>& driver_types() const override { return driver_types_; }
  const MemberKinds& members() const override { return members_; }

  // PxTable is not yet an OpenTable; until it is, the facade refuses .db
  // tables as it always has.
  Status Open(Env*, const std::string& path, ShareMode, const OpenOptions&, bool,
              std::unique_ptr<OpenTable>*) const override {
    return NotYet(path);
  }
  Status Check(Env* env, const std::string& path, const OpenOptions& options,
               CheckReport* report) const override {
    return CheckPxTable(env, path, options, report);
  }
  Status Create(Env*, const std::string& path, const TableLayout&,
                std::unique_ptr<TableWriter>*) const override {
    return NotYet(path);
  }

 private:
  std::vector<std::string> driver_types_{"PARADOX"};
  MemberKinds members_{"db", IsParadoxMember, nullptr, /*legacy_stem_intent=*/false};
};

}  // namespace

const TableFamily& ParadoxFamily() {
  static const Paradox family;
  return family;
}

}  // namespace kx::storage
