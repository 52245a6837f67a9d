#include "cli/report.h"

#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "cli/table_path.h"
#include "engine/dbi.h"
#include "engine/kx_ext.h"

namespace kx::cli {
namespace {

void PrintLine(const std::string& table, unsigned code) {
  char text[DBIMAXMSGLEN + 1];
  DbiGetErrorString(static_cast<DBIResult>(code), text);
  std::fprintf(stderr, "kxsorvel: %s: %s (error %u, 0x%04X)\n", table.c_str(), text, code, code);
}

std::string alias_path, alias_shown;

// The engine's contexts whole (its error record cuts them), each once,
// leaving out what the table's name already says; a dry run's scratch
// path shown as the table's (ShowPathAs).
void PrintContexts(const std::string& table) {
  std::vector<std::string> contexts;
  KxGetErrorContexts(&contexts);
  for (std::string c : contexts) {
    for (std::size_t p; !alias_path.empty() && (p = c.find(alias_path)) != std::string::npos;)
      c.replace(p, alias_path.size(), alias_shown);
    c = AsGivenIn(table, c);
    if (!c.empty() && table.find(c) == std::string::npos) std::fprintf(stderr, "  %s\n", c.c_str());
  }
}

void PrintHint(unsigned code) {
  if (code == DBIERR_NOSUCHINDEX) {
    std::fprintf(stderr, "  to go on without the missing index, run the command again with "
                         "--drop-missing-indexes\n");
  }
}

}  // namespace

int ReportFailure(const std::string& table, unsigned code, bool with_context) {
  DBIErrInfo info{};
  DbiGetErrorInfo(1, &info);
  // The component answers "busy" for any failure to open the table for
  // exclusive use; the engine's record says what that failure was, and
  // only that is reported: a busy answer for a missing file or a corrupt
  // header would send the user looking for another program.
  if (code == DBIERR_FILEBUSY && info.iError != 0 && info.iError != code) {
    PrintLine(table, info.iError);
    PrintContexts(table);
    PrintHint(info.iError);
    return 1;
  }
  PrintLine(table, code);
  if (with_context && info.iError == code) PrintContexts(table);
  PrintHint(code);
  return 1;
}

void ShowPathAs(const std::string& path, const std::string& shown) {
  alias_path = path;
  alias_shown = shown;
}

}  // namespace kx::cli
