// The .idx parser: the input is an .idx that a fixed FoxPro table's .inf names. The checker
// compares it with the records; a regeneration reads its definitions and rebuilds it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kx::fuzz::FuzzDbaseIndexFile("idx", data, size);
  return 0;
}
