// Creating Paradox tables: a description of the fields and the table's
// properties, checked against what the level allows, and a builder that
// writes the new table's data file (and blob file) with the records given.
//
// The builder creates T.db and, when a field is a blob, T.mb, both new (an
// existing file is the Env's create error; a builder destroyed before
// Finish removes what it made); records are written in the order given, into blocks filled to
// `fill_percent` of their capacity (100: full, as a pack leaves them). A
// keyed table's records must come in key order (DBIERR_INVALIDPARAM
// otherwise, naming the record). Index files are made afterwards by the
// index side (index/), over the finished data file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/io/env.h"
#include "storage/paradox/px_header.h"

namespace kx::storage {

struct PxFieldSpec {
  std::string name;
  char type = 'A';  // A D S I $ N L M B F O G T @ + # Y
  int size = 0;     // A and Y: bytes; M B F O G: leader bytes (0-240; M at least 1); #: decimals
};

struct PxTableSpec {
  int level = 7;                      // 3, 4, 5 or 7
  std::uint32_t block_size = 2048;    // bytes
  int key_fields = 0;                 // the leading fields form the primary key
  std::string lang_driver = "ascii";  // a driver with a Paradox sort-order id
  int fill_percent = 100;             // how full the builder fills blocks
  std::vector<PxFieldSpec> fields;
};

// The data header `spec` describes (counts zero). Codes:
// DBIERR_INVALIDPARAM (level, names, key fields, fill), DBIERR_INVALIDVALUE
// (block size), DBIERR_NOTSUPPORTED (a type the level lacks),
// DBIERR_INVALIDLANGDRV, DBIERR_RECTOOBIG (a record or two key entries
// larger than a block). Errors name the field in context 1.
Status PlanPxTable(const PxTableSpec& spec, const std::string& table_name, PxHeader* out);

class PxTableBuilder {
 public:
  static Status Create(Env* env, const std::string& path, const PxTableSpec& spec,
                       std::unique_ptr<PxTableBuilder>* out);
  ~PxTableBuilder();

  const PxHeader& header() const { return header_; }
  // Field `i`'s bytes in the record being built (zeroed after each Append).
  std::uint8_t* field(int i) { return record_.data() + header_.fields[i].offset; }
  // Stores `data` as the value of blob field `i`: in the leader when it
  // fits (memo, formatted memo, binary), else in the blob file.
  Status SetBlob(int i, const std::uint8_t* data, std::uint32_t length);
  // The highest auto-increment value handed out (the header keeps it).
  void SetAutoIncrement(std::uint32_t last) { header_.auto_inc = last; }
  Status Append();
  // Writes headers, syncs and closes the files.
  Status Finish();

 private:
  PxTableBuilder() = default;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  PxHeader header_;
  std::vector<std::uint8_t> record_;
};

}  // namespace kx::storage
