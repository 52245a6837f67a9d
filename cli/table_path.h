// Splitting a TABLE argument into the database folder and the table name.
#pragma once

#include <string>

namespace kx::cli {

struct TablePath {
  std::string dir;   // the database: the table's folder ("." when none given)
  std::string name;  // the file name within it
};

TablePath SplitTablePath(const std::string& arg);

// The engine names a table's files in the table's real folder
// ("/data/T.DBT"); a person reads them the way they wrote TABLE ("T.DBT"
// for "T.DBF", "./T.DBT", "//data/T.DBT"). AsGiven rewrites one such path,
// AsGivenIn every one in a text; anything else is left as it is.
std::string AsGiven(const std::string& table, const std::string& path);
std::string AsGivenIn(const std::string& table, std::string text);

}  // namespace kx::cli
