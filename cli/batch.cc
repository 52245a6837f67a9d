/*
 * Turns the operands into one ordered list of table paths, reads the resume log into a set of
 * tables already done, then runs the caller's TableRun on each remaining table in turn. Around
 * each run it reads the table's facts before and after, times it, prints a summary, flushes stdout
 * and appends one synced JSON line to the log. Tables in the log and on the command line are
 * compared through Identity, so different spellings of one path still match. The exit status is
 * the highest of the tables' statuses, except that 130 stops the loop at once.
 */
#include "cli/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace kx::cli {
namespace fs = std::filesystem;
namespace {

// The extension is lower-cased first, so "ORDERS.DBF" and "a.Db" both count as tables; a name
// without an extension gives "" and is skipped.
bool IsTableFile(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".dbf" || ext == ".db";
}

// The folder's own tables come first, then its subfolders in turn, each list sorted, so the order
// does not depend on the directory listing. An unreadable folder adds nothing instead of throwing.
void TablesIn(const fs::path& dir, bool recursive, std::vector<std::string>* out) {
  std::vector<fs::path> files, folders;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_directory(ec))
      folders.push_back(e.path());
    else if (e.is_regular_file(ec) && IsTableFile(e.path()))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const auto& f : files) out->push_back(f.string());
  if (recursive)
    for (const auto& d : folders) TablesIn(d, true, out);
}

// The value of "key": "..." or "key": N in one JSON line written by
// OutcomeJson; "" when absent.
std::string Field(const std::string& line, const std::string& key) {
  // The tag must match exactly, including the space after the colon, as OutcomeJson writes it.
  std::string tag = "\"" + key + "\": ";
  auto p = line.find(tag);
  if (p == std::string::npos) return {};
  p += tag.size();
  if (p >= line.size()) return {};
  // An unquoted value runs up to the next ',' or '}', so `"result": 0}` gives "0".
  if (line[p] != '"') {
    auto end = line.find_first_of(",}", p);
    return line.substr(p, end == std::string::npos ? std::string::npos : end - p);
  }
  std::string value;
  for (++p; p < line.size() && line[p] != '"'; ++p) {
    if (line[p] == '\\' && p + 1 < line.size()) {
      ++p;
      if (line[p] == 'u' && p + 4 < line.size()) {
        value += static_cast<char>(std::stoi(line.substr(p + 1, 4), nullptr, 16));
        p += 4;
        continue;
      }
    }
    value += line[p];
  }
  return value;
}

// A table's identity for matching log lines: its canonical path when it
// exists, else the path as written.
std::string Identity(const std::string& table) {
  std::error_code ec;
  // If either call reports an error, the path is kept as written, so a missing table still gets a
  // stable key.
  fs::path p = fs::weakly_canonical(fs::absolute(table, ec), ec);
  return ec ? table : p.string();
}

// Returns false only when the log cannot be opened; a line without these fields yields "" and
// matches nothing.
bool ReadDone(const std::string& log, const std::string& operation, std::set<std::string>* done) {
  std::ifstream in(log);
  if (!in) return false;
  for (std::string line; std::getline(in, line);)
    if (Field(line, "operation") == operation && Field(line, "result") == "0")
      done->insert(Identity(Field(line, "table")));
  return true;
}

// Appends one line and syncs it, so a log survives a crash of the run.
bool AppendLine(const std::string& log, const std::string& line) {
  // O_APPEND puts each line at the end even if the file grew meanwhile. The fsync and close still
  // run after a short write, and any of the three failing gives false.
  int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string text = line + "\n";
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

}  // namespace

// A non-folder operand passes through unchecked. A folder that yields no table sets `problem` but
// the loop goes on, so `problem` names the last such folder.
std::vector<std::string> ExpandTables(const std::vector<std::string>& operands, bool recursive,
                                      std::string* problem) {
  std::vector<std::string> tables;
  problem->clear();
  for (const auto& op : operands) {
    std::error_code ec;
    if (!fs::is_directory(op, ec)) {
      tables.push_back(op);  // a missing table is the engine's to report
      continue;
    }
    std::size_t had = tables.size();
    TablesIn(op, recursive, &tables);
    if (tables.size() == had)
      *problem = "no .dbf or .db table in folder " + op + (recursive ? "" : " (--recursive looks in subfolders)");
  }
  return tables;
}

int RunBatch(const std::string& operation, const std::vector<std::string>& operands,
             const BatchOptions& options, const TableRun& run) {
  std::string problem;
  std::vector<std::string> tables = ExpandTables(operands, options.recursive, &problem);
  // Usage problems are reported before any table is touched.
  if (!problem.empty()) {
    std::fprintf(stderr, "kxsorvel: %s\n", problem.c_str());
    return 2;
  }
  std::set<std::string> done;
  if (!options.resume.empty() && !ReadDone(options.resume, operation, &done)) {
    std::fprintf(stderr, "kxsorvel: cannot read the log '%s' to resume from\n", options.resume.c_str());
    return 2;
  }
  // Only a single-table run gets the detailed summary.
  bool detailed = tables.size() == 1;
  int status = 0;
  std::size_t skipped = 0, failed = 0;
  for (const auto& table : tables) {
    // A skipped table adds no log line, so a log used for resuming keeps only the runs that
    // actually happened.
    if (done.count(Identity(table))) {
      ++skipped;
      if (options.style == SummaryStyle::kText)
        std::printf("%s: %s already done (log %s), skipped\n", table.c_str(), operation.c_str(),
                    options.resume.c_str());
      continue;
    }
    Outcome o;
    o.table = table;
    o.operation = operation;
    o.before = ReadTableFacts(table, options.index_files);
    auto start = std::chrono::steady_clock::now();
    run(table, &o);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A dry run leaves the real table untouched, so it is not described again afterwards.
    if (!o.dry_run) o.after = ReadTableFacts(table, options.index_files);
    // A reindex that succeeded on a table with no index files reports kNothingToRebuild instead of
    // the runner's own text.
    if (operation == "reindex" && o.exit_status == 0 && o.after.known && o.after.index_files.empty())
      o.text = kNothingToRebuild;
    PrintSummary(o, options.style, detailed);
    // Each summary is flushed before the next table starts, so it is visible during long runs.
    std::fflush(stdout);
    if (!options.log.empty() && !AppendLine(options.log, OutcomeJson(o)))
      std::fprintf(stderr, "kxsorvel: could not append to the log '%s'\n", options.log.c_str());
    if (o.exit_status != 0) ++failed;
    // Cancelling ends the batch at once: the remaining tables are not started and the count line
    // is not printed.
    if (o.exit_status == 130) return 130;
    status = std::max(status, o.exit_status);
  }
  // Done is what remains after failures and skips; for example 5 tables with 1 failed and 2
  // skipped prints "5 tables: 2 done, 1 failed, 2 skipped".
  if (tables.size() > 1 && options.style == SummaryStyle::kText)
    std::printf("%zu tables: %zu done, %zu failed, %zu skipped\n", tables.size(),
                tables.size() - failed - skipped, failed, skipped);
  return status;
}

}  // namespace kx::cli
