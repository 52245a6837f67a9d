// The .mdx parser: the input is the production .mdx of a fixed level-4 table (two tags, one with a
// FOR). The checker compares it with the records; a regeneration reads its definitions and rebuilds
// it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kx::fuzz::FuzzDbaseIndexFile("mdx", data, size);
  return 0;
}
