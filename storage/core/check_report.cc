// ShownBytes: see check_report.h.
#include "storage/core/check_report.h"

#include <cstdio>

namespace kx::storage {

std::string ShownBytes(const std::uint8_t* p, std::size_t n) {
  std::string s = "'";
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) {
      s += static_cast<char>(p[i]);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", p[i]);
      s += buf;
    }
  }
  return s + "'";
}

}  // namespace kx::storage
