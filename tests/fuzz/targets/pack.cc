// Packing a fuzzed table through the facade. The input's first byte picks
// the family (even: dBASE, odd: Paradox); the rest holds up to three files
// split by kPartSeparator: T.dbf, T.dbt, T.mdx or T.db, T.mb, T.px (an
// empty part: the file is absent).
//
// The promise checked: a pack either refuses, leaving every file
// byte-identical and nothing beside them, or succeeds on a table whose live
// records the reader could read, and the reader then reads exactly those
// records back (in the same order for dBASE; a keyed Paradox table's come
// back in key order), with no deleted one left. Packing again changes nothing.
#include <algorithm>

#include "storage/api/table_api.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char* const kDbaseFiles[] = {"T.dbf", "T.dbt", "T.mdx"};
const char* const kParadoxFiles[] = {"T.db", "T.mb", "T.px"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool paradox = data[0] & 1;
  const char* const* names = paradox ? kParadoxFiles : kDbaseFiles;
  const std::string& dir = kx::fuzz::FreshScratch();
  const auto parts = kx::fuzz::SplitParts(data + 1, size - 1, 3);
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].empty()) kx::fuzz::PutFile(dir + "/" + names[i], parts[i]);
  const std::string table = dir + "/" + names[0];

  const auto before = kx::fuzz::Snapshot(dir);
  std::vector<std::string> live;
  const kx::storage::Status readable = kx::fuzz::LiveRecords(table, &live);
  const kx::storage::Status packed = kx::storage::Pack(nullptr, table, nullptr, nullptr);
  if (!packed.ok()) {
    if (kx::fuzz::Snapshot(dir) != before)
      kx::fuzz::Fail("a refused pack changed the table's files: " + packed.message());
    return 0;
  }
  if (!readable.ok())
    kx::fuzz::Fail("pack rewrote a table the reader refuses: " + readable.message());
  std::vector<std::string> after;
  const kx::storage::Status reread = kx::fuzz::LiveRecords(table, &after);
  if (!reread.ok()) kx::fuzz::Fail("the packed table does not read back: " + reread.message());
  if (paradox) {  // a pack puts a keyed table's records in key order
    std::sort(live.begin(), live.end());
    std::sort(after.begin(), after.end());
  }
  if (after != live)
    kx::fuzz::Fail("the packed table's records differ from the live ones: " +
                   kx::fuzz::FirstDifference(live, after));

  kx::storage::TableInfo info;
  if (!kx::storage::Describe(nullptr, table, &info).ok() || info.reclaim.deleted_records != 0)
    kx::fuzz::Fail("the packed table still holds deleted records");

  const kx::storage::Status again = kx::storage::Pack(nullptr, table, nullptr, nullptr);
  if (!again.ok()) kx::fuzz::Fail("a packed table cannot be packed again: " + again.message());
  std::vector<std::string> twice;
  if (!kx::fuzz::LiveRecords(table, &twice).ok()) kx::fuzz::Fail("a table packed twice does not read");
  if (paradox) std::sort(twice.begin(), twice.end());
  if (twice != live) kx::fuzz::Fail("packing twice changed the records");
  return 0;
}
