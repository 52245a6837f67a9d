// The .fpt parser: the input is the memo file of a fixed FoxPro table.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopyBase("fpt", dir);
  kx::fuzz::PutFile(dir + "/T.fpt", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadDbaseTable(dir + "/T.dbf");
  return 0;
}
