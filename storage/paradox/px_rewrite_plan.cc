// PlanPxRewrite: see px_rewrite_plan.h.
#include "storage/paradox/px_rewrite_plan.h"

#include "storage/base/codes.h"
#include "storage/core/lang/lang_driver.h"
#include "storage/io/file_names.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_key_order.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

// Returns the driver named by the header, or null when none matches.
const LangDriver* DriverOf(const PxHeader& h) { return FindLangDriverByName(PxLangDriverName(h)); }

// Fills the level 4+ driver fields of `t` from the driver its byte names.
void NameDriver(PxHeader* t) {
  // Finds the driver from the header's sort-order byte, using ascii when the byte names none. Its
  // name and code page then fill the level 4+ extension.
  const LangDriver* d = FindLangDriverByParadoxSortId(t->sort_order, 0);
  if (d == nullptr) d = FindLangDriverByName("ascii");
  t->sort_order_name = std::string(d->name);
  t->code_page = d->code_page;
}

// Checks LEVEL in this order: a whole number, a Paradox level, every field type available at it,
// the current block size allowed at it, and no .val layout change across level 3. Only then are
// the version and driver fields changed.
Status PlanLevel(const PxTable& table, const std::string& value, PxRewritePlan* plan) {
  long n = 0;
  if (!ParseWholeNumber(value, &n)) return BadPropertyValue("LEVEL", value, "not a whole number");
  if (!IsParadoxLevel(static_cast<int>(n))) {
    return BadPropertyValue("LEVEL", value, "a Paradox table's level is 3, 4, 5 or 7");
  }
  const int level = static_cast<int>(n);
  PxHeader& t = plan->target;
  for (const PxField& f : t.fields) {
    const PxFieldType* type = FindPxFieldType(f.type);
    // first_level is the lowest level that holds the type. For example, a type whose first_level
    // is 5 is refused for a level 4 target.
    if (type->first_level > level) {
      return Status::Error(DBIERR_CANNOTCONVERT,
                           "field '" + f.name + "' is of type " + type->name +
                               ", which level " + std::to_string(level) + " tables cannot hold (it needs level " +
                               std::to_string(type->first_level) + ")",
                           table.path(), f.name);
    }
  }
  if (!BlockSizeAllowed(level, t.block_kib)) {
    return BadPropertyValue("LEVEL", value,
                    "the table's block size " + std::to_string(t.block_size()) + " is not one level " +
                        std::to_string(level) + " tables take (" + AllowedBlockSizes(level) +
                        "); change BLOCK SIZE first");
  }
  // Refused only when a .val exists and the change crosses level 3. For example, 4 to 7 passes,
  // while 3 to 4 and 5 to 3 are refused.
  if (!table.members().val.empty() && (level == 3) != (plan->level_before == 3)) {
    return Status::Error(DBIERR_NOTSUPPORTED,
                         "the validity checks in '" + BaseName(table.members().val) +
                             "' are laid out differently at level 3; the level change would make them "
                             "wrong (remove them first, or keep the level on the same side of 3)",
                         table.members().val);
  }
  // A request for the current level changes no header field, yet still sets level_after and the
  // summary.
  if (level != plan->level_before) {
    t.version = VersionForLevel(level);
    // Going up from 3, the driver name and code page are filled from the sort byte. Going down to
    // 3, they are cleared, because a level 3 header has no extension.
    if (level >= 4 && plan->level_before == 3) NameDriver(&t);
    if (level == 3) {
      t.sort_order_name.clear();
      t.code_page = 0;
    }
    // When set, StageVal rewrites the .val's version byte to match the new level.
    plan->val_version_changes = !table.members().val.empty();
  }
  plan->level_after = level;
  plan->summary = "level " + std::to_string(plan->level_before) + " to " + std::to_string(level);
  return Status::OK();
}

