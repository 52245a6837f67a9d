// `kxsorvel info [--json] TABLE`: what a table is made of.
#pragma once

#include <string>
#include <vector>

#include "engine/kx_ext.h"

namespace kx::cli {

// Opens `table` shared, read-only, and describes it (with the application's
// index files); the engine's result.
DBIResult DescribeTable(const std::string& table, const std::vector<std::string>& index_files,
                        KxTableInfo* info);

// Prints the description of TABLE on stdout; returns the engine result.
int RunInfo(const std::string& table, bool json, const std::vector<std::string>& index_files);

}  // namespace kx::cli
