/*
 * Turns an Outcome into text for the terminal or into one JSON object. PairFiles lines up the
 * files before and after by base name, and Size and Live fill in absent values. PrintSummary
 * prints nothing for kQuiet and prints OutcomeJson for kJson. Otherwise it picks one form in this
 * order: reads-only, failure, nothing-to-rebuild, or a headline with extra per-file lines when
 * detailed.
 */
#include "cli/outcome.h"

#include <cstdio>

namespace kx::cli {
namespace {

// The pointers refer into o.before.files and o.after.files, so they are valid only while `o` is
// unchanged. A null pointer means the file does not exist on that side.
struct SizePair {
  const std::uint64_t* before = nullptr;
  const std::uint64_t* after = nullptr;
};

// Files of both sides by name, in the order they first appear (data first).
std::vector<std::pair<std::string, SizePair>> PairFiles(const Outcome& o) {
  std::vector<std::pair<std::string, SizePair>> rows;
  // This is a linear search by name, so two paths with the same base name share one row, and the
  // later path's pointer wins.
  auto row = [&rows](const std::string& name) -> SizePair& {
    for (auto& r : rows)
      if (r.first == name) return r.second;
    rows.push_back({name, {}});
    return rows.back().second;
  };
  // Example: before has t.dbf and t.mdx, after has only t.dbf. The rows are t.dbf with both sizes
  // and t.mdx with no after size.
  for (const auto& f : o.before.files) row(BaseName(f.path)).before = &f.bytes;
  for (const auto& f : o.after.files) row(BaseName(f.path)).after = &f.bytes;
  return rows;
}

std::string Size(const std::uint64_t* bytes) {
  return bytes ? std::to_string(*bytes) : std::string("-");
}

std::string Live(const TableFacts& f) {
  return f.known ? std::to_string(f.records) : std::string("?");
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Each char is read as unsigned, so bytes 0x80 and above compare above 0x20 and are copied
  // through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string OutcomeJson(const Outcome& o) {
  // Facts that could not be read give JSON null instead of a misleading 0.
  auto count = [](const TableFacts& f) {
    return f.known ? std::to_string(f.records) : std::string("null");
  };
  auto bytes = [](const TableFacts& f) {
    return f.known ? std::to_string(f.TotalBytes()) : std::string("null");
  };
  char seconds[32];
  // The time is written with three decimals, so 1.23456 s becomes 1.235.
  std::snprintf(seconds, sizeof seconds, "%.3f", o.seconds);
  std::string j = "{\"table\": " + JsonString(o.table) + ", \"operation\": " +
                  JsonString(o.operation) + ", \"result\": " + std::to_string(o.result) +
                  ", \"text\": " + JsonString(o.text) + ", \"records_before\": " +
                  count(o.before) + ", \"records_after\": " + count(o.after) +
                  ", \"bytes_before\": " + bytes(o.before) + ", \"bytes_after\": " +
                  bytes(o.after) + ", \"seconds\": " + seconds + ", \"files\": [";
  bool first = true;
  for (const auto& [name, sizes] : PairFiles(o)) {
    j += first ? "" : ", ";
    first = false;
    j += "{\"name\": " + JsonString(name) + ", \"bytes_before\": " +
         (sizes.before ? std::to_string(*sizes.before) : "null") + ", \"bytes_after\": " +
         (sizes.after ? std::to_string(*sizes.after) : "null") + "}";
  }
  j += "], \"indexes_rebuilt\": [";
  first = true;
  // Rebuilt indexes are listed only when both the engine result and the exit status are 0;
  // otherwise the array stays empty.
  if (o.result == 0 && o.exit_status == 0)
    for (const auto& i : o.after.index_files) {
      j += (first ? "" : ", ") + JsonString(BaseName(i));
      first = false;
    }
  j += "]";
  if (o.dry_run) j += ", \"dry_run\": true";
  if (!o.backup_files.empty()) {
    j += ", \"backup\": [";
    for (std::size_t i = 0; i < o.backup_files.size(); ++i)
      j += (i ? ", " : "") + JsonString(o.backup_files[i]);
    j += "]";
  }
  // extra_json is pasted in verbatim, so it must begin with ", " for the object to stay valid.
  return j + o.extra_json + "}";
}

void PrintSummary(const Outcome& o, SummaryStyle style, bool detailed) {
  if (style == SummaryStyle::kQuiet) return;
  if (style == SummaryStyle::kJson) {
    std::printf("%s\n", OutcomeJson(o).c_str());
    return;
  }
  if (o.reads_only) {
    std::printf("%s: %s\n", o.table.c_str(), o.text.c_str());
    for (const auto& line : o.detail_lines) std::printf("  %s\n", line.c_str());
    return;
  }
  if (o.exit_status != 0) {
    // In a single-table run, ReportFailure has already written the failure to stderr.
    if (detailed) return;  // the failure is reported on stderr already
    std::printf("%s: %s %s: %s\n", o.table.c_str(), o.operation.c_str(),
                o.dry_run ? "would fail" : "failed", o.text.c_str());
    return;
  }
  // This compares the string's contents with the constant's text, not pointers.
  if (o.text == kNothingToRebuild) {
    std::printf("%s: %s: %s\n", o.table.c_str(), o.operation.c_str(), o.text.c_str());
    return;
  }
  // The plural suffix is empty only for exactly one index file, so 0 and 2 both print "index
  // files".
  std::printf("%s: %s %s %.2f s: records %s -> %s, bytes %llu -> %llu, %zu index file%s %s\n",
              o.table.c_str(), o.operation.c_str(), o.dry_run ? "(dry run, nothing changed) took" : "done in",
              o.seconds, Live(o.before).c_str(),
              Live(o.after).c_str(), static_cast<unsigned long long>(o.before.TotalBytes()),
              static_cast<unsigned long long>(o.after.TotalBytes()), o.after.index_files.size(),
              o.after.index_files.size() == 1 ? "" : "s", o.dry_run ? "would be rebuilt" : "rebuilt");
  for (const auto& line : o.detail_lines) std::printf("  %s\n", line.c_str());
  // Per-file sizes, rebuilt indexes and backup copies are shown only for a detailed (single-table)
  // summary.
  if (!detailed) return;
  for (const auto& [name, sizes] : PairFiles(o))
    std::printf("  %-14s %10s -> %s bytes\n", name.c_str(), Size(sizes.before).c_str(),
                Size(sizes.after).c_str());
  for (const auto& i : o.after.index_files)
    std::printf("  %-14s %s\n", o.dry_run ? "would rebuild" : "rebuilt", BaseName(i).c_str());
  for (const auto& b : o.backup_files) std::printf("  kept a copy    %s\n", b.c_str());
}

}  // namespace kx::cli
