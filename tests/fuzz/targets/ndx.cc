// The .ndx parser: the input is an .ndx that a fixed table's .inf names.
// The checker compares it with the records; a regeneration reads its
// definitions and rebuilds it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopyBase("ndx", dir);
  kx::fuzz::PutFile(dir + "/T.ndx", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadDbaseTable(dir + "/T.dbf");
  kx::fuzz::RegenIndexes(dir + "/T.dbf");
  return 0;
}
