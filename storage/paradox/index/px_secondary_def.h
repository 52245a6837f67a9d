// PxSecondaryDef: what a secondary index (.Xnn or .XGn) indexes, read from
// its X file's header and checked against the table it belongs to.
//
// An X file is a data file of index records (paradox_indexes.md, "X
// files"): the indexed fields first, then, on a keyed table, the table's
// key fields and "Blk Num", or, on an unkeyed one, "Tup No", "Blk Num" and
// "Tup Offset". The field-number array names the table field behind each
// indexed field (bit 15: that field sorts descending); level 3 files have no
// array and index the one field named by header byte 0x15. Header byte 0x55
// holds the index options: bit 0 case-insensitive (the X file stores the
// values upper-cased), bit 4 descending, bit 5 unique.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

enum class PxXLayout {
  kKeyed,    // indexed fields, the table's key fields, Blk Num
  kUnkeyed,  // indexed fields, Tup No, Blk Num, Tup Offset
};

struct PxSecondaryDef {
  PxXLayout layout = PxXLayout::kKeyed;
  std::vector<int> table_fields;  // 0-based table field of each indexed field
  std::vector<bool> descending;   // per indexed field
  bool case_insensitive = false;
  bool unique = false;
  std::uint8_t flags = 0;         // header byte 0x55 as found

  int indexed() const { return static_cast<int>(table_fields.size()); }
  // Fields of the X file's own key (header 0x23), which its Y file indexes.
  int key_fields(int table_key_fields) const {
    return indexed() + (layout == PxXLayout::kKeyed ? table_key_fields : 2);
  }
};

constexpr std::uint8_t kPxIndexCaseInsensitive = 0x01;
constexpr std::uint8_t kPxIndexDescending = 0x10;
constexpr std::uint8_t kPxIndexUnique = 0x20;

// DBIERR_INDEXCORRUPT (context 0 the X file's name) when the X header does
// not describe an index of `table`: unknown layout, a field number outside
// the table, a field whose type or size differs from the table's.
Status ReadPxSecondaryDef(const PxHeader& x, const PxHeader& table, const std::string& x_name,
                          PxSecondaryDef* out);

}  // namespace kx::storage
