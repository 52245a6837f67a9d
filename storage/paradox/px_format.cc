// Paradox format constants: see px_format.h.
#include "storage/paradox/px_format.h"

#include "storage/core/byte_order.h"

namespace kx::storage {
namespace {

// One entry per type: code, letter, name and the lowest level that has it. Lookups scan it in
// order.
constexpr PxFieldType kTypes[] = {
    {px_type::kAlpha, 'A', "Alpha", 3},       {px_type::kDate, 'D', "Date", 3},
    {px_type::kShort, 'S', "Short", 3},       {px_type::kLong, 'I', "Long", 5},
    {px_type::kMoney, '$', "Money", 3},       {px_type::kNumber, 'N', "Number", 3},
    {px_type::kLogical, 'L', "Logical", 5},   {px_type::kMemo, 'M', "Memo", 4},
    {px_type::kBinary, 'B', "Binary", 4},     {px_type::kFmtMemo, 'F', "Formatted memo", 4},
    {px_type::kOle, 'O', "OLE", 4},           {px_type::kGraphic, 'G', "Graphic", 4},
    {px_type::kTime, 'T', "Time", 5},         {px_type::kTimestamp, '@', "Timestamp", 5},
    {px_type::kAutoInc, '+', "Autoincrement", 5}, {px_type::kBcd, '#', "BCD", 5},
    {px_type::kBytes, 'Y', "Bytes", 5},
};

}  // namespace

// The data file types and the three .X kinds (0, 2, 3, 5, 6, 8); the index tree files 1, 4 and 7
// carry no field names.
bool IsDataLike(std::uint8_t t) {
  return t == 0 || t == 2 || t == 3 || t == 5 || t == 6 || t == 8;
}

// Maps each version byte to its level, for example 7 gives 4, 11 gives 5 and 12 gives 7; unknown
// bytes give 0.
int LevelOfVersion(std::uint8_t v) {
  if (v == 3 || v == 4) return 3;
  if (v >= 5 && v <= 9) return 4;
  if (v == 10 || v == 11) return 5;
  if (v == 12) return 7;
  return 0;
}

// Produces the highest version byte of each level, so version 3 is never produced; any other level
// gives 0.
std::uint8_t VersionForLevel(int level) {
  switch (level) {
    case 3: return 4;
    case 4: return 9;
    case 5: return 11;
    case 7: return 12;
    default: return 0;
  }
}

bool IsParadoxLevel(int level) { return VersionForLevel(level) != 0; }

int TableNameWidth(std::uint8_t version) { return version >= 12 ? 261 : 79; }

bool HasHeaderExtension(std::uint8_t file_type, std::uint8_t version) {
  return version >= 5 && IsDataLike(file_type);
}

// Tests for the blob header block first, since it is not laid out like a table header. It then
// requires a known version byte, a file type up to 8, 1-32 KiB blocks and a header size of at
// least 0x58 in whole 0x100 units. Types 3-8 are all reported as secondary indexes.
const char* ParadoxFileKind(std::span<const std::uint8_t> b) {
  if (b.size() < 0x3A) return nullptr;
  // Header block of a blob file: type 0, one 4 KiB unit, 4 KiB block sizes.
  if (b[0] == 0 && GetLe16(b.data() + 1) == 1 && GetLe16(b.data() + 0x0B) == 0x1000 &&
      GetLe16(b.data() + 0x0D) == 0x1000)
    return "Paradox blob file (.mb)";
  const std::uint16_t header_size = GetLe16(b.data() + 2);
  const std::uint8_t type = b[4], block_kib = b[5];
  if (LevelOfVersion(b[0x39]) == 0 || type > 8 || block_kib == 0 || block_kib > 32 ||
      header_size < 0x58 || header_size % 0x100 != 0)
    return nullptr;
  if (type == 0 || type == 2) return "Paradox table";
  return type == 1 ? "Paradox primary index (.px)" : "Paradox secondary index";
}

// Levels 3 and 4 address at most 4 KiB blocks (their products knew no
// larger ones; 3 KiB is theirs alone). Levels 5 and 7 take the powers of two
// from 1 to 32 KiB.
bool BlockSizeAllowed(int level, int kib) {
  if (level == 3 || level == 4) return kib >= 1 && kib <= 4;
  if (level == 5 || level == 7) return kib == 1 || kib == 2 || kib == 4 || kib == 8 || kib == 16 || kib == 32;
  return false;
}

// Lists the sizes in bytes: level 3 gives "1024, 2048, 3072, 4096", level 7 gives "1024, 2048,
// 4096, 8192, 16384, 32768", and an unknown level gives an empty string.
std::string AllowedBlockSizes(int level) {
  std::string out;
  for (int kib : {1, 2, 3, 4, 8, 16, 32}) {
    if (!BlockSizeAllowed(level, kib)) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(kib * 1024);
  }
  return out;
}

const PxFieldType* FindPxFieldType(std::uint8_t code) {
  for (const PxFieldType& t : kTypes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

const PxFieldType* FindPxFieldTypeByLetter(char letter) {
  // Lower-case letters are accepted by upper-casing them; symbol letters such as '$' pass
  // unchanged.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const PxFieldType& t : kTypes) {
    if (t.letter == letter) return &t;
  }
  return nullptr;
}

// The codes 0x0C through 0x10 are exactly memo, binary, formatted memo, OLE and graphic.
bool IsBlobType(std::uint8_t c) { return c >= px_type::kMemo && c <= px_type::kGraphic; }

// For BCD the size byte holds the decimals, so the record always takes 17 bytes.
int PxFieldBytes(std::uint8_t code, std::uint8_t size) {
  return code == px_type::kBcd ? 17 : size;
}

bool PxFieldSizeValid(std::uint8_t code, std::uint8_t size) {
  switch (code) {
    case px_type::kAlpha: case px_type::kBytes: return size >= 1;
    case px_type::kDate: case px_type::kLong: case px_type::kTime: case px_type::kAutoInc:
      return size == 4;
    case px_type::kShort: return size == 2;
    case px_type::kMoney: case px_type::kNumber: case px_type::kTimestamp: return size == 8;
    case px_type::kLogical: return size == 1;
    // BCD's size is its decimals, so 0 is allowed.
    case px_type::kBcd: return size <= 32;
    case px_type::kMemo: case px_type::kBinary: case px_type::kFmtMemo: case px_type::kOle:
    case px_type::kGraphic:
      // For blob types the size is the record's leader length: 10 to 250 bytes.
      return size >= 10 && size <= 250;
    default: return false;
  }
}

}  // namespace kx::storage
