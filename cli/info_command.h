// `kxsorvel info [--json] TABLE`: what a table is made of.
#pragma once

#include <string>
#include <vector>

#include "cli/described_table.h"
#include "engine/kx_ext.h"

namespace kx::cli {

// Prints the description of TABLE on stdout; returns the engine result.
int RunInfo(const std::string& table, bool json, const std::vector<std::string>& index_files);

// The level as a person reads it: "4", or "4 (or 5: ...)" when the file
// cannot tell the levels apart.
std::string LevelText(const KxTableInfo& info);

}  // namespace kx::cli
