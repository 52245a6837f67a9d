// The .inf parser: the input is the .inf of a fixed table with two .ndx files beside it. The
// checker compares it with the records; a regeneration reads its definitions and rebuilds it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kx::fuzz::FuzzDbaseIndexFile("inf", data, size);
  return 0;
}
