// The registry of table families: see table_families.h.
#include "storage/api/table_families.h"

#include "storage/base/codes.h"

#include "storage/dbase/dbase_family.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"
#include "storage/paradox/paradox_family.h"
#include "storage/paradox/px_format.h"

namespace kx::storage {

const std::vector<const TableFamily*>& TableFamilies() {
  // The order matters: FamilyForExtension and FamilyForDriverType return the first match, and
  // ResolveTableName tries a bare name as Paradox (.db) before dBASE (.dbf).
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
  // Only the base name's last dot counts, and a leading dot is not an extension. Example:
  // "a.b/x.DB" gives "DB" (Paradox); ".dbf" and "README" give no extension.
  const TableFamily* f =
      dot == std::string::npos || dot == 0 ? nullptr : FamilyForExtension(base.substr(dot + 1));
  // Unclaimed or missing extensions fall back to dBASE.
  return f != nullptr ? *f : DbaseFamily();
}

Status NameForeignFile(Env* env, const std::string& path, Status failed) {
  // Only these two refusals can mean the file belongs to another family; every other error passes
  // through unchanged.
  if (failed.code() != DBIERR_HEADERCORRUPT && failed.code() != DBIERR_NOTSUPPORTED) return failed;
  // Only files taken as dBASE are checked, so a file named .db is never reread here.
  if (&FamilyOfPath(path) != &DbaseFamily()) return failed;
  std::string prefix;
  // A failed read of up to 128 bytes keeps the original error rather than reporting the read
  // failure.
  if (!ReadSmallFile(env, path, 128, &prefix).ok()) return failed;
  const char* kind = ParadoxFileKind(
      {reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()});
  if (kind == nullptr) return failed;
  const std::string base = BaseName(path);
  // With no dot, find_last_of gives npos and the stem is the whole base name.
  const std::string stem = base.substr(0, base.find_last_of('.'));
  const std::string what = std::string(kind) == "Paradox table"
                               ? "is a Paradox table, not a dBASE table: give it the name '" +
                                     stem + ".db' to work on it"
                               : "is a " + std::string(kind) +
                                     ", not a table: give the table itself, '" + stem + ".db'";
  // The path is carried as the error's context. Example: a Paradox table named "sales.dbf" yields
  // "'sales.dbf' is a Paradox table ... 'sales.db'".
  return Status::Error(DBIERR_INVALIDTBLTYPE, "'" + base + "' " + what, path);
}

}  // namespace kx::storage
