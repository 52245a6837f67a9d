#include "cli/table_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "cli/cancel.h"
#include "cli/family_files.h"
#include "cli/report.h"
#include "cli/table_path.h"
#include "engine/dbi.h"

namespace kx::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether another user holds the table: an exclusive open of our own is
// refused as busy. Any other failure is left to the operation to report.
bool HeldElsewhere(const std::string& table) {
  TablePath tp = SplitTablePath(table);
  hDBIDb db = nullptr;
  hDBICur cur = nullptr;
  DBIResult r = DbiInit(nullptr);
  if (r == 0) r = DbiOpenDatabase(tp.dir.c_str(), &db);
  if (r == 0)
    r = DbiOpenTable(db, tp.name.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY,
                     dbiOPENEXCL, xltFIELD, 0, nullptr, &cur);
  if (cur) DbiCloseCursor(&cur);
  if (db) DbiCloseDatabase(&db);
  return r == DBIERR_FILEBUSY;
}

// Waits up to `seconds` for the table to be free, saying so on stderr.
void WaitWhileHeld(const std::string& table, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  auto next_note = Clock::now();
  while (Clock::now() < deadline && HeldElsewhere(table)) {
    if (Clock::now() >= next_note) {
      const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
      std::fprintf(stderr, "kxsorvel: %s is in use elsewhere; waiting for it to be free (%.0f s left)\n",
                   table.c_str(), left);
      next_note = Clock::now() + std::chrono::seconds(5);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void Refuse(const std::string& table, const std::string& problem, Outcome* out) {
  std::fprintf(stderr, "kxsorvel: %s: %s\n", table.c_str(), problem.c_str());
  out->exit_status = 1;
  out->result = 0xFFFF;
  out->text = problem;
}

// Runs `one` on a copy of the table's family in a scratch folder: what the
// operation would do, with the table itself untouched.
void DryRun(const std::string& table, const Switches& switches,
            const std::function<int(const std::string&, const Switches&)>& one, Outcome* out) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kxsorvel-dry-run.XXXXXX";
  if (!::mkdtemp(pattern.data())) return Refuse(table, "cannot make a scratch folder for the dry run", out);
  std::vector<std::string> copied;
  std::string problem;
  if (!CopyFamily(table, switches.index_files, pattern, false, &copied, &problem)) {
    Refuse(table, "dry run: " + problem, out);
  } else {
    const std::string copy = pattern + "/" + SplitTablePath(table).name;
    Switches s = switches;
    s.shown_as = table;
    ShowPathAs(copy, table);
    out->exit_status = one(copy, s);
    ShowPathAs("", "");
    out->after = ReadTableFacts(copy, switches.index_files);
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
}

}  // namespace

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
    if (options.wait_seconds > 0) WaitWhileHeld(table, options.wait_seconds);
    out->dry_run = options.dry_run;
    if (!options.backup_dir.empty()) {
      std::vector<std::string> copied;
      std::string problem;
      std::error_code ec;
      fs::create_directories(options.backup_dir, ec);
      if (!CopyFamily(table, switches.index_files, options.backup_dir, true, &copied, &problem))
        return Refuse(table, "backup: " + problem + "; the table was not changed", out);
      out->backup_files = copied;
    }
    if (options.dry_run)
      DryRun(table, s, one, out);
    else
      out->exit_status = one(table, s);
    // The component answers "busy" for any failure to open the table for
    // exclusive use; the engine's record says what that failure was.
    DBIErrInfo info{};
    if (result == DBIERR_FILEBUSY && DbiGetErrorInfo(1, &info) == 0 && info.iError != 0)
      result = info.iError;
    if (out->exit_status == 0 && CancelAsked()) {
      std::fprintf(stderr, "kxsorvel: %s: the change was done before the cancel; stopping here\n",
                   table.c_str());
      out->exit_status = kCancelledStatus;
    } else if (out->exit_status == kCancelledStatus) {
      out->text = "cancelled; the table is as it was";
    }
    if (out->exit_status != 0 && result == 0) result = 0xFFFF;  // failed without an engine code
    if (out->result == 0) out->result = result;
    if (out->text.empty()) out->text = ResultText(out->result);
  });
}

}  // namespace kx::cli
