// TableInfo: what a table's header and members say about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::storage {

struct FieldInfo {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

struct TableInfo {
  std::string path;             // data file
  std::string driver_type;      // "DBASE" or "FOXPRO"
  int level = 0;                // 3, 4, 5, 7, 25
  int version_byte = 0;
  std::uint32_t memo_block_size = 0;  // bytes; 0 when there is no memo file
  std::string lang_driver;      // engine driver name, empty when none is recorded
  std::uint32_t record_count = 0;
  // Records flagged deleted: a pass over every record, so an open leaves
  // it uncounted (deleted_counted false, deleted_count 0) until
  // OpenTable::CountDeleted or Describe counts it, or a rewrite knows it.
  std::uint32_t deleted_count = 0;
  bool deleted_counted = false;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  // What the fields add up to, the deletion flag included; a table where it
  // differs from record_length is refused by rewrites (Restructure).
  std::uint32_t fields_record_length = 0;
  // Other levels whose tables have the very same bytes as this one (levels
  // 4 and 5 without B or G fields; 3, 4 and 5 without a memo file): `level`
  // is the one the engine reads, and the one a set level reads back as.
  std::vector<int> levels_alike;
  std::vector<FieldInfo> fields;
  std::string memo_file;        // full path, empty when none
  // The memo file the header calls for, when it is absent (only an open
  // with OpenOptions::allow_missing_memo gets this far; memo_file is then
  // empty).
  std::string missing_memo_file;
  // Full paths of the index files that belong to the table: its production
  // .mdx / structural .cdx (header flag), the .ndx/.idx files its .inf lists
  // and those the application named (OpenOptions).
  std::vector<std::string> index_files;
  // Index files that belong to the table but are absent (a production flag
  // without its file, an .inf entry without its file): a pack, restructure
  // or regeneration refuses such a table with DBIERR_NOSUCHINDEX.
  std::vector<std::string> missing_index_files;
  bool production_index_flag = false;
  std::uint64_t bytes = 0;      // data + memo + index files

  // Tables kept in blocks (Paradox; empty and zero for the others).
  std::string sort_order;       // how alpha keys sort: "binary", "general", "nordic" ...
  int sort_order_id = -1;       // the header's sort-order byte, -1 when none
  std::uint32_t blocks = 0;     // blocks in the data file
  std::uint32_t blocks_used = 0;  // blocks on the chain; the others are free
  // Bytes no record uses: the slack of the blocks in use and the free blocks.
  std::uint64_t free_bytes = 0;
  std::vector<std::string> key_fields;  // the primary key, leading fields
};

}  // namespace kx::storage
