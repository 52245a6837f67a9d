// Table names: see table_names.h.
#include "storage/api/table_names.h"

#include <vector>

#include "storage/api/table_families.h"
#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// The entry of `entries` named `name`, exactly or else ignoring case; ""
// when there is none.
std::string FindEntry(const std::vector<std::string>& entries, const std::string& name) {
  // An exact match returns at once even after a folded one was seen; otherwise the first
  // case-insensitive match is kept. Example: entries {"A.DBF", "a.dbf"}, name "a.dbf" gives
  // "a.dbf"; name "A.dbf" gives "A.DBF".
  const std::string lower = AsciiLower(name);
  std::string folded;
  for (const std::string& e : entries) {
    if (e == name) return e;
    if (folded.empty() && AsciiLower(e) == lower) folded = e;
  }
  return folded;
}

std::string ExtensionOf(const std::string& base) {
  const auto dot = base.find_last_of('.');
  // Same rule as FamilyOfPath: no dot, or only a leading dot, means no extension.
  return dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
}

Status WrongType(const std::string& path, const std::string& driver_type,
                 const TableFamily& file_family) {
  return Status::Error(DBIERR_INVALIDTBLTYPE,
                       "'" + BaseName(path) + "' is a " + file_family.name() +
                           " table, not of driver type " + driver_type,
                       path, driver_type);
}

}  // namespace

bool IsListableDirectory(Env* env, const std::string& dir) {
  if (env == nullptr) env = Env::Default();
  std::vector<std::string> entries;
  // True only when listing succeeds; the entries are discarded.
  return env->ListDir(dir, &entries).ok();
}

Status ResolveTableName(Env* env, const std::string& dir, const std::string& name,
                        const std::string& driver_type, std::string* path) {
  if (env == nullptr) env = Env::Default();
  if (name.empty()) return Status::Error(DBIERR_INVALIDPARAM, "no table name given");
  const TableFamily* chosen = nullptr;
  // The driver type is validated before any listing, so an unknown type is reported even when the
  // folder or file is missing.
  if (!driver_type.empty()) {
    chosen = FamilyForDriverType(driver_type);
    if (chosen == nullptr) {
      return Status::Error(DBIERR_INVALIDTBLTYPE, "unknown driver type '" + driver_type + "'",
                           name, driver_type);
    }
  }
  // A name containing '/' brings its own folder and overrides `dir`.
  const bool is_path = name.find('/') != std::string::npos;
  const std::string folder = is_path ? DirName(name) : dir;
  const std::string base = is_path ? BaseName(name) : name;
  std::vector<std::string> entries;
  Status s = env->ListDir(folder, &entries);
  if (!s.ok()) return s;

  std::vector<std::string> candidates;
  // An explicit extension is used as given, even one no family claims; a chosen driver adds
  // exactly one candidate; otherwise one per family in registry order. So "orders", with both
  // orders.db and orders.dbf present, resolves to orders.db.
  if (!ExtensionOf(base).empty()) {
    candidates.push_back(base);
  } else if (chosen != nullptr) {
    candidates.push_back(base + "." + chosen->members().data_extension);
  } else {
    for (const TableFamily* f : TableFamilies()) {
      candidates.push_back(base + "." + f->members().data_extension);
    }
  }
  for (const std::string& c : candidates) {
    const std::string found = FindEntry(entries, c);
    if (found.empty()) continue;
    *path = JoinPath(folder, found);
    // Only an explicit extension can reach this point with another family. Example: "x.db" with
    // driver type "DBASE" gives WrongType.
    if (chosen != nullptr && &FamilyOfPath(*path) != chosen) {
      return WrongType(*path, driver_type, FamilyOfPath(*path));
    }
    return Status::OK();
  }
  // With one candidate the error names that file; with several it names the bare base without an
  // extension.
  const std::string tried = candidates.size() == 1 ? JoinPath(folder, candidates[0])
                                                   : JoinPath(folder, base);
  return Status::Error(DBIERR_NOSUCHTABLE, "table '" + BaseName(tried) + "' not found", tried);
}

}  // namespace kx::storage
