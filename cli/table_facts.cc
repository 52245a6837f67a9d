/*
 * Collects a table's record count from its headers through DescribeTable, then the on-disk size of
 * its data, memo and index files through stat. TotalBytes adds up those sizes for the summary and
 * the JSON.
 */
#include "cli/table_facts.h"

#include <sys/stat.h>

#include "cli/described_table.h"

namespace kx::cli {

std::uint64_t TableFacts::TotalBytes() const {
  std::uint64_t sum = 0;
  // The sum is 0 when `files` is empty, which is the case for facts that could not be read.
  for (const auto& f : files) sum += f.bytes;
  return sum;
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TableFacts ReadTableFacts(const std::string& table, const std::vector<std::string>& index_files) {
  TableFacts facts;
  KxTableInfo info;
  // Headers only: the counts come from the header, no pass over the records.
  if (DescribeTable(table, index_files, &info, /*count_deleted=*/false) != 0) return facts;
  facts.known = true;
  facts.records = info.record_count;
  facts.index_files = info.index_files;
  std::vector<std::string> paths{info.path};
  if (!info.memo_file.empty()) paths.push_back(info.memo_file);
  paths.insert(paths.end(), info.index_files.begin(), info.index_files.end());
  for (const auto& p : paths) {
    // A file that stat cannot reach is left out, so `files` and TotalBytes cover only the files
    // that exist, in data, memo, index order.
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) facts.files.push_back({p, static_cast<std::uint64_t>(st.st_size)});
  }
  return facts;
}

}  // namespace kx::cli
