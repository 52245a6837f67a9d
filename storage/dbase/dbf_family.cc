// DbfFamily: see dbf_family.h.
#include "storage/dbase/dbf_family.h"

#include <algorithm>

#include "storage/base/codes.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// The entry named stem.ext in any case (tables copied from DOS and Windows
// mix cases), preferring an extension in the case of the data file's.
std::string FindMember(const std::vector<std::string>& entries, const std::string& stem,
                       const std::string& ext, bool upper_ext) {
  // Whole names are compared in lowercase, so "CUST.DBT" and "cust.dbt" both match.
  const std::string want = AsciiLower(stem + "." + ext);
  std::string found;
  for (const std::string& n : entries) {
    if (AsciiLower(n) != want) continue;
    // The names are equal apart from case, so the text after the stem and its dot is the
    // extension.
    std::string e = n.substr(stem.size() + 1);
    bool is_upper = std::none_of(e.begin(), e.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // The first match is kept unless a later match has an extension whose case agrees with the
    // data file's: with cust.dbt and CUST.DBT and upper_ext true, CUST.DBT wins.
    if (found.empty() || is_upper == upper_ext) found = n;
  }
  return found;
}

}  // namespace

// Resets *out and fills only memo_path, and only when the memo kind calls for a memo file.
Status FindDbfFamily(Env* env, const std::string& data_path,
                     const std::vector<std::string>& dir_entries, MemoKind memo_kind,
                     DbfFamily* out) {
  *out = DbfFamily();
  const std::string dir = DirName(data_path);
  const std::string base = BaseName(data_path);
  const std::string stem = TableStem(data_path);
  std::string ext = base.size() > stem.size() ? base.substr(stem.size() + 1) : "";
  // Upper case means a non-empty extension with no lowercase letters: "DBF" counts, "Dbf" does
  // not.
  bool upper = !ext.empty() && std::none_of(ext.begin(), ext.end(),
                                            [](char c) { return c >= 'a' && c <= 'z'; });
  if (memo_kind != MemoKind::kNone) {
    std::string name = FindMember(dir_entries, stem, memo_kind == MemoKind::kFpt ? "fpt" : "dbt",
                                  upper);
    if (name.empty()) {
      // The expected name follows the data file's case, so CUST.DBF expects CUST.DBT; it is stored
      // even though an error is returned.
      const std::string expected = stem + "." +
                                   (memo_kind == MemoKind::kFpt ? (upper ? "FPT" : "fpt")
                                                                : (upper ? "DBT" : "dbt"));
      out->memo_path = JoinPath(dir, expected);
      return Status::Error(DBIERR_NOMEMOFILE,
                           "memo file '" + expected + "' of '" + base +
                               "' not found: the table's memo fields point into it; put it back "
                               "beside the table (nothing was changed)",
                           data_path);
    }
    out->memo_path = JoinPath(dir, name);
  }
  return Status::OK();
}

}  // namespace kx::storage
