// The .mdx parser: the input is the production .mdx of a fixed level-4 table (two tags, one with a FOR).
// The checker compares it with the records; a regeneration reads its
// definitions and rebuilds it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopyBase("mdx", dir);
  kx::fuzz::PutFile(dir + "/T.mdx", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadDbaseTable(dir + "/T.dbf");
  kx::fuzz::RegenIndexes(dir + "/T.dbf");
  return 0;
}
