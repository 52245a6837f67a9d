// PxHeader parsing and building: see px_header.h; the byte table is in
// storage/doc/paradox_format.md.
#include "storage/paradox/px_header.h"

#include <algorithm>
#include <cstring>

#include "storage/base/codes.h"
#include "storage/core/byte_order.h"
#include "storage/paradox/px_format.h"

namespace kx::storage {
namespace {

// Length of the fixed header; offsets in the extension are stored relative to it.
constexpr std::size_t kFixedSize = 0x58;
// Fixed header plus the 32-byte extension.
constexpr std::size_t kExtendedSize = 0x78;
// Unit that header sizes other than version 3 are rounded up to when written.
constexpr std::uint16_t kHeaderUnit = 0x800;

Status Corrupt(const std::string& why) {
  return Status::Error(DBIERR_HEADERCORRUPT, "corrupt Paradox header: " + why, why);
}

// Reads a NUL-terminated string that must end before `end`.
bool ReadCString(std::span<const std::uint8_t> b, std::size_t* pos, std::size_t end,
                 std::string* out) {
  // Scans for a NUL before `end`. On failure `*pos` is left as it was; on success it moves past
  // the NUL.
  std::size_t p = *pos;
  while (p < end && b[p] != 0) ++p;
  if (p >= end) return false;
  out->assign(reinterpret_cast<const char*>(b.data() + *pos), p - *pos);
  *pos = p + 1;
  return true;
}

// Stops at the first NUL or after `width` bytes; the caller has checked that pos + width lies
// within the span.
std::string FixedString(std::span<const std::uint8_t> b, std::size_t pos, std::size_t width) {
  std::size_t n = 0;
  while (n < width && b[pos + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(b.data() + pos), n);
}

std::size_t VariableStart(std::uint8_t file_type, std::uint8_t version) {
  return HasHeaderExtension(file_type, version) ? kExtendedSize : kFixedSize;
}

// The header bytes the variable part takes before the field numbers.
std::size_t RealDataHeaderSize(const PxHeader& h) {
  // Sums the variable part. For version 12, two fields named "Id" and "Name", and a 5-character
  // sort order name: 120 + 4 + 4 + 8 + 261 + 3 + 5 + 4 + 6 = 415. File type 0 is passed because a
  // data file is data-like.
  const std::size_t n = h.fields.size();
  std::size_t size = VariableStart(0, h.version) + 2 * n + 4 + 4 * n + TableNameWidth(h.version);
  for (const PxField& f : h.fields) size += f.name.size() + 1;
  if (h.version >= 5) size += 2 * n + h.sort_order_name.size() + 1;
  return size;
}

// Walks the same layout BuildPxDataHeader writes: type/size pairs, 4 bytes, per-field words
// (data-like only), the table name, field names, then the items the extension's offsets point at.
// It never reads past the smaller of the span and header_size.
Status ParseFields(std::span<const std::uint8_t> b, PxHeader* h) {
  const std::size_t end = std::min<std::size_t>(b.size(), h->header_size);
  const bool data_like = IsDataLike(h->file_type);
  const std::size_t n = h->fields.size();
  std::size_t pos = VariableStart(h->file_type, h->version);
  if (pos + 2 * n + 4 > end) return Corrupt("field list runs past the header");
  for (std::size_t i = 0; i < n; ++i) {
    PxField& f = h->fields[i];
    f.type = b[pos + 2 * i];
    f.size = b[pos + 2 * i + 1];
    if (FindPxFieldType(f.type) == nullptr) {
      return Status::Error(DBIERR_NOTSUPPORTED,
                           "field " + std::to_string(i + 1) + " has unknown type code " +
                               std::to_string(f.type));
    }
    if (!PxFieldSizeValid(f.type, f.size)) {
      return Corrupt("field " + std::to_string(i + 1) + " has an impossible size " +
                     std::to_string(f.size));
    }
    // Field numbers default to 1..n; an extension's number list replaces them.
    f.number = static_cast<std::uint16_t>(i + 1);
  }
  pos += 2 * n + 4;
  if (data_like) pos += 4 * n;
  const std::size_t width = TableNameWidth(h->version);
  if (pos + width > end) return Corrupt("table name runs past the header");
  h->table_name = FixedString(b, pos, width);
  pos += width;
  // Index files end after the table name.
  if (!data_like) return Status::OK();
  for (std::size_t i = 0; i < n; ++i) {
    if (!ReadCString(b, &pos, end, &h->fields[i].name)) {
      return Corrupt("field name " + std::to_string(i + 1) + " runs past the header");
    }
  }
  if (!HasHeaderExtension(h->file_type, h->version)) return Status::OK();
  // The offsets of the extension locate what follows the names (they also
  // step over the per-field bytes of encrypted tables).
  std::size_t numbers = kFixedSize + GetLe16(b.data() + 0x66);
  if (numbers + 2 * n > end) return Corrupt("field numbers run past the header");
  for (std::size_t i = 0; i < n; ++i) h->fields[i].number = GetLe16(b.data() + numbers + 2 * i);
  std::size_t sort_name = kFixedSize + GetLe16(b.data() + 0x6E);
  if (!ReadCString(b, &sort_name, end, &h->sort_order_name)) {
    return Corrupt("sort order name runs past the header");
  }
  // An offset of 0 means the header holds no index name.
  if (std::uint16_t index_name = GetLe16(b.data() + 0x68); index_name != 0) {
    std::size_t at = kFixedSize + index_name;
    if (!ReadCString(b, &at, end, &h->index_name)) return Corrupt("index name runs past the header");
  }
  return Status::OK();
}

}  // namespace

int PxHeader::level() const { return LevelOfVersion(version); }

// For example, 2048-byte blocks and 100-byte records give (2048 - 6) / 100 = 20; a zero record
// size gives 0.
std::uint32_t PxHeader::capacity() const {
  return record_size == 0 || block_size() < 6 ? 0 : (block_size() - 6) / record_size;
}

// Never less than 0x78, so the first read always covers the extension; the word at 2 is the header
// size.
std::size_t PxHeaderBytesNeeded(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return kExtendedSize;
  return std::max<std::size_t>(kExtendedSize, GetLe16(head.data() + 2));
}

// Lays fields end to end and returns the record size: an A10, an S and a BCD get offsets 0, 10 and
// 12 and a total of 29.
int LayoutPxFields(std::vector<PxField>* fields) {
  int offset = 0;
  for (PxField& f : *fields) {
    f.offset = offset;
    f.bytes = PxFieldBytes(f.type, f.size);
    offset += f.bytes;
  }
  return offset;
}

// Checks run from the fixed fields to the variable part to the record layout. `out` is assigned
// only when all of them pass.
Status ParsePxHeader(std::span<const std::uint8_t> b, std::uint64_t file_size, PxHeader* out) {
  PxHeader h;
  if (b.size() < kFixedSize) return Corrupt("file is shorter than a header");
  const std::uint8_t* p = b.data();
  h.record_size = GetLe16(p + 0x00);
  h.header_size = GetLe16(p + 0x02);
  h.file_type = p[0x04];
  h.block_kib = p[0x05];
  h.record_count = GetLe32(p + 0x06);
  h.blocks_used = GetLe16(p + 0x0A);
  h.file_blocks = GetLe16(p + 0x0C);
  h.first_block = GetLe16(p + 0x0E);
  h.last_block = GetLe16(p + 0x10);
  h.index_root = GetLe16(p + 0x1E);
  h.index_levels = p[0x20];
  // Read as signed so that a huge count shows as negative and is rejected.
  const auto num_fields = static_cast<std::int16_t>(GetLe16(p + 0x21));
  h.key_fields = GetLe16(p + 0x23);
  h.sort_order = p[0x29];
  h.version = p[0x39];
  h.auto_inc = GetLe32(p + 0x49);
  h.first_free_block = GetLe16(p + 0x4D);

  if (LevelOfVersion(h.version) == 0) {
    return Status::Error(DBIERR_NOTSUPPORTED,
                         "not a Paradox table: version byte " + std::to_string(h.version));
  }
  if (h.file_type > 8) return Corrupt("file type " + std::to_string(h.file_type));
  if (h.block_kib == 0 || h.block_kib > 32) {
    return Corrupt("block size " + std::to_string(h.block_kib) + " KiB");
  }
  if (h.record_size == 0) return Corrupt("record size 0");
  if (h.header_size < kFixedSize) return Corrupt("header size " + std::to_string(h.header_size));
  // A block must hold its 6-byte header and at least one record.
  if (h.block_size() < 6u + h.record_size) return Corrupt("a record is larger than a block");
  if (num_fields <= 0 || num_fields > 255) {
    return Corrupt("field count " + std::to_string(num_fields));
  }
  if (h.key_fields > num_fields) return Corrupt("more key fields than fields");
  // The header may be shorter than header_size only where the file itself ends sooner.
  if (b.size() < std::min<std::size_t>(h.header_size, file_size)) {
    return Corrupt("header is cut short");
  }
  const bool ext = HasHeaderExtension(h.file_type, h.version);
  if (ext && h.header_size < kExtendedSize) return Corrupt("header too short for its level");
  // Files with the extension keep the encryption word inside it, so 0x25 is read only in files
  // without it.
  h.encryption = ext ? GetLe32(p + 0x5C) : GetLe32(p + 0x25);
  if (ext) h.code_page = GetLe16(p + 0x6A);
  // Keeps the raw first 0x78 bytes, zero-padded, so BuildPxDataHeader can carry over bytes it does
  // not set.
  h.fixed.assign(kExtendedSize, 0);
  std::memcpy(h.fixed.data(), p, std::min<std::size_t>(b.size(), kExtendedSize));
  h.fields.resize(static_cast<std::size_t>(num_fields));
  Status s = ParseFields(b.first(std::min<std::size_t>(b.size(), h.header_size)), &h);
  if (!s.ok()) return s;
  // Non-data-like (index) records carry 6 bytes beyond their fields.
  int record = LayoutPxFields(&h.fields) + (IsDataLike(h.file_type) ? 0 : 6);
  if (record != h.record_size) {
    return Corrupt("record size " + std::to_string(h.record_size) + " does not match its fields (" +
                   std::to_string(record) + ")");
  }
  if (h.record_count > 0 && (h.first_block == 0 || h.last_block == 0)) {
    return Corrupt("records but no block chain");
  }
  *out = std::move(h);
  return Status::OK();
}

// Converts today's date to Unix seconds at midnight, clamping dates before 1970 to 0. For
// 1970-03-01: era 4, yoe 370, doy 0, doe 135139, days 584388 + 135139 - 719468 = 59, giving
// 5097600 seconds.
std::uint32_t PxUpdateTime(Env* env) {
  int y = 1970, m = 1, d = 1;
  env->Today(&y, &m, &d);
  // Days from 1970-01-01 (Howard Hinnant's days_from_civil).
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
  return days < 0 ? 0 : static_cast<std::uint32_t>(days * 86400);
}

// Version 3 takes the exact size. Otherwise an existing size that fits and is a multiple of 0x800
// is kept, or the size is rounded up: 415 becomes 2048.
std::uint16_t PxDataHeaderSize(const PxHeader& h) {
  const std::size_t real = RealDataHeaderSize(h);
  if (h.version == 3) return static_cast<std::uint16_t>(real);
  if (h.header_size >= real && h.header_size % kHeaderUnit == 0) return h.header_size;
  return static_cast<std::uint16_t>((real + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit);
}

// Starts from the copied fixed bytes and overwrites every field it knows, so unknown bytes from a
// parsed source survive.
std::vector<std::uint8_t> BuildPxDataHeader(const PxHeader& h, std::uint32_t now_unix) {
  const std::uint16_t size = PxDataHeaderSize(h);
  const bool ext = h.version >= 5;
  const std::size_t n = h.fields.size();
  std::vector<std::uint8_t> out(size, 0);
  std::uint8_t* p = out.data();
  if (h.fixed.size() >= kFixedSize) std::memcpy(p, h.fixed.data(), kFixedSize);
  // The source's extension is reused only when its word at 0x58 exceeds 0x100; a header built here
  // stores 0x100 plus the version there.
  const bool source_ext = h.fixed.size() >= kExtendedSize && GetLe16(h.fixed.data() + 0x58) > 0x100;
  if (ext && source_ext) std::memcpy(p + kFixedSize, h.fixed.data() + kFixedSize, 0x20);

  PutLe16(p + 0x00, h.record_size);
  PutLe16(p + 0x02, size);
  p[0x04] = h.file_type;
  p[0x05] = h.block_kib;
  PutLe32(p + 0x06, h.record_count);
  PutLe16(p + 0x0A, h.blocks_used);
  PutLe16(p + 0x0C, h.file_blocks);
  PutLe16(p + 0x0E, h.first_block);
  PutLe16(p + 0x10, h.last_block);
  // A nonzero source value is kept; only a zero word becomes 12.
  if (GetLe16(p + 0x12) == 0) PutLe16(p + 0x12, 12);
  p[0x14] = 0;
  p[0x15] = 0;
  PutLe16(p + 0x1E, 0);
  p[0x20] = 0;
  PutLe16(p + 0x21, static_cast<std::uint16_t>(n));
  PutLe16(p + 0x23, h.key_fields);
  PutLe32(p + 0x25, ext ? 0xFF00FF00u : 0u);
  p[0x29] = h.sort_order;
  p[0x2A] = 0;
  p[0x2B] = 0;
  p[0x2C] = 0;
  p[0x2F] = 0;
  p[0x39] = h.version;
  PutLe16(p + 0x3A, h.file_blocks);
  PutLe16(p + 0x3E, 0x0F1F);
  PutLe32(p + 0x40, 0);
  PutLe32(p + 0x44, 0);
  PutLe32(p + 0x49, h.auto_inc);
  PutLe16(p + 0x4D, h.first_free_block);
  p[0x4F] = 0;
  const std::size_t real = RealDataHeaderSize(h);
  // Version 3 files leave the word 0; version 4 files hold 6 more than the
  // bytes used (seen in every such file; the reason is unknown).
  PutLe16(p + 0x51, static_cast<std::uint16_t>(h.version == 3 ? 0 : h.version == 4 ? real + 6 : real));
  p[0x56] = ext ? 0x20 : 0;

  // The variable part follows the order ParseFields reads it in.
  std::size_t pos = VariableStart(0, h.version);
  for (std::size_t i = 0; i < n; ++i) {
    p[pos++] = h.fields[i].type;
    p[pos++] = h.fields[i].size;
  }
  // These bytes stay zero because the buffer starts zeroed.
  pos += 4 + 4 * n;  // run-time pointers: zero
  const std::size_t width = TableNameWidth(h.version);
  // Truncates to width - 1 so a NUL always ends the name.
  std::memcpy(p + pos, h.table_name.data(), std::min(h.table_name.size(), width - 1));
  pos += width;
  for (const PxField& f : h.fields) {
    // Each name's NUL comes from the zeroed buffer; pos simply steps past it.
    std::memcpy(p + pos, f.name.data(), f.name.size());
    pos += f.name.size() + 1;
  }
  // Versions below 5 end after the field names.
  if (!ext) return out;
  const std::size_t numbers = pos;
  // Numbers are always written 1..n, whatever numbers the parsed source had.
  for (std::size_t i = 0; i < n; ++i, pos += 2) PutLe16(p + pos, static_cast<std::uint16_t>(i + 1));
  const std::size_t sort_name = pos;
  std::memcpy(p + pos, h.sort_order_name.data(), h.sort_order_name.size());

  PutLe16(p + 0x58, static_cast<std::uint16_t>(0x100 + h.version));
  PutLe16(p + 0x5A, static_cast<std::uint16_t>(0x100 + h.version));
  PutLe32(p + 0x5C, 0);
  PutLe32(p + 0x60, now_unix);
  PutLe16(p + 0x64, static_cast<std::uint16_t>(n + 1));
  // Stored relative to 0x58, as ParseFields adds kFixedSize back.
  PutLe16(p + 0x66, static_cast<std::uint16_t>(numbers - kFixedSize));
  // An index name offset of 0, which ParseFields reads as no index name.
  PutLe16(p + 0x68, 0);
  PutLe16(p + 0x6A, h.code_page);
  if (p[0x6C] == 0) p[0x6C] = 1;
  p[0x6D] = 1;
  // Also relative to 0x58, pointing at the sort order name that follows the field numbers.
  PutLe16(p + 0x6E, static_cast<std::uint16_t>(sort_name - kFixedSize));
  std::memset(p + 0x72, 0, 6);
  return out;
}

}  // namespace kx::storage
