// TableLayout and TableWriter: a new table described field by field, and
// the writer that appends its records (api/table_writer.h CreateTable picks
// the family from the path's extension).
//
// For tests, the demo, the benchmark and tools/gentable. A writer writes a
// fresh table in one pass and is not a crash-safe update path: the files
// are created with O_EXCL (an existing table is never overwritten,
// DBIERR_WRITEERR/EEXIST) and are complete only after Finish, which syncs
// them and their directory. Levels, field type letters and the meaning of
// the block size are the family's (dBASE: storage/doc/dbf_format.md,
// "Levels").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/core/table_info.h"

namespace kx::storage {

// The values below are dBASE's; another family says in its creator what
// level, type letters and block size mean for it.
struct TableLayout {
  int level = 4;                      // 3, 4, 5, 7 or 25 (FoxPro 2.x)
  // Types of the level: C N F D L M at every level but F at 3; B G at 5
  // and 7; G P at 25; I + O @ at 7. Fixed widths (D 8, L 1, memos 10,
  // I/+ 4, O/@ 8) are filled in; C 1-254, N/F 1-20 (N 1-19 at level 3).
  std::vector<FieldInfo> fields;
  std::uint32_t memo_block_size = 0;  // 0: 512 (dBASE), 64 (FoxPro); level 3 is always 512
  // The language driver, by catalogue name; empty: DBWINUS0 (at level 3
  // recorded as 0, as engine-made tables have it). Level 7 records the name
  // too. A driver the level cannot take is DBIERR_INVALIDLANGDRV.
  std::string lang_driver;
  int ldid = -1;                      // >= 0: byte 29 exactly as given, overriding lang_driver
};

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Appends one record. values[i] is field i's text:
  //   C left-aligned and blank-padded; N/F right-aligned; D "YYYYMMDD" (or
  //   empty); L one letter; M, B, G, P the memo's bytes (empty: no memo);
  //   I and + a decimal integer; O a decimal number; @ "YYYYMMDDhhmmss" with
  //   optional ".mmm". Empty I, +, O, @ values are written as zero bytes.
  // A value wider than its field or not of its type is DBIERR_INVALIDPARAM.
  // `deleted` writes the '*' flag.
  virtual Status Append(const std::vector<std::string>& values, bool deleted) = 0;
  // Writes the header (with the next value of + fields), the 0x1A end mark
  // and the memo header; syncs.
  virtual Status Finish() = 0;
};

}  // namespace kx::storage
