// PxRewritePlan: what a pack or restructure of a Paradox table will write,
// decided and checked before any file is created, so that every refusal
// leaves the table untouched.
//
// LEVEL (3, 4, 5, 7): every field type must exist at the target level
// (DBIERR_CANNOTCONVERT naming the field) and the block size must be one
// the level takes (DBIERR_INVALIDVALUE saying which ones it takes); 25 and
// other numbers are DBIERR_INVALIDVALUE. BLOCK SIZE (bytes): a size the
// level takes, that holds a record (DBIERR_RECTOOBIG) and, for a keyed
// table, two primary-index entries. LANGDRIVER: a Paradox driver with a
// sort-order byte (DBIERR_INVALIDLANGDRV otherwise); alpha fields and text
// memos are transliterated, keyed tables re-sorted when the key order
// changes. A table with validity checks whose layout the target level
// changes (to or from level 3) is refused rather than losing them.
#pragma once

#include <cstdint>
#include <string>

#include "storage/core/open_table.h"
#include "storage/core/lang/collation.h"
#include "storage/core/lang/transliteration.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

class PxTable;

struct PxRewritePlan {
  PxHeader target;                          // layout of the new data file; counts ignored
  const Transliteration* text = nullptr;    // alpha fields and text memos; null: kept as they are
  const Collation* key_order = nullptr;     // the target's order of alpha keys
  bool resort = false;                      // keyed and the order of its keys changes
  bool pack = false;
  std::string summary;                      // "level 5 to 7", for the closing message
  int level_before = 0, level_after = 0;
  std::string lang_before, lang_after;
  std::uint32_t block_size_before = 0, block_size_after = 0;
  bool val_version_changes = false;         // the .val's version byte follows the level
};

Status PlanPxRewrite(const PxTable& table, const RestructureRequest& request, PxRewritePlan* plan);

// The code page the table's character data is in.
std::uint16_t PxDataCodePage(const PxHeader& h);

}  // namespace kx::storage
