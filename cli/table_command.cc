#include "cli/table_command.h"

#include "engine/dbi.h"

namespace kx::cli {

std::string ResultText(unsigned result) {
  if (result == 0) return "done";
  char text[DBIMAXMSGLEN + 1] = {};
  DbiGetErrorString(static_cast<DBIResult>(result), text);
  return text;
}

int RunOnTables(const std::string& operation, const std::vector<std::string>& operands,
                const Switches& switches, const BatchOptions& options,
                const std::function<int(const std::string&, const Switches&)>& one) {
  BatchOptions given = options;
  given.index_files = switches.index_files;
  return RunBatch(operation, operands, given, [&](const std::string& table, Outcome* out) {
    DBIResult result = 0;
    Switches s = switches;
    s.engine_result = &result;
    out->exit_status = one(table, s);
    // The component answers "busy" for any failure to open the table for
    // exclusive use; the engine's record says what that failure was.
    DBIErrInfo info{};
    if (result == DBIERR_FILEBUSY && DbiGetErrorInfo(1, &info) == 0 && info.iError != 0)
      result = info.iError;
    if (out->exit_status != 0 && result == 0) result = 0xFFFF;  // failed without an engine code
    out->result = result;
    out->text = ResultText(result);
  });
}

}  // namespace kx::cli
