// The changing commands (pack, reindex, set) over one or more tables: each
// table runs through the component as before, then its summary, log line
// and the batch's exit status follow (cli/batch.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/operation.h"

namespace kx::cli {

// Runs `one` (returns an exit status, stores the engine result through
// Switches::engine_result) on every table that `operands` name.
int RunOnTables(const std::string& operation, const std::vector<std::string>& operands,
                const Switches& switches, const BatchOptions& options,
                const std::function<int(const std::string&, const Switches&)>& one);

// The engine's text for a result; "done" for 0.
std::string ResultText(unsigned result);

}  // namespace kx::cli
