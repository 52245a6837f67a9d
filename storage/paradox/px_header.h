// PxHeader: the header of a Paradox data file (.db) or of any file of its
// family (.px, .Xnn, .Ynn, .XGn, .YGn), parsed into values, and the header
// a rewrite writes back.
//
// Parsing checks what a reader relies on (sizes, counts, field types, the
// offsets of the variable part) and gives DBIERR_HEADERCORRUPT with the
// reason otherwise; it never reads outside the bytes it was given. The
// bytes whose meaning is unknown are kept in `fixed` and copied into the
// header a rewrite writes, so a pack changes only what it must. The layout
// is in storage/doc/paradox_format.md.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/io/env.h"

namespace kx::storage {

struct PxField {
  std::uint8_t type = 0;
  std::uint8_t size = 0;   // header size byte (BCD: decimals)
  std::string name{};      // empty in .px/.Y files
  std::uint16_t number = 0;  // field-number array entry (level 4+ data-like files)
  int offset = 0;          // in the record
  int bytes = 0;           // in the record
};

struct PxHeader {
  // Bytes 0x00-0x77 as read (zero past the end of a short header); the
  // unknown bytes of a rewritten header come from here.
  std::vector<std::uint8_t> fixed;

  std::uint16_t record_size = 0;
  std::uint16_t header_size = 0;
  std::uint8_t file_type = 0;
  std::uint8_t block_kib = 0;
  std::uint32_t record_count = 0;
  std::uint16_t blocks_used = 0;
  std::uint16_t file_blocks = 0;
  std::uint16_t first_block = 0;
  std::uint16_t last_block = 0;
  std::uint16_t index_root = 0;
  std::uint8_t index_levels = 0;
  std::uint16_t key_fields = 0;
  std::uint32_t encryption = 0;    // 0 when plain, whichever place holds it
  std::uint8_t sort_order = 0;     // 0x29
  std::uint8_t version = 0;        // 0x39
  std::uint32_t auto_inc = 0;      // 0x49
  std::uint16_t first_free_block = 0;
  std::uint16_t code_page = 0;     // extension; 0 without one
  std::string table_name;
  std::string sort_order_name;     // level 4+ data-like files
  std::string index_name;          // .XGn files
  std::vector<PxField> fields;

  std::uint32_t block_size() const { return std::uint32_t{block_kib} * 1024; }
  int level() const;
  bool keyed() const { return file_type == 0; }
  bool encrypted() const { return encryption != 0; }
  // Records a block holds: (block size - 6) / record size.
  std::uint32_t capacity() const;
  std::uint64_t BlockOffset(std::uint16_t block) const {
    return header_size + std::uint64_t{block - 1u} * block_size();
  }
};

// Parses a header from the first bytes of a file (`bytes` may hold more).
// `file_size` is the whole file's size (for the block count check).
// Codes: DBIERR_HEADERCORRUPT (context 0 names the problem),
// DBIERR_NOTSUPPORTED for a file of a type this engine does not read.
Status ParsePxHeader(std::span<const std::uint8_t> bytes, std::uint64_t file_size, PxHeader* out);

// Bytes needed to parse the header whose first 0x78 bytes are `head`: the
// header size, at least 0x78.
std::size_t PxHeaderBytesNeeded(std::span<const std::uint8_t> head);

// The header of a data file (.db) with `h`'s values: the fixed part (from
// `h.fixed`, with every known field set from `h`), the extension for level 4
// and later, the variable part, padded to the header size this returns in
// `*header_size` (a multiple of 2048; the exact size for version 3 files).
// Counts and chain ends come from `h`; `now_unix` is the update time.
std::vector<std::uint8_t> BuildPxDataHeader(const PxHeader& h, std::uint32_t now_unix);

// The update time a rewrite writes at 0x60: the Env's date (its clock, so
// that tests fix it) as Unix seconds at midnight. No reader uses the value;
// a whole day keeps a rewrite's bytes the same within the day.
std::uint32_t PxUpdateTime(Env* env);

// The size BuildPxDataHeader gives the header of `h` (it does not depend on
// the counts).
std::uint16_t PxDataHeaderSize(const PxHeader& h);

// Offsets and byte counts of the fields (fills PxField::offset/bytes) and
// the record size they add up to.
int LayoutPxFields(std::vector<PxField>* fields);

}  // namespace kx::storage
