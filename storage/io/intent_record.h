// IntentRecord: the commit record of a multi-file replacement.
//
// It lists, for every rewritten member, the temp's base name, the final base
// name, the final size and CRC-32C; a member that the new family drops is an
// entry with an empty temp name (size and CRC 0), and such entries come after
// every replacement. Encoded layout (little-endian):
//   "KXPKINT1" | u32 entry count | entries | u32 CRC-32C of all bytes before it
//   entry: u16 n | temp name | u16 m | final name | u64 size | u32 crc
// Decode rejects anything torn or hostile: bad magic or CRC, more than
// kMaxEntries, names that are empty (but a removal's temp), contain '/', are
// "." or "..", temps not named "<final>.~pk", finals that do not belong to
// the table's stem or are no member of its family (member_kinds.h), removals
// before replacements or with a size or CRC. The one exception: a member
// that may have a name of its own (an .ndx the table's .inf lists) is staged
// as a scratch file of the table, "T.~pk.ext.<n>" (file_names.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/io/member_kinds.h"

namespace kx::storage {

struct IntentEntry {
  std::string temp_name;   // base name, same directory; empty: remove final_name
  std::string final_name;  // base name, same directory
  std::uint64_t size = 0;
  std::uint32_t crc = 0;

  bool removal() const { return temp_name.empty(); }
};

struct IntentRecord {
  // A Paradox family can hold a secondary index (two files) per field, up
  // to 255 fields, besides its data, blob, validity and primary index files.
  static constexpr std::size_t kMaxEntries = 600;
  static constexpr std::size_t kMaxBytes = 256 * 1024;
  std::vector<IntentEntry> entries;

  std::string Encode() const;
  // False when the bytes are not a whole, valid record for the table whose
  // data file is `data_name` ("T.DBF") in the family `kinds`.
  bool Decode(const std::string& bytes, const std::string& data_name, const MemberKinds& kinds);
};

}  // namespace kx::storage
