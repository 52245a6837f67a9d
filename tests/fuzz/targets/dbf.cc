// The .dbf parser: the input is a whole data file (header and records),
// alone in its folder; every read of it must end in a result code.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::PutFile(dir + "/T.dbf", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadDbaseTable(dir + "/T.dbf");
  return 0;
}
