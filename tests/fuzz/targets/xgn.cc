// The .XGn/.YGn parsers: the input holds a composite secondary index's XG
// file and YG file (split by kPartSeparator) beside a fixed unkeyed table;
// a regeneration reads their definitions and rebuilds them.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopySource("tests/data/paradox/joins/indexed.db", dir, "T.db");
  const auto parts = kx::fuzz::SplitParts(data, size, 2);
  kx::fuzz::PutFile(dir + "/T.xg0", parts[0]);
  if (parts.size() > 1) kx::fuzz::PutFile(dir + "/T.yg0", parts[1]);
  kx::fuzz::ReadParadoxTable(dir + "/T.db");
  kx::fuzz::RegenIndexes(dir + "/T.db");
  return 0;
}
