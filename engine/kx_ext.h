// The engine's own extension calls, beyond the historic API: what the
// command-line tool needs to describe a table. Same rules as dbi.h: a
// result code, the last-error record on failure, no exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dbi_types.h"
#include "storage/core/table_info.h"

namespace kx {

// What the engine reports of a table of either family: storage's own
// description, handed on as it is (storage/core/table_info.h).
using KxTableInfo = storage::TableInfo;
using KxFieldInfo = storage::FieldInfo;

// One problem a check found: the file, the place in it (a record and
// field, a memo block, an index tag and entry; empty for the whole file),
// what is wrong, and the corrupt code an operation on it would give.
struct KxCheckProblem {
  DBIResult code = 0;
  std::string file;
  std::string place;
  std::string what;
};

struct KxCheckReport {
  std::vector<KxCheckProblem> problems;  // empty: healthy
  std::uint32_t records = 0;
  std::uint64_t memos = 0;
  std::uint32_t index_tags = 0;
  std::uint64_t index_keys = 0;
  std::uint64_t problems_left_out = 0;  // more of a kind than are listed
};

// Checks table `pszTableName` of the database for damage: header, record
// count against file size, field contents, memo or blob chains, every index
// against the records. Reads only; takes the table shared. 0 with an empty
// report: healthy; 0 with problems: damaged; otherwise the table could not
// be checked (no such table, busy, I/O, not supported) and the code says why.
DBIResult KxCheckTable(hDBIDb hDb, const char* pszTableName, KxCheckReport* report);

// Describes the table behind an open cursor. Counting its deleted records
// takes a pass over them; without `count_deleted` only headers are read and
// the count stays 0.
DBIResult KxDescribeTable(hDBICur hCursor, KxTableInfo* info, bool count_deleted = true);

// Names index files (.ndx, .idx, .mdx, .cdx in the table's folder) that the
// application attaches to a table of the database besides those the table
// names itself. From then on opens, packs, restructures and regenerations of
// that table in this database keep them up to date. An empty list forgets
// them. A file that is not there is reported when the table is opened.
DBIResult KxSetIndexFiles(hDBIDb hDb, const char* pszTableName, const std::vector<std::string>& files);

// An index that belongs to a table but is absent (the header says it has a
// production index and there is none, or its .inf names a file that is not
// there) makes packs, restructures and regenerations refuse with
// DBIERR_NOSUCHINDEX. With `drop` true they go on for that table in this
// database: the new family no longer names the absent index (the header's
// production flag or the .inf entry is cleared in the same commit), and a
// progress message says so.
DBIResult KxSetDropMissingIndexes(hDBIDb hDb, const char* pszTableName, bool drop);

// The four contexts of the last error (DbiGetErrorInfo's szContext1..4) as
// recorded, without the record's cut at DBIMAXMSGLEN characters; empty
// strings where none was given. Does not change the last error.
DBIResult KxGetErrorContexts(std::vector<std::string>* contexts);

}  // namespace kx
