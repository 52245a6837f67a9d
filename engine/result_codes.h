// The engine's result codes and their texts, in one table.
//
// A code is a category (high byte) plus a detail (low byte). Codes that the
// component names keep their historic numbers; the others are our own in the
// same scheme. The codes storage returns are defined once, in
// storage/base/codes.h; this header adds those only the engine API returns.
// ResultText never returns null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/base/codes.h"

namespace kx {

constexpr std::uint16_t ERRBASE_NONE = 0x0000;
constexpr std::uint16_t ERRBASE_NOTFOUND = 0x2200;
constexpr std::uint16_t ERRBASE_CORRUPT = 0x2300;
constexpr std::uint16_t ERRBASE_IO = 0x2400;
constexpr std::uint16_t ERRBASE_LIMIT = 0x2500;
constexpr std::uint16_t ERRBASE_INTEGRITY = 0x2600;
constexpr std::uint16_t ERRBASE_INVALIDREQ = 0x2700;
constexpr std::uint16_t ERRBASE_LOCKCONFLICT = 0x2800;
constexpr std::uint16_t ERRBASE_SEC = 0x2900;
constexpr std::uint16_t ERRBASE_IC = 0x2A00;
constexpr std::uint16_t ERRBASE_CAPABILITY = 0x3000;

constexpr std::uint16_t DBIERR_EOF = 0x2202;
constexpr std::uint16_t DBIERR_INVALIDDIR = 0x2208;

constexpr std::uint16_t DBIERR_INVALIDHNDL = 0x2706;
constexpr std::uint16_t DBIERR_NAMETOOLONG = 0x2710;

constexpr std::uint16_t DBIERR_NOTINITIALIZED = 0x2A06;  // 10758

struct ResultCodeInfo {
  std::uint16_t code;
  const char* name;  // e.g. "DBIERR_FILEBUSY"
  const char* text;  // e.g. "Table is busy."
};

// The text of a code; for an unknown code a generic text naming its category.
const char* ResultText(std::uint16_t code);
// The symbolic name, or null for a code not in the table.
const char* ResultName(std::uint16_t code);
// Every code in the table, for listing and tests. *count receives the size.
const ResultCodeInfo* AllResultCodes(std::size_t* count);

}  // namespace kx
