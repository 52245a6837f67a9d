// TableFamily: see table_family.h.
#include "storage/core/table_family.h"

#include "storage/base/codes.h"
#include "storage/io/file_names.h"

namespace kx::storage {
bool TableFamily::HasDriverType(const std::string& driver_type) const {
  // Only the query is upper-cased, so driver_types() must already hold upper case for "foxpro" to
  // match "FOXPRO".
  const std::string upper = AsciiUpper(driver_type);
  for (const std::string& t : driver_types()) {
    if (t == upper) return true;
  }
  return false;
}

Status TableFamily::Check(Env*, const std::string& path, const OpenOptions&,
                          CheckReport*) const {
  // This is the default for a family without a checker of its own. The path goes into the error's
  // context.
  return Status::Error(DBIERR_NOTSUPPORTED,
                       std::string("checking ") + name() + " tables is not supported yet", path);
}

bool TableFamily::IsDataExtension(const std::string& ext) const {
  // The stored data_extension is not lowered, so it must be kept in lower case.
  return AsciiLower(ext) == members().data_extension;
}

}  // namespace kx::storage
