/*
 * Checks each table named on the command line through the engine and turns the engine's report
 * into a batch Outcome. RunCheck hands every table to RunBatch, which calls CheckOne with an
 * Outcome to fill. CheckOne sets the text, detail lines, extra JSON, result and exit status. A
 * table that cannot be opened or checked gets status 2, and one with problems gets status 1.
 */
#include "cli/check_command.h"

#include "cli/report.h"
#include "cli/table_command.h"
#include "cli/table_path.h"
#include "engine/dbi.h"
#include "engine/kx_ext.h"

namespace kx::cli {
namespace {

// Adds an "s" unless n is 1: Counted(1, "memo") gives "1 memo" and Counted(0, "memo") gives "0
// memos".
std::string Counted(std::uint64_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

void CheckOne(const std::string& table, const std::vector<std::string>& index_files, Outcome* o) {
  o->reads_only = true;
  TablePath tp = SplitTablePath(table);
  hDBIDb db = nullptr;
  KxCheckReport report;
  DBIResult r = DbiInit(nullptr);
  if (r == 0) r = DbiOpenDatabase(tp.dir.c_str(), &db);
  if (r == 0 && !index_files.empty()) r = KxSetIndexFiles(db, tp.name.c_str(), index_files);
  if (r == 0) r = KxCheckTable(db, tp.name.c_str(), &report);
  // The database is closed whichever step failed, before the result is looked at.
  if (db) DbiCloseDatabase(&db);
  if (r != 0) {
    o->result = r;
    o->text = "could not be checked: " + ResultText(r);
    o->exit_status = 2;
    ReportFailure(table, r);
    return;
  }
  std::string looked = Counted(report.records, "record") + ", " + Counted(report.memos, "memo") +
                       ", " + Counted(report.index_tags, "index tag") + " checked";
  std::string problems;
  for (const auto& p : report.problems) {
    // Each line is the file's base name, then the place when one is given, then what is wrong; the
    // JSON entry keeps the full file path and an empty place.
    std::string line = BaseName(p.file) + (p.place.empty() ? "" : ": " + p.place) + ": " + p.what;
    o->detail_lines.push_back(line);
    problems += std::string(problems.empty() ? "" : ", ") + "{\"code\": " + std::to_string(p.code) +
                ", \"file\": " + JsonString(p.file) + ", \"place\": " + JsonString(p.place) +
                ", \"what\": " + JsonString(p.what) + "}";
  }
  if (report.problems_left_out)
    o->detail_lines.push_back("... and " + Counted(report.problems_left_out, "more problem"));
  o->extra_json = ", \"problems\": [" + problems + "], \"problems_left_out\": " +
                  std::to_string(report.problems_left_out);
  // Problems left out of the list still count, so 3 listed and 2 left out report 5 problems.
  const std::uint64_t total = report.problems.size() + report.problems_left_out;
  if (total == 0) {
    o->text = "healthy (" + looked + ")";
    return;
  }
  o->result = report.problems.front().code;
  o->text = Counted(total, "problem") + " found (" + looked + ")";
  o->exit_status = 1;
}

}  // namespace

int RunCheck(const std::vector<std::string>& operands, const BatchOptions& options) {
  return RunBatch("check", operands, options, [&](const std::string& table, Outcome* o) {
    CheckOne(table, options.index_files, o);
  });
}

}  // namespace kx::cli
