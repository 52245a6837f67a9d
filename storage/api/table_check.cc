#include "storage/api/table_check.h"

#include "storage/api/table_families.h"
#include "storage/io/env.h"

namespace kx::storage {

Status CheckTable(Env* env, const std::string& path, const OpenOptions& options,
                  CheckReport* report) {
  if (env == nullptr) env = Env::Default();
  *report = CheckReport();
  return FamilyOfPath(path).Check(env, path, options, report);
}

}  // namespace kx::storage
