// The registry of table families: see table_families.h.
#include "storage/api/table_families.h"

#include "storage/dbase/dbase_family.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"
#include "storage/paradox/paradox_family.h"

namespace kx::storage {

const std::vector<const TableFamily*>& TableFamilies() {
  static const std::vector<const TableFamily*> families{&ParadoxFamily(), &DbaseFamily()};
  return families;
}

const TableFamily* FamilyForExtension(const std::string& ext) {
  for (const TableFamily* f : TableFamilies()) {
    if (f->IsDataExtension(ext)) return f;
  }
  return nullptr;
}

const TableFamily* FamilyForDriverType(const std::string& driver_type) {
  for (const TableFamily* f : TableFamilies()) {
    if (f->HasDriverType(driver_type)) return f;
  }
  return nullptr;
}

const TableFamily& FamilyOfPath(const std::string& path) {
  const std::string base = BaseName(path);
  const auto dot = base.find_last_of('.');
  const TableFamily* f =
      dot == std::string::npos || dot == 0 ? nullptr : FamilyForExtension(base.substr(dot + 1));
  return f != nullptr ? *f : DbaseFamily();
}

}  // namespace kx::storage
