// Paradox table files: the constants of the format that every part of
// storage/paradox shares: file types, levels and their version bytes, block
// sizes per level, and the field types with their sizes and first levels.
// storage/doc/paradox_format.md describes the layout in prose.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kx::storage {

// Byte 0x04 of every Paradox file.
enum class PxFileType : std::uint8_t {
  kKeyedData = 0,
  kPrimaryIndex = 1,
  kUnkeyedData = 2,
  kSecondaryData = 3,        // non-maintained .Xnn
  kSecondaryTree = 4,        // .Ynn
  kMaintainedSecondary = 5,  // maintained .Xnn
  kCompositeData = 6,        // non-maintained .XGn
  kCompositeTree = 7,        // .YGn
  kMaintainedComposite = 8,  // maintained .XGn
};

// True for the files that carry field names (data and .X files).
bool IsDataLike(std::uint8_t file_type);

// Table levels as the engine names them, and the version byte (0x39) each
// is written with. Version 3 (the older level-3 files) is read and kept on a
// pack, never produced by a level change.
int LevelOfVersion(std::uint8_t version);       // 0 when the byte is no Paradox version
std::uint8_t VersionForLevel(int level);        // 0 for a level Paradox has not
bool IsParadoxLevel(int level);                 // 3, 4, 5, 7
// Width of the table-name field of the header: 261 at version 12, else 79.
int TableNameWidth(std::uint8_t version);
// Whether the header has the 32-byte extension at 0x58 (data-like files of
// version 5 and later).
bool HasHeaderExtension(std::uint8_t file_type, std::uint8_t version);

// Block sizes in KiB a level accepts for its data file (see
// storage/doc/paradox_format.md for the reasons).
bool BlockSizeAllowed(int level, int block_kib);
// "1, 2, 3, 4" for messages.
std::string AllowedBlockSizes(int level);

// What a file is, from its first bytes (at least 0x3A of them), when those
// are a Paradox header or a blob file's header block: "Paradox table",
// "Paradox primary index (.px)", "Paradox secondary index",
// "Paradox blob file (.mb)"; null when they are none of these. For a user
// who names such a file where a table of another family is expected.
const char* ParadoxFileKind(std::span<const std::uint8_t> prefix);

// Field type codes (header field info byte 0).
namespace px_type {
constexpr std::uint8_t kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04,
                       kMoney = 0x05, kNumber = 0x06, kLogical = 0x09, kMemo = 0x0C,
                       kBinary = 0x0D, kFmtMemo = 0x0E, kOle = 0x0F, kGraphic = 0x10,
                       kTime = 0x14, kTimestamp = 0x15, kAutoInc = 0x16, kBcd = 0x17,
                       kBytes = 0x18;
}  // namespace px_type

struct PxFieldType {
  std::uint8_t code;
  char letter;          // the letter the engine shows: A D S I $ N L M B F O G T @ + # Y
  const char* name;
  int first_level;      // the lowest level whose tables may hold it
};

// Null for an unknown code.
const PxFieldType* FindPxFieldType(std::uint8_t code);
// Null for an unknown letter.
const PxFieldType* FindPxFieldTypeByLetter(char letter);
bool IsBlobType(std::uint8_t code);
// Bytes the field takes in a record: the size byte, except BCD (17).
int PxFieldBytes(std::uint8_t code, std::uint8_t size);
// Whether `size` is a size a field of this type may have.
bool PxFieldSizeValid(std::uint8_t code, std::uint8_t size);

}  // namespace kx::storage
