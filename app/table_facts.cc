// Reading a table's facts through the engine.
#include "app/table_facts.h"

#include <cstdio>

#include "engine/dbi.h"
#include "engine/kx_ext.h"

namespace kx::app {
namespace {

// Count(120, "") gives "120 " and Count(5, "deleted)") gives "5 deleted)", so the Records row
// reads "120 (5 deleted)".
std::string Count(std::uint32_t n, const char* what) { return std::to_string(n) + " " + what; }

// The size is labelled with the file it belongs to; kNone falls through to "-".
std::string BlockSizeText(const KxTableInfo& i) {
  switch (i.block_size_of) {
    case storage::BlockSizeOf::kTable: return std::to_string(i.block_size) + " bytes (table)";
    case storage::BlockSizeOf::kMemoFile: return std::to_string(i.block_size) + " bytes (memo)";
    case storage::BlockSizeOf::kNone: break;
  }
  return "-";
}

}  // namespace

std::string EngineFailureText(unsigned code) {
  DBIErrInfo info{};
  // The error info is fetched before the message lookup. Its context lines are appended only when
  // its iError equals `code`, so context left over from a different failure is never attached.
  DbiGetErrorInfo(1, &info);
  char text[DBIMAXMSGLEN + 1] = {};
  DbiGetErrorString(static_cast<DBIResult>(code), text);
  std::string out = text;
  if (info.iError == code) {
    for (const char* c : {info.szContext1, info.szContext2, info.szContext3, info.szContext4})
      if (*c) out += std::string("\n") + c;
  }
  char number[32];
  // For example, code 10 adds the line "(error 10, 0x000A)".
  std::snprintf(number, sizeof number, "\n(error %u, 0x%04X)", code, code);
  return out + number;
}

// Each step runs only while r is still 0, and the cursor and database are closed whichever step
// failed.
unsigned DescribeTable(const std::string& dir, const std::string& name, TableFacts* facts, std::string* error) {
  hDBIDb db = nullptr;
  hDBICur cur = nullptr;
  DBIResult r = DbiInit(nullptr);
  if (r == 0) r = DbiOpenDatabase(dir.c_str(), &db);
  if (r == 0)
    r = DbiOpenTable(db, name.c_str(), nullptr, nullptr, nullptr, 0, dbiREADONLY, dbiOPENSHARED, xltFIELD, 0,
                     nullptr, &cur);
  KxTableInfo i;
  if (r == 0) r = KxDescribeTable(cur, &i);
  // The text is built before the closing calls, while the failing step is still the engine's last
  // error.
  if (r != 0) *error = EngineFailureText(r);
  if (cur) DbiCloseCursor(&cur);
  if (db) DbiCloseDatabase(&db);
  if (r != 0) return r;
  // Facts are filled only on success; the rows appear in this order in the Properties box.
  facts->rows = {
      {"Table", i.path},
      {"Type", i.driver_type + ", level " + std::to_string(i.level)},
      {"Block size", BlockSizeText(i)},
      {"Language driver", i.lang_driver.empty() ? "(none)" : i.lang_driver},
      {"Records", Count(i.record_count, "") + "(" + Count(i.reclaim.deleted_records, "deleted)")},
      {"Fields", std::to_string(i.fields.size()) + ", record length " + std::to_string(i.record_length)},
      {"Memo file", i.memo_file.empty() ? "(none)" : i.memo_file},
      {"Bytes", std::to_string(i.bytes)},
  };
  facts->index_files = i.index_files;
  facts->missing_index_files = i.missing_index_files;
  return 0;
}

}  // namespace kx::app
