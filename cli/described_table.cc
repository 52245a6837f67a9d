/*
 * Opens a table shared and read-only for the lifetime of a DescribedTable. Each engine step runs
 * only while the previous one returned 0, and the first failing result is kept. On failure the
 * description is reset to empty.
 */
#include "cli/described_table.h"

#include "cli/table_path.h"

namespace kx::cli {

DescribedTable::DescribedTable(const std::string& table,
                               const std::vector<std::string>& index_files, bool count_deleted) {
  TablePath tp = SplitTablePath(table);
  DBIResult r = DbiInit(nullptr);
  if (r == 0) r = DbiOpenDatabase(tp.dir.c_str(), &db_);
  if (r == 0 && !index_files.empty()) r = KxSetIndexFiles(db_, tp.name.c_str(), index_files);
  if (r == 0)
    r = DbiOpenTable(db_, tp.name.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY,
                     dbiOPENSHARED, xltFIELD, 0, nullptr, &cursor_);
  if (r == 0) r = KxDescribeTable(cursor_, &info_, count_deleted);
  if (r != 0) info_ = KxTableInfo();
  result_ = r;
}

DescribedTable::~DescribedTable() {
  // The cursor is closed before the database it was opened in.
  if (cursor_) DbiCloseCursor(&cursor_);
  if (db_) DbiCloseDatabase(&db_);
}

DBIResult DescribeTable(const std::string& table, const std::vector<std::string>& index_files,
                        KxTableInfo* info, bool count_deleted) {
  // The object is destroyed at return, so the table is closed again once its description has been
  // copied out.
  DescribedTable described(table, index_files, count_deleted);
  *info = described.info();
  return described.result();
}

}  // namespace kx::cli
