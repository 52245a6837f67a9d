// TableFamily: one family of table files (dBASE/FoxPro .dbf, Paradox .db)
// as the facade, name resolution and recovery see it.
//
// A family owns its formats: the data file's extension, its member files
// (memo or blob file, index files, .inf or .val), the engine driver types
// that choose it, how a table of it is opened and created. The facade
// (api/) holds the registry of families and is the only code that knows
// which exist; a family folder never includes another. Implementations are
// stateless singletons, safe to use from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/core/check_report.h"
#include "storage/core/open_table.h"
#include "storage/core/table_writer.h"
#include "storage/io/env.h"
#include "storage/io/member_kinds.h"

namespace kx::storage {

class TableFamily {
 public:
  virtual ~TableFamily() = default;

  // The family's name in messages ("dBASE", "Paradox").
  virtual const char* name() const = 0;
  // The engine driver types that choose this family, upper case, the
  // family's own first ("DBASE", "FOXPRO"; "PARADOX").
  virtual const std::vector<std::string>& driver_types() const = 0;
  // The data file's extension, member extensions and what recovery must
  // know about them (io/member_kinds.h). Every lock, commit and recovery of
  // a table of the family uses these.
  virtual const MemberKinds& members() const = 0;

  // Opens the table whose data file is `path` (resolved, the family's
  // extension), as api/table_api.h Open describes: locks it, runs recovery,
  // reads the headers of the table and its members and nothing that needs
  // a pass over the records (OpenTable::CountDeleted).
  virtual Status Open(Env* env, const std::string& path, ShareMode mode,
                      const OpenOptions& options, std::unique_ptr<OpenTable>* out) const = 0;
  // Creates a new table at `path` and returns the writer for its records
  // (core/table_writer.h). Codes: DBIERR_INVALIDPARAM for a layout the
  // family cannot make, DBIERR_NOTSUPPORTED when it makes none, Env codes.
  virtual Status Create(Env* env, const std::string& path, const TableLayout& layout,
                        std::unique_ptr<TableWriter>* out) const = 0;

  // Reads the table and all its members and lists what is damaged
  // (core/check_report.h), as api/table_check.h describes, writing nothing.
  // A family without a checker answers DBIERR_NOTSUPPORTED.
  virtual Status Check(Env* env, const std::string& path, const OpenOptions& options,
                       CheckReport* report) const;

  // True when `driver_type` (any case) is one of driver_types().
  bool HasDriverType(const std::string& driver_type) const;
  // True when `ext` (no dot, any case) is the data file's extension.
  bool IsDataExtension(const std::string& ext) const;
};

}  // namespace kx::storage
