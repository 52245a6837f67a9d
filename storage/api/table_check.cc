#include "storage/api/table_check.h"

#include "storage/api/table_families.h"
#include "storage/base/codes.h"
#include "storage/io/env.h"

namespace kx::storage {

Status CheckTable(Env* env, const std::string& path, const OpenOptions& options,
                  CheckReport* report) {
  if (env == nullptr) env = Env::Default();
  *report = CheckReport();
  Status s = NameForeignFile(env, path, FamilyOfPath(path).Check(env, path, options, report));
  // A header the family cannot read is a finding of the check; when the
  // file is another family's, that is the answer instead.
  for (const CheckProblem& p : report->problems) {
    if (!s.ok() || p.code != DBIERR_HEADERCORRUPT || p.file != path) continue;
    Status foreign = NameForeignFile(env, path, Status::Error(p.code, p.what));
    if (foreign.code() == DBIERR_INVALIDTBLTYPE) {
      *report = CheckReport();
      return foreign;
    }
  }
  return s;
}

}  // namespace kx::storage
