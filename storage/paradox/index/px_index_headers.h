// The headers of the index files a rebuild writes: tree files (.PX, .Ynn,
// .YGn: fixed part, key field list, table name; no extension) and X files
// (.Xnn, .XGn: laid out like a data file's, plus the field numbers of the
// indexed fields and, for .XGn, the index's name).
//
// Values come from three places: the table's new header (level, sort order,
// code page and driver name, block size of X files, the auto-increment
// value, the family stamp 0x2E), the index file's previous header (its
// fields, options, name, and the bytes whose meaning is unknown, which are
// kept), and the rebuild itself (counts, tree shape, the stamps that tie
// the files together, storage/doc/paradox_indexes.md "Family stamps").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/paradox/index/px_secondary_def.h"
#include "storage/paradox/index/px_tree_writer.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

struct PxTreeHeaderInput {
  std::uint8_t file_type = 1;        // 1 (.PX), 4 (.Ynn) or 7 (.YGn)
  const PxHeader* table = nullptr;   // the table's new header
  const PxHeader* previous = nullptr;  // the file's header before, or null
  std::vector<PxField> key_fields;   // the owner's key fields (type, size)
  std::uint8_t block_kib = 2;
  std::uint8_t stamp = 0;            // byte 0x2C
  std::string file_name;             // the file's own name, for the table-name field
};

// The whole header (a multiple of 2048 bytes; the exact size for version 3).
std::vector<std::uint8_t> BuildPxTreeHeader(const PxTreeHeaderInput& in, const PxTreeShape& shape);

struct PxXHeaderInput {
  const PxHeader* previous = nullptr;  // the X file's header before
  const PxSecondaryDef* def = nullptr;
  const PxHeader* table = nullptr;     // the table's new header
  std::uint8_t px_stamp = 0;           // byte 0x2F on keyed tables (the .PX's 0x2C)
  std::string file_name;
  std::uint32_t records = 0;
  std::uint16_t blocks = 0;
  std::uint32_t now_unix = 0;
};

std::vector<std::uint8_t> BuildPxXHeader(const PxXHeaderInput& in);

// The block size (KiB) an index file of a table at `level` gets: `previous`
// (its size before, 0 for a new file) when the level allows it and a block
// holds at least three records of `record_size` bytes, else the smallest
// allowed size of at least 2 KiB that does; 0 when none does.
std::uint8_t ChoosePxIndexBlockKib(int level, std::uint8_t previous, std::uint32_t record_size);

}  // namespace kx::storage
