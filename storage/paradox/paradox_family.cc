// ParadoxFamily: see paradox_family.h.
#include "storage/paradox/paradox_family.h"

#include "storage/base/codes.h"
#include "storage/paradox/px_checker.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

// A file belongs to the table if its extension is db, mb or val, or if IsPxIndexExtension accepts
// it.
bool IsParadoxMember(const std::string& ext) {
  return ext == "db" || ext == "mb" || ext == "val" || IsPxIndexExtension(ext);
}

class Paradox final : public TableFamily {
 public:
  const char* name() const override { return "Paradox"; }
  const std::vector<std::string>& driver_types() const override { return driver_types_; }
  const MemberKinds& members() const override { return members_; }

  // A Paradox table finds its index files itself (by its stem); there is
  // no way to attach others to it.
  Status Open(Env* env, const std::string& path, ShareMode mode, const OpenOptions& options,
              std::unique_ptr<OpenTable>* out) const override {
    // Any attached index file is refused, and the first one is named in the error, instead of
    // being silently ignored.
    if (!options.index_files.empty()) {
      return Status::Error(DBIERR_INVALIDPARAM,
                           "a Paradox table uses the index files beside it; '" +
                               options.index_files.front() + "' cannot be attached to it",
                           path, options.index_files.front());
    }
    std::unique_ptr<PxTable> t;
    // PxTable::Open's status is passed through unchanged; the output is set only on success.
    Status s = PxTable::Open(env, path, mode, &t);
    if (!s.ok()) return s;
    *out = std::move(t);
    return Status::OK();
  }
  Status Check(Env* env, const std::string& path, const OpenOptions& options,
               CheckReport* report) const override {
    return CheckPxTable(env, path, options, report);
  }
  // Always fails with DBIERR_NOTSUPPORTED, whatever the layout; the message names the tool that
  // builds Paradox tables instead.
  Status Create(Env*, const std::string& path, const TableLayout&,
                std::unique_ptr<TableWriter>*) const override {
    return Status::Error(DBIERR_NOTSUPPORTED,
                         "Paradox tables are made with tools/gentable OUT.db --paradox "
                         "(storage/paradox/px_creator.h), not from a dBASE-style layout",
                         path);
  }

 private:
  std::vector<std::string> driver_types_{"PARADOX"};
  // Membership is decided by IsParadoxMember, with "db" as the table's own extension.
  MemberKinds members_{"db", IsParadoxMember, nullptr, /*legacy_stem_intent=*/false};
};

}  // namespace

// A function-local static, so the family is constructed once on first use and every call returns
// the same object.
const TableFamily& ParadoxFamily() {
  static const Paradox family;
  return family;
}

}  // namespace kx::storage
