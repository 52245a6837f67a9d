// RestructureRequest: one change of a table-level property, how its name
// and values are read (the same for every family), and what it did. Which
// values a family takes, and why it refuses the others, is the family's.
#pragma once

#include <cstdint>
#include <string>

#include "storage/base/status.h"

namespace kx::storage {

struct LangDriver;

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

enum class TableProperty { kNone, kLevel, kBlockSize, kLangDriver };

// The property a request names (RestructureRequest::property). Codes:
// DBIERR_INVALIDOPTPARAM for a name that is none of them, naming it.
Status ParseTableProperty(const std::string& name, TableProperty* out);

// A whole decimal number, blanks around it and a sign allowed; false for
// anything else, and for numbers beyond 10^9.
bool ParseWholeNumber(const std::string& text, long* out);

// DBIERR_INVALIDVALUE: "invalid value 'VALUE' for PROPERTY: WHY", with
// "PROPERTY VALUE" in context 1.
Status BadPropertyValue(const std::string& property, const std::string& value,
                        const std::string& why);

// The catalogue's driver a LANGDRIVER value names (any case). Codes:
// DBIERR_INVALIDLANGDRV for a name the catalogue lacks, the name in
// context 1. Whether the family can record it is the family's to check.
Status FindRequestedLangDriver(const std::string& value, const LangDriver** out);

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
