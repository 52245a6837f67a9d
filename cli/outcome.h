// The outcome of one operation on one table, as the tool reports it: on the
// terminal (a summary), as a JSON object (--json) and as a line of the batch
// log (--log). `result` is the engine's code, 0 for success.
#pragma once

#include <string>
#include <vector>

#include "cli/table_facts.h"

namespace kx::cli {

struct Outcome {
  std::string table;
  std::string operation;   // "pack", "reindex", "set level", "check", ...
  unsigned result = 0;     // engine code; 0 success
  std::string text;        // the engine's text for `result`, or what was done
  int exit_status = 0;     // 0 done, 1 failed, 130 cancelled
  TableFacts before, after;
  double seconds = 0;
  // A command that only reads (check): the summary is `text` and the
  // detail lines, with no sizes before and after.
  bool reads_only = false;
  bool dry_run = false;                   // `after` describes a scratch copy
  std::vector<std::string> backup_files;  // copies kept before the change (--backup)
  std::vector<std::string> detail_lines;  // shown under the headline
  std::string extra_json;                 // further members of the JSON object: ", \"k\": v"
};

// The text of a reindex of a table that has no index files: it succeeds
// and says so.
inline constexpr const char* kNothingToRebuild = "nothing to rebuild: the table has no index files";

// How summaries are shown.
enum class SummaryStyle { kText, kJson, kQuiet };

// Prints the summary of a finished operation on stdout: a headline and, with
// `detailed` (one table), a line per file with its size before and after;
// a failure gets a line only in a batch (stderr has the report).
void PrintSummary(const Outcome& o, SummaryStyle style, bool detailed);

// One JSON object on one line, no newline: the log's record and --json's
// output. Keys: table, operation, result, text, records_before,
// records_after, bytes_before, bytes_after, seconds, and files (name,
// bytes_before, bytes_after; null for a side where the file is absent).
std::string OutcomeJson(const Outcome& o);

std::string JsonString(const std::string& s);

}  // namespace kx::cli
