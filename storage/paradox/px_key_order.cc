// PxKeyOrder: see px_key_order.h.
#include "storage/paradox/px_key_order.h"

#include <cstring>

#include "storage/core/lang/lang_driver.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

// Gives the length of the text in an n-byte field: up to the first NUL, or all n bytes when there
// is none. For example, "AB\0\0" with n 4 gives 2.
std::size_t TextLength(const std::uint8_t* p, int n) {
  const void* nul = std::memchr(p, 0, static_cast<std::size_t>(n));
  return nul == nullptr ? static_cast<std::size_t>(n) : static_cast<const std::uint8_t*>(nul) - p;
}

}  // namespace

// Takes the first key_fields fields, capped at the number of fields, from a copy that is laid out
// so each key field knows its offset and width in the record. key_bytes_ is the sum of those
// widths.
PxKeyOrder::PxKeyOrder(const PxHeader& header, const Collation& collation) : collation_(collation) {
  std::vector<PxField> fields = header.fields;
  LayoutPxFields(&fields);
  for (std::size_t i = 0; i < header.key_fields && i < fields.size(); ++i) {
    fields_.push_back({fields[i].offset, fields[i].bytes, fields[i].type == px_type::kAlpha});
    key_bytes_ += fields[i].bytes;
  }
}

int PxKeyOrder::Compare(const std::uint8_t* a, const std::uint8_t* b) const {
  for (const KeyField& f : fields_) {
    const std::uint8_t* pa = a + f.offset;
    const std::uint8_t* pb = b + f.offset;
    int c;
    // An alpha field under a binary collation falls through to memcmp over the whole field, NUL
    // padding included.
    if (f.alpha && !collation_.binary()) {
      c = collation_.Compare({pa, TextLength(pa, f.bytes)}, {pb, TextLength(pb, f.bytes)});
    } else {
      c = std::memcmp(pa, pb, static_cast<std::size_t>(f.bytes));
    }
    if (c != 0) return c;
  }
  return 0;
}

// Looks up the driver by the name the header records. When no driver matches, falls back to a
// binary order in the header's code page.
const Collation& PxCollationOf(const PxHeader& header) {
  const std::string name = PxLangDriverName(header);
  if (const LangDriver* d = FindLangDriverByName(name)) return Collation::For(*d);
  return Collation::For(SortOrder::kBinary, header.code_page);
}

}  // namespace kx::storage
