// The .inf parser: the input is the .inf of a fixed table with two .ndx files beside it.
// The checker compares it with the records; a regeneration reads its
// definitions and rebuilds it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopyBase("inf", dir);
  kx::fuzz::PutFile(dir + "/T.inf", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadDbaseTable(dir + "/T.dbf");
  kx::fuzz::RegenIndexes(dir + "/T.dbf");
  return 0;
}
