// PxSecondaryDef: see px_secondary_def.h.
#include "storage/paradox/index/px_secondary_def.h"

#include "storage/base/codes.h"
#include "storage/io/file_names.h"
#include "storage/paradox/index/px_index_codec.h"
#include "storage/paradox/px_format.h"

namespace kx::storage {
namespace {

Status Mismatch(const std::string& x_name, const std::string& why) {
  return Status::Error(DBIERR_INDEXCORRUPT, "index file '" + x_name + "' " + why +
                                                "; regenerate it with the program that made it, or delete it",
                       x_name);
}

bool NameIs(const PxField& f, const char* name) {
  return AsciiLower(f.name) == AsciiLower(name);
}

bool SameShape(const PxField& a, const PxField& b) { return a.type == b.type && a.size == b.size; }

}  // namespace

Status ReadPxSecondaryDef(const PxHeader& x, const PxHeader& table, const std::string& x_name,
                          PxSecondaryDef* out) {
  PxSecondaryDef def;
  const int n = static_cast<int>(x.fields.size());
  const int table_keys = table.key_fields;
  int m = 0;
  // The last field decides the layout. If it is named "Tup Offset" (in any case) on a file of at
  // least four fields, the layout is unkeyed with three locator fields. Otherwise the file must
  // end with the table's key fields and a short block number. For example, 4 fields on a table
  // keyed by 2 index m = 4 - 2 - 1 = 1 field.
  if (n >= 4 && NameIs(x.fields[n - 1], "Tup Offset")) {
    def.layout = PxXLayout::kUnkeyed;
    m = n - 3;
    if (x.fields[n - 3].type != kPxLongType || x.fields[n - 2].type != kPxShortType ||
        x.fields[n - 1].type != kPxShortType) {
      return Mismatch(x_name, "has record-locator fields of unexpected types");
    }
  } else {
    def.layout = PxXLayout::kKeyed;
    if (table_keys == 0) return Mismatch(x_name, "is a maintained index of a table without a key");
    m = n - table_keys - 1;
    if (m < 1 || x.fields[n - 1].type != kPxShortType) {
      return Mismatch(x_name, "does not end with the table's key fields and a block number");
    }
    // Key fields must match the table's first fields in type and size; their names are not
    // compared.
    for (int i = 0; i < table_keys; ++i) {
      if (!SameShape(x.fields[m + i], table.fields[i])) {
        return Mismatch(x_name, "holds key field " + std::to_string(i + 1) +
                                    " with another type or size than the table");
      }
    }
  }
  if (m < 1) return Mismatch(x_name, "indexes no field");
  // Whether field numbers exist depends on file type and version. Without them, a single indexed
  // field is named by header byte 0x15.
  const bool has_numbers = HasHeaderExtension(x.file_type, x.version);
  if (!has_numbers && m != 1) return Mismatch(x_name, "has several indexed fields but no field numbers");
  def.flags = x.fixed.size() > 0x55 ? x.fixed[0x55] : 0;
  def.case_insensitive = (def.flags & kPxIndexCaseInsensitive) != 0;
  def.unique = (def.flags & kPxIndexUnique) != 0;
  for (int i = 0; i < m; ++i) {
    std::uint16_t number = has_numbers ? x.fields[i].number : x.fixed[0x15];
    // Bit 15 of the number, or the index-wide descending flag, marks a field as descending. For
    // example, 0x8003 names table field 3, stored 0-based as 2, sorting descending.
    const bool descending = (number & 0x8000u) != 0 || (def.flags & kPxIndexDescending) != 0;
    number &= 0x7FFF;
    if (number < 1 || number > table.fields.size()) {
      return Mismatch(x_name, "names field " + std::to_string(number) + ", which the table lacks");
    }
    if (!SameShape(x.fields[i], table.fields[number - 1])) {
      return Mismatch(x_name, "indexes field " + std::to_string(number) +
                                  " with another type or size than the table's");
    }
    def.table_fields.push_back(number - 1);
    def.descending.push_back(descending);
  }
  // The header's key count must equal the indexed fields plus the key or locator fields. For
  // example, one indexed field on a table keyed by two gives 1 + 2 = 3. `out` is changed only when
  // every check passes.
  if (x.key_fields != def.key_fields(table_keys)) {
    return Mismatch(x_name, "has a key of " + std::to_string(x.key_fields) + " fields where " +
                                std::to_string(def.key_fields(table_keys)) + " were expected");
  }
  *out = std::move(def);
  return Status::OK();
}

}  // namespace kx::storage
