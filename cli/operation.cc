#include "cli/operation.h"

#include <cstdio>
#include <exception>

#include "cli/cancel.h"
#include "cli/report.h"
#include "cli/table_path.h"
#include "engine/dbi.h"
#include "platform/choice/backend_choice.h"
#include "platform/data/db_tables.h"
#include "platform/platform.h"

namespace kx::cli {
namespace {

// The code behind an error the operation raised: the engine's last error,
// or 0xFFFF when the engine recorded none.
DBIResult RaisedCode() {
  DBIErrInfo info{};
  DbiGetErrorInfo(1, &info);
  return info.iError != 0 ? info.iError : static_cast<DBIResult>(0xFFFF);
}

}  // namespace

int RunOperation(const std::string& table, const Switches& switches,
                 const std::function<DBIResult(TkxSorvelU&)>& op) {
  UseBackend(switches.gui ? BackendKind::kQt : BackendKind::kTerminal);
  TablePath tp = SplitTablePath(table);
  const std::string& shown = switches.shown_as.empty() ? table : switches.shown_as;
  TTable data(nullptr);
  data.DatabaseName = tp.dir;
  data.TableName = tp.name;
  for (const auto& f : switches.index_files) data.IndexFiles.Add(f);
  TkxSorvelU sorvel(nullptr);
  sorvel.DataSet = &data;
  sorvel.VisiMode = switches.visible;
  sorvel.ShowResult = switches.show_result;
  DBIResult result = 0;
  try {
    result = op(sorvel);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxsorvel: %s: %s\n", shown.c_str(), e.what());
    if (switches.engine_result) *switches.engine_result = RaisedCode();
    return 1;
  }
  if (switches.engine_result) *switches.engine_result = result;
  if (result != 0 && CancelAsked()) {
    std::fprintf(stderr, "kxsorvel: %s: cancelled; the table is as it was and its temps are removed\n",
                 shown.c_str());
    return kCancelledStatus;
  }
  return result == 0 ? 0 : ReportFailure(shown, result, !switches.show_result);
}

}  // namespace kx::cli
