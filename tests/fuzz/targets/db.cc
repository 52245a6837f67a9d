// The Paradox .db parser: the input is a whole data file, alone in its
// folder.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::PutFile(dir + "/T.db", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadParadoxTable(dir + "/T.db");
  return 0;
}
