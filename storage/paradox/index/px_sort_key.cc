// PxSortKey: see px_sort_key.h.
#include "storage/paradox/index/px_sort_key.h"

#include <cstring>

namespace kx::storage {

PxSortKey::PxSortKey(std::vector<PxSortField> fields, const Collation& collation)
    : fields_(std::move(fields)), collation_(collation) {
  for (const PxSortField& f : fields_) {
    // An alpha field under a non-binary collation takes the longest sort key its byte width can
    // give. Every other field keeps its stored width, so length() is the same for every record.
    std::size_t w = f.alpha && !collation_.binary()
                        ? collation_.SortKeyLength(static_cast<std::size_t>(f.bytes))
                        : static_cast<std::size_t>(f.bytes);
    widths_.push_back(w);
    length_ += w;
  }
}

std::size_t PxSortKey::PrefixLength(std::size_t fields) const {
  std::size_t n = 0;
  // The loop stops at the number of fields, so a larger request gives the whole length.
  for (std::size_t i = 0; i < fields && i < widths_.size(); ++i) n += widths_[i];
  return n;
}

void PxSortKey::Build(const std::uint8_t* record, std::uint8_t* out) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const PxSortField& f = fields_[i];
    const std::uint8_t* p = record + f.offset;
    const std::size_t w = widths_[i];
    if (f.alpha) {
      // Bytes after the first NUL are padding, whatever a writer left there.
      const void* nul = std::memchr(p, 0, static_cast<std::size_t>(f.bytes));
      const std::size_t n =
          nul == nullptr ? static_cast<std::size_t>(f.bytes) : static_cast<const std::uint8_t*>(nul) - p;
      std::size_t used = n;
      if (collation_.binary()) {
        std::memcpy(out, p, n);
      } else {
        used = collation_.SortKey({p, n}, out);
      }
      // The zero padding after a shorter key makes a text sort before any longer text it is a
      // prefix of.
      std::memset(out + used, 0, w - used);
    } else {
      std::memcpy(out, p, w);
    }
    // The inversion covers the padding too, which becomes 0xFF, so a shorter text sorts after its
    // longer extensions, as descending order needs.
    if (f.descending) {
      for (std::size_t j = 0; j < w; ++j) out[j] = static_cast<std::uint8_t>(~out[j]);
    }
    out += w;
  }
}

}  // namespace kx::storage
