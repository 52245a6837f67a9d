/*
 * Sets up a TTable and a TkxSorvelU from the command-line switches, runs the caller's operation on
 * that component, and turns the outcome into an exit status. An exception from the operation is
 * printed and gives 1. A nonzero result while a cancel is pending gives kCancelledStatus, and any
 * other nonzero result goes to ReportFailure. On success, each index that was missing before the
 * run and is gone afterwards is announced.
 */
#include "cli/operation.h"

#include <cstdio>
#include <exception>

#include "cli/cancel.h"
#include "cli/info_command.h"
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
  // The backend is chosen before any component or table object is built here.
  UseBackend(switches.gui ? BackendKind::kQt : BackendKind::kTerminal);
  TablePath tp = SplitTablePath(table);
  const std::string& shown = switches.shown_as.empty() ? table : switches.shown_as;
  TTable data(nullptr);
  data.DatabaseName = tp.dir;
  data.TableName = tp.name;
  for (const auto& f : switches.index_files) data.IndexFiles.Add(f);
  data.DropMissingIndexes = switches.drop_missing_indexes;
  // sorvel.DataSet points at the local `data`, so both must stay in this frame for as long as `op`
  // runs.
  TkxSorvelU sorvel(nullptr);
  sorvel.DataSet = &data;
  sorvel.VisiMode = switches.visible;
  sorvel.ShowResult = switches.show_result;
  // What --drop-missing-indexes will drop, to say so once it has.
  KxTableInfo before;
  // If the describe fails, `before` is reset to empty, so the loop after the run announces
  // nothing.
  if (switches.drop_missing_indexes && DescribeTable(table, switches.index_files, &before) != 0)
    before = KxTableInfo();
  DBIResult result = 0;
  try {
    result = op(sorvel);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxsorvel: %s: %s\n", shown.c_str(), e.what());
    // The engine's error record is read right after the throw, before any other engine call can
    // change it.
    if (switches.engine_result) *switches.engine_result = RaisedCode();
    return 1;
  }
  if (switches.engine_result) *switches.engine_result = result;
  // A pending cancel counts only when the operation failed; a zero result with a cancel pending
  // still returns 0.
  if (result != 0 && CancelAsked()) {
    std::fprintf(stderr, "kxsorvel: %s: cancelled; the table is as it was and its temps are removed\n",
                 shown.c_str());
    return kCancelledStatus;
  }
  // With show_result the component already printed its own report, so the engine's context lines
  // are left out.
  if (result != 0) return ReportFailure(shown, result, !switches.show_result);
  // The table is described again for each missing index and compared by name. Example: before
  // lists a.ndx and b.ndx, after lists only b.ndx, so only a.ndx is reported.
  for (const std::string& m : before.missing_index_files) {
    KxTableInfo after;
    if (DescribeTable(table, switches.index_files, &after) != 0) break;
    bool still = false;
    for (const std::string& a : after.missing_index_files) still = still || a == m;
    if (!still) {
      std::printf("kxsorvel: %s: dropped the missing index %s; the table no longer names it\n",
                  shown.c_str(), AsGiven(shown, m).c_str());
    }
  }
  return 0;
}

}  // namespace kx::cli
