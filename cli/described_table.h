// DescribedTable: the one way the tool reads a table's facts. It opens the
// table shared and read-only through the engine, attaches the application's
// index files and describes it (KxDescribeTable); the table stays open, and
// so held shared, until the object goes, so that what is done meanwhile
// (a copy of its files) sees the state described.
#pragma once

#include <string>
#include <vector>

#include "engine/dbi.h"
#include "engine/kx_ext.h"

namespace kx::cli {

class DescribedTable {
 public:
  // Without `count_deleted` the description reads headers only and its
  // deleted-record count stays 0.
  DescribedTable(const std::string& table, const std::vector<std::string>& index_files,
                 bool count_deleted = true);
  ~DescribedTable();
  DescribedTable(const DescribedTable&) = delete;
  DescribedTable& operator=(const DescribedTable&) = delete;

  // 0, or the result of the engine call that failed, whose last-error
  // record is as that call left it.
  DBIResult result() const { return result_; }
  // The description; empty unless result() is 0.
  const KxTableInfo& info() const { return info_; }

 private:
  hDBIDb db_ = nullptr;
  hDBICur cursor_ = nullptr;
  DBIResult result_ = 0;
  KxTableInfo info_;
};

// Describes `table` and closes it again; the engine's result.
DBIResult DescribeTable(const std::string& table, const std::vector<std::string>& index_files,
                        KxTableInfo* info, bool count_deleted = true);

}  // namespace kx::cli
