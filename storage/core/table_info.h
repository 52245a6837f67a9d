// TableInfo: what a table's header and members say about it, in one shape
// for every family. The facade reports it for a table of any family, and
// the engine's KxDescribeTable hands it on as it is. What only one family
// has (a version byte, a production-index flag, blocks, key fields) is in
// that family's part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::storage {

struct FieldInfo {
  std::string name;
  char type = 'C';  // the family's own type letter
  int length = 0;
  int decimals = 0;
  // The name as UTF-8, read by the table's code page; a byte that has no
  // character there is given as "\xNN" (filled in by the engine).
  std::string name_utf8{};
};

// What the block size measures: the blocks of the data file itself
// (Paradox) or those of the memo file (dBASE, FoxPro).
enum class BlockSizeOf { kNone, kTable, kMemoFile };

// What a pack would give back.
struct Reclaimable {
  // Records flagged deleted: a pass over every record, so an open leaves
  // it uncounted (counted false, deleted_records 0) until
  // OpenTable::CountDeleted counts it, or a rewrite knows it. A family
  // that removes deleted records at once has none, counted.
  std::uint32_t deleted_records = 0;
  bool counted = false;
  // Data-file bytes no live record uses: the deleted records' (known once
  // counted); in a table kept in blocks, the free blocks and the unused
  // room in the blocks in use.
  std::uint64_t free_bytes = 0;
};

// What only a dBASE or FoxPro table has.
struct DbaseFacts {
  int version_byte = 0;
  std::uint16_t header_length = 0;
  bool production_index_flag = false;  // header byte 28
};

// What only a Paradox table has: its data file is kept in blocks.
struct ParadoxFacts {
  std::string sort_order;       // how alpha keys sort: "binary", "general", "nordic" ...
  int sort_order_id = -1;       // the header's sort-order byte, -1 when none
  std::uint32_t blocks = 0;     // blocks in the data file
  std::uint32_t blocks_used = 0;  // blocks on the chain; the others are free
  std::vector<std::string> key_fields;  // the primary key, leading fields
};

struct TableInfo {
  std::string path;             // data file
  std::string family;           // the family's name: "dBASE", "Paradox"
  std::string driver_type;      // "DBASE", "FOXPRO", "PARADOX"
  int level = 0;                // dBASE 3, 4, 5, 7, FoxPro 25; Paradox 3, 4, 5, 7
  std::uint32_t block_size = 0;  // bytes; 0 when the table has no blocks of either kind
  BlockSizeOf block_size_of = BlockSizeOf::kNone;
  std::string lang_driver;      // engine driver name, empty when none is recorded
  std::uint32_t record_count = 0;
  Reclaimable reclaim;
  std::uint16_t record_length = 0;
  // What the fields add up to, the dBASE deletion flag included, for a
  // family that checks it against record_length (0 otherwise); a table
  // where they differ is refused by rewrites (Restructure).
  std::uint32_t fields_record_length = 0;
  // Other levels whose tables have the very same bytes as this one (levels
  // 4 and 5 without B or G fields; 3, 4 and 5 without a memo file): `level`
  // is the one the engine reads, and the one a set level reads back as.
  std::vector<int> levels_alike;
  std::vector<FieldInfo> fields;
  std::string memo_file;        // the memo or blob file, full path; empty when none
  // The memo file the header calls for, when it is absent (only an open
  // with OpenOptions::allow_missing_memo gets this far; memo_file is then
  // empty).
  std::string missing_memo_file;
  // Full paths of the index files that belong to the table: those its
  // header or family names (a production .mdx or structural .cdx, the
  // .ndx/.idx files an .inf lists, a Paradox .px and its secondaries) and
  // those the application named (OpenOptions).
  std::vector<std::string> index_files;
  // Index files that belong to the table but are absent: a pack,
  // restructure or regeneration refuses such a table with
  // DBIERR_NOSUCHINDEX.
  std::vector<std::string> missing_index_files;
  std::uint64_t bytes = 0;      // data + memo or blob + index files
  // The facts of the table's own family; the other family's part stays empty.
  DbaseFacts dbase;
  ParadoxFacts paradox;
};

}  // namespace kx::storage
