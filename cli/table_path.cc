#include "cli/table_path.h"

#include <climits>
#include <cstdlib>

namespace kx::cli {
namespace {

// What TABLE has before its file name ("" for a bare name, "./", "//"),
// and that folder's real path with a trailing slash ("" when it has none).
void Folders(const std::string& table, std::string* given, std::string* real) {
  const auto slash = table.find_last_of('/');
  *given = slash == std::string::npos ? "" : table.substr(0, slash + 1);
  char resolved[PATH_MAX];
  *real = ::realpath(given->empty() ? "." : given->c_str(), resolved) ? resolved : "";
  if (!real->empty() && real->back() != '/') *real += '/';
}

}  // namespace

std::string AsGiven(const std::string& table, const std::string& path) {
  std::string given, real;
  Folders(table, &given, &real);
  if (real.empty() || path.compare(0, real.size(), real) != 0) return path;
  if (path.find('/', real.size()) != std::string::npos) return path;  // in a subfolder
  return given + path.substr(real.size());
}

std::string AsGivenIn(const std::string& table, std::string text) {
  std::string given, real;
  Folders(table, &given, &real);
  if (real.size() < 2 || given == real) return text;  // the root: "/" is in every path
  for (std::size_t at = 0; (at = text.find(real, at)) != std::string::npos; at += given.size()) {
    // Only whole paths of the folder's own files.
    const std::size_t end = text.find_first_of("/' \n", at + real.size());
    const bool starts = at == 0 || std::string(" '\"(").find(text[at - 1]) != std::string::npos;
    if (!starts || (end != std::string::npos && text[end] == '/')) {
      at += real.size();
      continue;
    }
    text.replace(at, real.size(), given);
  }
  return text;
}

TablePath SplitTablePath(const std::string& arg) {
  auto slash = arg.find_last_of('/');
  if (slash == std::string::npos) return {".", arg};
  if (slash == 0) return {"/", arg.substr(1)};
  return {arg.substr(0, slash), arg.substr(slash + 1)};
}

}  // namespace kx::cli
