// PxKeyOrder: the order of a keyed Paradox table's records: field by field
// over the key fields (the leading ones), alpha fields by the language
// driver's collation over the text before the first NUL, every other type
// by its stored bytes, whose encoding sorts that way (blank first).
#pragma once

#include <cstdint>
#include <vector>

#include "storage/core/lang/collation.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

class PxKeyOrder {
 public:
  PxKeyOrder(const PxHeader& header, const Collation& collation);
  // <0, 0, >0 as record `a`'s key sorts before, with or after `b`'s.
  int Compare(const std::uint8_t* a, const std::uint8_t* b) const;
  int key_bytes() const { return key_bytes_; }

 private:
  struct KeyField {
    int offset;
    int bytes;
    bool alpha;
  };
  std::vector<KeyField> fields_;
  const Collation& collation_;
  int key_bytes_ = 0;
};

// The collation of the driver a header names (binary when none is known).
const Collation& PxCollationOf(const PxHeader& header);

}  // namespace kx::storage
