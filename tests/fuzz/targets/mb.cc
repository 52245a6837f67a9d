// The .mb parser: the input is the blob file of a fixed keyed table whose
// records name blobs in it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopySource("tests/data/paradox/db/HERCULES.DB", dir, "T.db");
  kx::fuzz::PutFile(dir + "/T.mb", {reinterpret_cast<const char*>(data), size});
  kx::fuzz::ReadParadoxTable(dir + "/T.db");
  return 0;
}
