// Running a command over several tables: operands are tables or folders (a
// folder gives the .dbf and .db tables in it, with `recursive` those of its
// subfolders too), run one by one in order; each gives a summary and, with a
// log, one JSON line appended to it (see OutcomeJson). A table that the
// resume log shows done (same operation, result 0) is skipped. One table's
// failure does not stop the others.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/outcome.h"

namespace kx::cli {

struct BatchOptions {
  SummaryStyle style = SummaryStyle::kText;
  bool recursive = false;
  std::string log;                       // --log FILE: appended to, one line per table
  std::string resume;                    // --resume FILE: tables done there are skipped
  std::vector<std::string> index_files;  // --index FILE, for describing the tables
  bool dry_run = false;                  // --dry-run: the change runs on a scratch copy
  std::string backup_dir;                // --backup DIR: the family is copied there first
  double wait_seconds = 0;               // --wait SECONDS: a table in use is waited for
};

// Runs the operation on one table and fills `out->result`, `out->text` and
// `out->exit_status`; the batch fills in the rest.
using TableRun = std::function<void(const std::string& table, Outcome* out)>;

// Returns the exit status: 130 when a run was cancelled (the rest are not
// started), else the highest of the tables' (0 when every table succeeded
// or was skipped as done).
// Folders that give no table and unreadable logs are usage problems (2).
int RunBatch(const std::string& operation, const std::vector<std::string>& operands,
             const BatchOptions& options, const TableRun& run);

// The tables that `operands` name, in order; "" in `problem` when all is
// well, else what is wrong.
std::vector<std::string> ExpandTables(const std::vector<std::string>& operands, bool recursive,
                                      std::string* problem);

}  // namespace kx::cli
