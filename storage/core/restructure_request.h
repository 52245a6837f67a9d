// RestructureRequest: one change of a table-level property, and what it did.
#pragma once

#include <cstdint>
#include <string>

namespace kx::storage {

// One change of a table-level property, optionally with a pack.
//   property  "LEVEL", "BLOCK SIZE" or "LANGDRIVER", any letter case (whole
//             text: "level " is not a name); empty: no property, only the
//             pack (or a plain rewrite when `pack` is false)
//   value     "LEVEL": 3, 4, 5, 7 or 25 as decimal text.
//             "BLOCK SIZE": the new memo block size in bytes; for a FoxPro
//             .fpt also 1-32, meaning that many 512-byte units.
//             "LANGDRIVER": a driver name of the catalogue (any case).
//   pack      also drop the deleted records (and their memos)
struct RestructureRequest {
  std::string property;
  std::string value;
  bool pack = false;
};

struct RestructureStats {
  std::uint32_t records_before = 0;
  std::uint32_t records_after = 0;
  std::uint64_t bytes_before = 0;      // data + memo files
  std::uint64_t bytes_after = 0;
  std::uint64_t memo_bytes_reclaimed = 0;
  std::uint32_t memos_copied = 0;
  int level_before = 0, level_after = 0;
  std::string lang_before, lang_after;  // driver names, empty when none recorded
  std::uint32_t block_size_before = 0, block_size_after = 0;  // memo block size, 0: no memo file
};

}  // namespace kx::storage
