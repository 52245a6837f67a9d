// TableFamily: see table_family.h.
#include "storage/core/table_family.h"

#include "storage/io/file_names.h"

namespace kx::storage {
bool TableFamily::HasDriverType(const std::string& driver_type) const {
  const std::string upper = AsciiUpper(driver_type);
  for (const std::string& t : driver_types()) {
    if (t == upper) return true;
  }
  return false;
}

bool TableFamily::IsDataExtension(const std::string& ext) const {
  return AsciiLower(ext) == members().data_extension;
}

}  // namespace kx::storage
