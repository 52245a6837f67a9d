// The rewrites that the power-loss and full-disk sweeps put through, for
// both families: pack, regeneration, and level, block-size and driver
// changes of a dBASE table with a memo file, a production index and an
// .ndx, and of the customer sample (a keyed Paradox table with a blob file,
// a primary and a secondary index); and a pack of a larger generated keyed
// Paradox table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/storage/support/sweep_subjects.h"

namespace kx::storage::testing {

using MakeTableFn = std::function<Status(const std::string& path)>;

struct RewriteCase {
  SweepSubject subject;
  std::string file;  // the data file's name in the case's folder
  MakeTableFn make;  // writes the table at a path of that name
};

// Generated tables have `records` records.
std::vector<RewriteCase> RewriteCases(std::uint32_t records);

}  // namespace kx::storage::testing
