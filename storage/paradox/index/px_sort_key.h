// PxSortKey: turns the key fields of a Paradox record (a table record or an
// X record) into one fixed-length byte string whose memcmp order is the
// index order, so that the external sorter can order millions of them.
//
// Per field: alpha text (up to its first NUL) becomes the language
// driver's sort key (collation.h), zero-padded to the longest key the field
// can give, so shorter texts still sort first; the text itself for binary
// drivers. Every other type is taken as stored: its encoding already sorts
// by memcmp, blank first. A descending field has its bytes inverted, which
// reverses the order of fixed-length strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/core/lang/collation.h"

namespace kx::storage {

struct PxSortField {
  int offset = 0;  // in the record
  int bytes = 0;
  bool alpha = false;
  bool descending = false;
};

class PxSortKey {
 public:
  PxSortKey(std::vector<PxSortField> fields, const Collation& collation);

  std::size_t length() const { return length_; }
  // Bytes of the key that the first `fields` fields take.
  std::size_t PrefixLength(std::size_t fields) const;
  // Writes length() bytes to `out`.
  void Build(const std::uint8_t* record, std::uint8_t* out) const;

 private:
  std::vector<PxSortField> fields_;
  std::vector<std::size_t> widths_;
  const Collation& collation_;
  std::size_t length_ = 0;
};

}  // namespace kx::storage
