// The .Xnn/.Ynn parsers: the input holds a secondary index's X file and Y
// file (split by kPartSeparator) beside a fixed keyed table and its .px; a
// regeneration reads their definitions and rebuilds them.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopySource("tests/data/paradox/joins/C.DB", dir, "T.db");
  kx::fuzz::CopySource("tests/data/paradox/joins/C.PX", dir, "T.px");
  const auto parts = kx::fuzz::SplitParts(data, size, 2);
  kx::fuzz::PutFile(dir + "/T.x02", parts[0]);
  if (parts.size() > 1) kx::fuzz::PutFile(dir + "/T.y02", parts[1]);
  kx::fuzz::ReadParadoxTable(dir + "/T.db");
  kx::fuzz::RegenIndexes(dir + "/T.db");
  return 0;
}
