// What kxsorvel-gui shows of a table: the facts that `kxsorvel info` prints,
// as rows of a name and a text, and its index files, read through the
// engine with the table opened shared and read-only and closed again.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kx::app {

struct TableFacts {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> index_files;          // present
  std::vector<std::string> missing_index_files;  // belong to the table, absent
};

// The engine's words for its last failure: its message and context lines.
std::string EngineFailureText(unsigned code);

// Fills *facts; returns the engine's result (0) or its failure code, with
// *error set to the engine's words.
unsigned DescribeTable(const std::string& dir, const std::string& name, TableFacts* facts, std::string* error);

}  // namespace kx::app
