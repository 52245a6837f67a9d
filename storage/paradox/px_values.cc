// Paradox field values: see px_values.h.
#include "storage/paradox/px_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "storage/paradox/px_format.h"

namespace kx::storage {

// Writes the low `bytes` bytes big endian, then flips the top bit so bytes sort like values.
// Example with 2 bytes: 5 becomes 80 05 and -1 becomes 7F FF.
void PutPxInteger(std::uint8_t* p, int bytes, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * (bytes - 1 - i)));
  p[0] ^= 0x80;
}

// All-zero bytes are blank. Otherwise the top bit is flipped back and the value sign-extended from
// its width: 7F FF reads as 0xFFFF, shifted left 48 and back to -1.
bool GetPxInteger(const std::uint8_t* p, int bytes, std::int64_t* v) {
  bool blank = true;
  for (int i = 0; i < bytes; ++i) blank = blank && p[i] == 0;
  if (blank) return false;
  std::uint64_t u = p[0] ^ 0x80u;
  for (int i = 1; i < bytes; ++i) u = u << 8 | p[i];
  const int shift = 64 - 8 * bytes;
  *v = static_cast<std::int64_t>(u << shift) >> shift;
  return true;
}

void PutPxDouble(std::uint8_t* p, double v) {
  if (v == 0) v = 0;  // -0.0 becomes +0.0
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  // Negatives have every bit inverted and positives the sign bit set, so byte order matches
  // numeric order; +0.0 becomes 80 00 00 00 00 00 00 00, not blank.
  if (u >> 63) u = ~u;
  else u |= std::uint64_t{1} << 63;
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (56 - 8 * i));
}

bool GetPxDouble(const std::uint8_t* p, double* v) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u = u << 8 | p[i];
  if (u == 0) return false;
  // Undoes PutPxDouble: a set top bit marks a positive (clear it), a clear one a negative (invert
  // all).
  if (u >> 63) u &= ~(std::uint64_t{1} << 63);
  else u = ~u;
  std::memcpy(v, &u, 8);
  return true;
}

std::int32_t PxDayNumber(int y, int m, int d) {
  // Days from civil (Howard Hinnant's algorithm), shifted so 0001-01-01 = 1.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t unix_days = std::int64_t{era} * 146097 + doe - 719468;
  // For (1, 1, 1): y becomes 0, era 0, doy 306 and doe 306, so unix_days is -719162 and this
  // returns 1.
  return static_cast<std::int32_t>(unix_days + 719163);
}

// Zero-fills first so shorter text ends NUL-padded; text longer than `size` is cut.
void PutPxAlpha(std::uint8_t* p, int size, std::string_view text) {
  std::memset(p, 0, static_cast<std::size_t>(size));
  std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(size)));
}

void PutPxLogical(std::uint8_t* p, bool v) { p[0] = v ? 0x81 : 0x80; }

namespace {

// Inverse of PxDayNumber: day 1 gives z 306, era 0, yoe 0, doy 306, mp 10, so month 1, day 1, year
// 1: "0001-01-01".
std::string CivilText(std::int64_t day_number) {
  const std::int64_t z = day_number - 719163 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return text;
}

// Hours are not wrapped: 3723004 ms gives "01:02:03.004", and 90000000 ms gives "25:00:00.000".
std::string TimeText(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return text;
}

std::string Hex(const std::uint8_t* p, int n) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

}  // namespace

std::string PxFieldText(std::uint8_t type, const std::uint8_t* p, int bytes) {
  std::int64_t i = 0;
  double d = 0;
  char text[64];
  switch (type) {
    case px_type::kAlpha: {
      // Text runs to the first NUL, or the whole field when there is none.
      const void* nul = std::memchr(p, 0, static_cast<std::size_t>(bytes));
      const std::size_t n = nul == nullptr ? bytes : static_cast<const std::uint8_t*>(nul) - p;
      return std::string(reinterpret_cast<const char*>(p), n);
    }
    case px_type::kShort: case px_type::kLong: case px_type::kAutoInc:
      if (!GetPxInteger(p, bytes, &i)) return {};
      return std::to_string(i);
    case px_type::kDate:
      return GetPxInteger(p, 4, &i) ? CivilText(i) : std::string();
    case px_type::kTime:
      return GetPxInteger(p, 4, &i) ? TimeText(i) : std::string();
    case px_type::kNumber: case px_type::kMoney:
      if (!GetPxDouble(p, &d)) return {};
      std::snprintf(text, sizeof text, "%.15g", d);
      return text;
    case px_type::kTimestamp: {
      if (!GetPxDouble(p, &d)) return {};
      // The double holds milliseconds; it is rounded, then split into a day number and the
      // milliseconds within that day.
      const auto ms = static_cast<std::int64_t>(std::llround(d));
      return CivilText(ms / 86400000) + " " + TimeText(ms % 86400000);
    }
    case px_type::kLogical:
      // 0 is blank, 0x81 true, and any other byte false.
      return p[0] == 0 ? std::string() : p[0] == 0x81 ? "true" : "false";
    default: {
      // Other types (bytes, BCD and the rest) show as hex unless every byte is zero.
      bool blank = true;
      for (int k = 0; k < bytes; ++k) blank = blank && p[k] == 0;
      return blank ? std::string() : Hex(p, bytes);
    }
  }
}

}  // namespace kx::storage
