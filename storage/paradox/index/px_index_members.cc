// PxIndexMembers: see px_index_members.h.
#include "storage/paradox/index/px_index_members.h"

#include <algorithm>
#include <map>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

std::string ExtensionOf(const std::string& path) {
  // Only the base name is searched, so a dot in a directory name is not taken for an extension. No
  // dot gives an empty extension.
  const std::string base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// "x06" / "xg0" / "y06" / "yg0": the letter and what follows it.
bool SplitSecondary(const std::string& ext, char* letter, std::string* suffix) {
  const std::string lower = AsciiLower(ext);
  // Accepted: three characters starting with x or y. After 'g' one hex digit must follow,
  // otherwise two. "X06" gives x and "06"; "xg0" gives x and "g0".
  if (lower.size() != 3 || (lower[0] != 'x' && lower[0] != 'y')) return false;
  const bool composite = lower[1] == 'g';
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto hex = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); };
  if (composite ? !hex(lower[2]) : !(hex(lower[1]) && hex(lower[2]))) return false;
  *letter = lower[0];
  *suffix = lower.substr(1);
  return true;
}

}  // namespace

std::string PrimaryIndexPathFor(const std::string& data_path) {
  const std::size_t dot = data_path.rfind('.');
  const std::string stem = dot == std::string::npos ? data_path : data_path.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : data_path.substr(dot + 1);
  // The case follows the extension's first letter: "t.db" gives "t.px". A missing or upper-case
  // extension gives ".PX".
  const bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
  return stem + (lower ? ".px" : ".PX");
}

Status SortPxIndexMembers(const std::vector<std::string>& paths, PxIndexMembers* out) {
  PxIndexMembers m;
  // Keyed by the lower-cased suffix, so "X06" pairs with "y06". Iterating the maps yields the
  // secondaries in suffix order.
  std::map<std::string, std::string> xs, ys;
  for (const std::string& path : paths) {
    const std::string ext = ExtensionOf(path);
    char letter = 0;
    std::string suffix;
    if (AsciiLower(ext) == "px") {
      m.primary = path;
    } else if (SplitSecondary(ext, &letter, &suffix)) {
      (letter == 'x' ? xs : ys)[suffix] = path;
    } else {
      return Status::Error(DBIERR_INDEXCORRUPT, "'" + BaseName(path) + "' is no Paradox index file",
                           path);
    }
  }
  for (const auto& [suffix, y] : ys) {
    // A tree with no X file is rejected before any pairing is done.
    if (xs.count(suffix) == 0) {
      return Status::Error(DBIERR_INDEXCORRUPT,
                           "index tree '" + BaseName(y) + "' has no index file beside it (its X "
                           "file is missing); restore the X file or delete the tree",
                           y);
    }
  }
  for (const auto& [suffix, x] : xs) {
    PxSecondaryFiles f;
    f.x_path = x;
    auto y = ys.find(suffix);
    if (y != ys.end()) {
      f.y_path = y->second;
      f.y_exists = true;
    } else {
      // X06 -> Y06, xg0 -> yg0: the tree's letter in the X file's case.
      f.y_path = x;
      // The extension is three characters, so the letter sits three from the end. 'x' becomes 'y'
      // and anything else becomes 'Y'.
      char& c = f.y_path[f.y_path.size() - 3];
      c = c == 'x' ? 'y' : 'Y';
    }
    m.secondaries.push_back(std::move(f));
  }
  *out = std::move(m);
  return Status::OK();
}

}  // namespace kx::storage
