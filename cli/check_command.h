// `kxsorvel check TABLE...`: reads each table and everything that belongs
// to it and names every problem found (file, place, what). Exit status 0
// when all are healthy, 1 when a problem was found, 2 when a table could
// not be checked.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"

namespace kx::cli {

int RunCheck(const std::vector<std::string>& operands, const BatchOptions& options);

}  // namespace kx::cli
