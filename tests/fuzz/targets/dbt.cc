// The .dbt parser: the input is the memo file of two fixed tables, one of
// level 3 (dBASE III memos) and one of level 4 (dBASE IV memos), whose
// records point into it.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = kx::fuzz::FreshScratch();
  kx::fuzz::CopyBase("dbt", dir);
  const std::string_view memo(reinterpret_cast<const char*>(data), size);
  kx::fuzz::PutFile(dir + "/T3.dbt", memo);
  kx::fuzz::PutFile(dir + "/T4.dbt", memo);
  kx::fuzz::ReadDbaseTable(dir + "/T3.dbf");
  kx::fuzz::ReadDbaseTable(dir + "/T4.dbf");
  return 0;
}
