// Index file headers: see px_index_headers.h; the byte tables are in
// storage/doc/paradox_format.md and storage/doc/paradox_indexes.md.
#include "storage/paradox/index/px_index_headers.h"

#include <algorithm>
#include <cstring>

#include "storage/core/byte_order.h"
#include "storage/paradox/px_format.h"

namespace kx::storage {
namespace {

constexpr std::size_t kFixedSize = 0x58;
constexpr std::size_t kHeaderUnit = 0x800;

// Rounds up to a whole number of 2048-byte units: 100 gives 2048, 2048 stays 2048 and 2049 gives
// 4096.
std::size_t RoundToUnit(std::size_t n) { return (n + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit; }

}  // namespace

std::vector<std::uint8_t> BuildPxTreeHeader(const PxTreeHeaderInput& in, const PxTreeShape& shape) {
  const PxHeader& t = *in.table;
  const std::size_t n = in.key_fields.size();
  const std::size_t width = TableNameWidth(t.version);
  // The fixed part, two bytes per key field (type and size), the 4-byte run-time pointer and the
  // table-name field. With two key fields and a name width W this is 0x58 + 4 + 4 + W.
  const std::size_t real = kFixedSize + 2 * n + 4 + width;
  // Version 3 headers keep their exact size; later versions are padded with zeros to a 2048-byte
  // multiple.
  const std::size_t size = t.version == 3 ? real : RoundToUnit(real);
  std::vector<std::uint8_t> out(size, 0);
  std::uint8_t* p = out.data();
  // The previous header's fixed bytes are the source of the kept bytes. old_byte falls back to the
  // default when there is no previous header or it is too short to hold that offset.
  const std::vector<std::uint8_t>* old = in.previous != nullptr ? &in.previous->fixed : nullptr;
  auto old_byte = [&](std::size_t at, std::uint8_t dflt) {
    return old != nullptr && old->size() > at ? (*old)[at] : dflt;
  };
  std::uint32_t key_bytes = 0;
  for (const PxField& f : in.key_fields) key_bytes += PxFieldBytes(f.type, f.size);
  // The entry length is the key bytes plus 6. Callers choose the block size with the same key + 6,
  // so both must change together.
  PutLe16(p + 0x00, static_cast<std::uint16_t>(key_bytes + 6));
  PutLe16(p + 0x02, static_cast<std::uint16_t>(size));
  p[0x04] = in.file_type;
  p[0x05] = in.block_kib;
  PutLe32(p + 0x06, shape.entries);
  PutLe16(p + 0x0A, shape.blocks);
  PutLe16(p + 0x0C, shape.blocks);
  // The first block is 1 whenever the tree has any block, and 0 for an empty tree.
  PutLe16(p + 0x0E, shape.blocks == 0 ? 0 : 1);
  PutLe16(p + 0x10, shape.blocks);
  // 0x12: meaning unknown; kept, else the value pxlib writes for a .PX.
  PutLe16(p + 0x12, old != nullptr && GetLe16(old->data() + 0x12) != 0 ? GetLe16(old->data() + 0x12) : 17);
  PutLe16(p + 0x1E, shape.root);
  p[0x20] = shape.levels;
  PutLe16(p + 0x21, static_cast<std::uint16_t>(n));
  p[0x29] = t.sort_order;
  p[0x2C] = in.stamp;
  // Version 3 tree files count their changes in 0x2D; later ones hold 0.
  p[0x2D] = t.version == 3 ? old_byte(0x2D, 1) : 0;
  p[0x38] = old_byte(0x38, 0);
  p[0x39] = t.version;
  PutLe16(p + 0x3A, shape.blocks);
  p[0x3D] = old_byte(0x3D, 0);
  // A small modification counter in tree files; kept, else 1 as pxlib does.
  std::uint32_t counter = old != nullptr ? GetLe32(old->data() + 0x49) : 0;
  // A zero counter, whether read or absent, is written as 1.
  PutLe32(p + 0x49, counter == 0 ? 1 : counter);
  // 0x51 holds the unpadded length, while 0x02 holds the padded size.
  PutLe16(p + 0x51, static_cast<std::uint16_t>(real));
  std::size_t pos = kFixedSize;
  for (const PxField& f : in.key_fields) {
    p[pos++] = f.type;
    p[pos++] = f.size;
  }
  pos += 4;  // run-time pointer: zero
  // At most width - 1 bytes are copied, so a zero from the vector's initial fill always ends the
  // name.
  std::memcpy(p + pos, in.file_name.data(), std::min(in.file_name.size(), width - 1));
  return out;
}

std::vector<std::uint8_t> BuildPxXHeader(const PxXHeaderInput& in) {
  const PxHeader& t = *in.table;
  const PxSecondaryDef& def = *in.def;
  // The X file's old header is the starting point, so its fields, options, index name and unknown
  // bytes carry over. `previous` must not be null.
  PxHeader h = *in.previous;
  h.version = t.version;
  h.sort_order = t.sort_order;
  h.code_page = t.code_page;
  h.sort_order_name = t.sort_order_name;
  h.block_kib = t.block_kib;
  h.auto_inc = t.auto_inc;
  h.record_count = in.records;
  h.blocks_used = h.file_blocks = in.blocks;
  h.first_block = in.blocks == 0 ? 0 : 1;
  h.last_block = in.blocks;
  h.first_free_block = 0;
  h.table_name = in.file_name;
  // A zero size makes BuildPxDataHeader compute the header size for the table's level.
  h.header_size = 0;  // sized afresh for the level
  // The table's family stamp is copied only when both headers reach byte 0x2E.
  if (h.fixed.size() > 0x2E && t.fixed.size() > 0x2E) h.fixed[0x2E] = t.fixed[0x2E];
  std::vector<std::uint8_t> out = BuildPxDataHeader(h, in.now_unix);
  std::uint8_t* p = out.data();
  // One-based number of the first indexed field: table field index 5 gives 6. `table_fields` must
  // not be empty.
  p[0x15] = static_cast<std::uint8_t>(def.table_fields.front() + 1);
  p[0x2C] = 0xFF;
  // On keyed tables, byte 0x2F ties the X file to the .PX stamp. Unkeyed layouts keep the old
  // value, or 0.
  if (def.layout == PxXLayout::kKeyed) p[0x2F] = in.px_stamp;
  else p[0x2F] = in.previous->fixed.size() > 0x2F ? in.previous->fixed[0x2F] : 0;
  if (!HasHeaderExtension(h.file_type, h.version)) return out;

  const std::size_t n = h.fields.size();
  const std::size_t numbers = kFixedSize + GetLe16(p + 0x66);
  // Index field i gets its table field's one-based number and keeps the old 0x8000 mark. Slots
  // past the definition's fields get i + 1. Example: table_fields {4, 1} with old field 0 marked
  // gives 0x8005, 0x0002.
  for (std::size_t i = 0; i < n; ++i) {
    std::uint16_t number = static_cast<std::uint16_t>(i + 1);
    if (i < def.table_fields.size()) {
      number = static_cast<std::uint16_t>(def.table_fields[i] + 1);
      // Only per-field marks are written: an index-wide descending option
      // stays in byte 0x55, where it came from.
      if (i < in.previous->fields.size() && (in.previous->fields[i].number & 0x8000u) != 0) {
        number |= 0x8000u;
      }
    }
    PutLe16(p + numbers + 2 * i, number);
  }
  PutLe16(p + 0x70, 0);
  const bool composite = h.file_type == 6 || h.file_type == 8;
  if (!composite) return out;
  // The index name goes just past the sort-order name that 0x6E locates, plus that name's zero
  // byte.
  const std::size_t name_at = kFixedSize + GetLe16(p + 0x6E) + h.sort_order_name.size() + 1;
  const std::size_t end = name_at + h.index_name.size() + 1;
  // The header grows to the next 2048 multiple and 0x02 is updated. `p` is refetched because
  // resize may move the buffer.
  if (end > out.size()) {
    out.resize(RoundToUnit(end), 0);
    p = out.data();
    PutLe16(p + 0x02, static_cast<std::uint16_t>(out.size()));
  }
  std::memcpy(p + name_at, h.index_name.data(), h.index_name.size());
  // The name's offset is stored relative to kFixedSize, and the unpadded length at 0x51 grows by
  // the name and its zero.
  PutLe16(p + 0x68, static_cast<std::uint16_t>(name_at - kFixedSize));
  PutLe16(p + 0x51, static_cast<std::uint16_t>(GetLe16(p + 0x51) + h.index_name.size() + 1));
  return out;
}

std::uint8_t ChoosePxIndexBlockKib(int level, std::uint8_t previous, std::uint32_t record_size) {
  auto fits = [&](int kib) {
    // For a 700-byte record, 2 KiB gives (2048-6)/700 = 2, which fails. 4 KiB gives 4090/700 = 5,
    // which fits if the level allows it.
    return BlockSizeAllowed(level, kib) && (kib * 1024u - 6) / record_size >= 3;
  };
  // A file keeps its earlier block size whenever that size still fits.
  if (previous != 0 && fits(previous)) return previous;
  for (int kib : {2, 4, 8, 16, 32}) {
    if (fits(kib)) return static_cast<std::uint8_t>(kib);
  }
  return 0;
}

}  // namespace kx::storage
