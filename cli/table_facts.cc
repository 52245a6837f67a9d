#include "cli/table_facts.h"

#include <sys/stat.h>

#include "cli/table_path.h"
#include "engine/dbi.h"
#include "engine/kx_ext.h"

namespace kx::cli {

std::uint64_t TableFacts::TotalBytes() const {
  std::uint64_t sum = 0;
  for (const auto& f : files) sum += f.bytes;
  return sum;
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TableFacts ReadTableFacts(const std::string& table, const std::vector<std::string>& index_files) {
  TableFacts facts;
  TablePath tp = SplitTablePath(table);
  hDBIDb db = nullptr;
  hDBICur cur = nullptr;
  DBIResult r = DbiInit(nullptr);
  if (r == 0) r = DbiOpenDatabase(tp.dir.c_str(), &db);
  if (r == 0 && !index_files.empty()) r = KxSetIndexFiles(db, tp.name.c_str(), index_files);
  if (r == 0)
    r = DbiOpenTable(db, tp.name.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY,
                     dbiOPENSHARED, xltFIELD, 0, nullptr, &cur);
  KxTableInfo info;
  if (r == 0) r = KxDescribeTable(cur, &info);
  if (cur) DbiCloseCursor(&cur);
  if (db) DbiCloseDatabase(&db);
  if (r != 0) return facts;
  facts.known = true;
  facts.records = info.record_count;
  facts.deleted = info.deleted_count;
  facts.index_files = info.index_files;
  std::vector<std::string> paths{info.path};
  if (!info.memo_file.empty()) paths.push_back(info.memo_file);
  paths.insert(paths.end(), info.index_files.begin(), info.index_files.end());
  for (const auto& p : paths) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) facts.files.push_back({p, static_cast<std::uint64_t>(st.st_size)});
  }
  return facts;
}

}  // namespace kx::cli
