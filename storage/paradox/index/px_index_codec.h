// Small encodings shared by the Paradox index files: the sign-flipped
// big-endian shorts and longs of index records and of the X files' own
// fields (paradox_indexes.md, "Encodings").
#pragma once

#include <cstdint>

#include "storage/core/byte_order.h"

namespace kx::storage {

// A short of an index record or an X field: big-endian, top bit flipped
// (block 1 is 80 01, 0 is 80 00).
inline void PutPxShort(std::uint8_t* p, std::uint16_t v) { PutBe16(p, v ^ 0x8000u); }
inline std::uint16_t GetPxShort(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(GetBe16(p) ^ 0x8000u);
}
inline void PutPxLong(std::uint8_t* p, std::uint32_t v) { PutBe32(p, v ^ 0x80000000u); }

// Bytes a field takes in a record: its size byte, except BCD (17).
inline int PxFieldWidth(std::uint8_t type, std::uint8_t size) {
  return type == 0x17 ? 17 : size;
}

constexpr std::uint8_t kPxAlpha = 0x01;
constexpr std::uint8_t kPxShortType = 0x03;
constexpr std::uint8_t kPxLongType = 0x04;

}  // namespace kx::storage
