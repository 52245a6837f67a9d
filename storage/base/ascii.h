// ASCII letter case, the way the formats compare names: file names,
// extensions, tag and field names, property names. Bytes outside A-Z/a-z
// are kept as they are (no locale, no code page).
#pragma once

#include <string>

namespace kx::storage {

inline std::string AsciiUpper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

inline std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace kx::storage
