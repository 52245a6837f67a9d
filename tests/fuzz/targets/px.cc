// The .px parser: the input is the primary index of a fixed keyed table; a
// regeneration reads its header and rebuilds it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopySource("tests/data/paradox/joins/C.DB", dir, "T.db");
  kx::fuzz::PutFile(dir + "/T.px", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadParadoxTable(dir + "/T.db");
  kx::fuzz::RegenIndexes(dir + "/T.db");
  return 0;
}
