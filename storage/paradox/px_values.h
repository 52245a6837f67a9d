// Encoding of field values into Paradox records, and the reverse for
// display: integers and doubles big endian with the sign bit flipped (so
// that the bytes sort like the values and all-zero is blank), dates as days
// from 0001-01-01 (day 1), times as milliseconds, alpha NUL-padded in the
// table's code page. storage/doc/paradox_format.md has the byte tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx::storage {

// Signed integers of 2 or 4 bytes (S, I, +, D, T). The most negative value
// of each size has no encoding (it would read as blank).
void PutPxInteger(std::uint8_t* p, int bytes, std::int64_t v);
bool GetPxInteger(const std::uint8_t* p, int bytes, std::int64_t* v);  // false: blank

// Doubles (N, $, @). -0.0 is stored as +0.0.
void PutPxDouble(std::uint8_t* p, double v);
bool GetPxDouble(const std::uint8_t* p, double* v);  // false: blank

// Day numbers of D fields (0001-01-01 = 1, proleptic Gregorian).
std::int32_t PxDayNumber(int year, int month, int day);

void PutPxAlpha(std::uint8_t* p, int size, std::string_view text);  // cut to size
void PutPxLogical(std::uint8_t* p, bool v);

// The value of a non-blob field as text for listings ("" for blank):
// numbers in C locale, dates YYYY-MM-DD, times HH:MM:SS.mmm, logicals
// true/false, alpha as stored, bytes and BCD in hex.
std::string PxFieldText(std::uint8_t type, const std::uint8_t* p, int bytes);

}  // namespace kx::storage
