// The .val parser: the input is the validity-check file of a fixed keyed
// level-5 table. A change to level 3 carries it across with its version
// byte rewritten; a pack keeps it.
#include "storage/api/table_api.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopySource("tests/data/paradox/joins/C.DB", dir, "T.db");
  kx::fuzz::CopySource("tests/data/paradox/joins/C.PX", dir, "T.px");
  kx::fuzz::PutFile(dir + "/T.val", {reinterpret_cast<const char*>(data), size});
  kx::storage::RestructureRequest to_level3{"LEVEL", "3", false};
  (void)kx::storage::Restructure(nullptr, dir + "/T.db", to_level3, nullptr, nullptr);
  (void)kx::storage::Pack(nullptr, dir + "/T.db", nullptr, nullptr);
  kx::fuzz::ReadParadoxTable(dir + "/T.db");
  return 0;
}