// Checks the size against the table's current level. Only one property is handled per request, so
// no level change applies here.
Status PlanBlockSize(const PxTable& table, const std::string& value, PxRewritePlan* plan) {
  long n = 0;
  if (!ParseWholeNumber(value, &n)) return BadPropertyValue("BLOCK SIZE", value, "not a whole number of bytes");
  PxHeader& t = plan->target;
  const int level = plan->level_before;
  // n must be a whole number of KiB that the level takes. For example, 4096 passes the modulus
  // check and gives block_kib 4.
  if (n % 1024 != 0 || !BlockSizeAllowed(level, static_cast<int>(n / 1024))) {
    return BadPropertyValue("BLOCK SIZE", value,
                    "level " + std::to_string(level) + " tables take " + AllowedBlockSizes(level) + " bytes");
  }
  // A block keeps 6 bytes of its own. For example, a 2048-byte block holds a record of at most
  // 2042 bytes.
  if (t.record_size + 6 > n) {
    return Status::Error(DBIERR_RECTOOBIG,
                         "a block of " + value + " bytes cannot hold a record of " +
                             std::to_string(t.record_size) + " bytes",
                         table.path(), "BLOCK SIZE " + value);
  }
  if (t.keyed()) {
    int key = 0;
    // Sums the key field widths. A primary-index entry is that key plus 6 bytes.
    for (std::size_t i = 0; i < t.key_fields; ++i) key += PxFieldBytes(t.fields[i].type, t.fields[i].size);
    // Two entries plus the 6-byte block head must fit. For example, a 100-byte key needs 2 * 106 +
    // 6 = 218 bytes.
    if (2 * (key + 6) + 6 > n) {
      return Status::Error(DBIERR_RECTOOBIG,
                           "a block of " + value + " bytes cannot hold two primary index entries of " +
                               std::to_string(key + 6) + " bytes",
                           table.path(), "BLOCK SIZE " + value);
    }
  }
  t.block_kib = static_cast<std::uint8_t>(n / 1024);
  plan->block_size_after = static_cast<std::uint32_t>(n);
  plan->summary = "block size " + std::to_string(plan->block_size_before) + " to " + value;
  return Status::OK();
}

Status PlanDriver(const PxTable& table, const std::string& value, PxRewritePlan* plan) {
  const LangDriver* to = nullptr;
  Status s = FindRequestedLangDriver(value, &to);
  if (!s.ok()) return s;
  // A driver without a Paradox sort id has nothing to put in the header's sort-order byte.
  if (to->paradox_sort_id == kNoParadoxSortId) {
    return Status::Error(DBIERR_INVALIDLANGDRV,
                         "'" + value + "' is not a language driver Paradox tables can record (it has no Paradox sort-order id)",
                         value);
  }
  PxHeader& t = plan->target;
  // The source code page is taken from the current header, before the target is changed.
  const std::uint16_t from_cp = PxDataCodePage(table.header());
  t.sort_order = static_cast<std::uint8_t>(to->paradox_sort_id);
  // Only headers whose version byte is 5 or more also record the driver name and code page. Lower
  // versions keep only the sort byte.
  if (t.version >= 5) {
    t.sort_order_name = std::string(to->name);
    t.code_page = to->code_page;
  }
  // Text is transliterated only when the code page really changes. A driver on the same page
  // changes only the key order.
  if (from_cp != to->code_page) plan->text = &Transliteration::Between(from_cp, to->code_page);
  // PlanPxRewrite compares this collation with the current one to decide on re-sorting.
  plan->key_order = &Collation::For(*to);
  plan->lang_after = std::string(to->name);
  plan->summary = "language driver " + plan->lang_before + " to " + plan->lang_after;
  return Status::OK();
}

}  // namespace

// Uses the extension's code page first, then the named driver's page, then 437 when neither is
// known.
std::uint16_t PxDataCodePage(const PxHeader& h) {
  if (h.code_page != 0) return h.code_page;
  if (const LangDriver* d = DriverOf(h)) return d->code_page;
  return 437;
}

// Starts from the current header as a plain pack. At most one property then changes the target,
// and every failure returns before any file exists.
Status PlanPxRewrite(const PxTable& table, const RestructureRequest& request, PxRewritePlan* plan) {
  const PxHeader& h = table.header();
  *plan = PxRewritePlan();
  plan->target = h;
  plan->pack = request.pack;
  plan->level_before = plan->level_after = h.level();
  plan->lang_before = plan->lang_after = PxLangDriverName(h);
  plan->block_size_before = plan->block_size_after = h.block_size();
  plan->key_order = &PxCollationOf(h);
  plan->summary = "pack";
  // The indexes are rebuilt: the data header's change counter moves on and
  // the primary index takes its value (storage/doc/paradox_format.md).
  plan->target.fixed[0x2D] = static_cast<std::uint8_t>(plan->target.fixed[0x2D] + 1);
  TableProperty property = TableProperty::kNone;
  // An unknown property name fails here, before anything has been decided.
  Status s = ParseTableProperty(request.property, &property);
  if (!s.ok()) return s;
  switch (property) {
    case TableProperty::kNone: break;
    case TableProperty::kLevel: s = PlanLevel(table, request.value, plan); break;
    case TableProperty::kBlockSize: s = PlanBlockSize(table, request.value, plan); break;
    case TableProperty::kLangDriver: s = PlanDriver(table, request.value, plan); break;
  }
  if (!s.ok()) return s;
  bool alpha_key = false;
  for (std::size_t i = 0; i < h.key_fields; ++i) alpha_key |= h.fields[i].type == px_type::kAlpha;
  // A re-sort is needed only for a keyed table with an alpha key field whose collation changes.
  // The collations are compared by address.
  plan->resort = h.keyed() && alpha_key && plan->key_order != &PxCollationOf(h);
  return Status::OK();
}

}  // namespace kx::storage
