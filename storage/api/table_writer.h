// Creating tables and adding indexes, for tests, the demo, the benchmark
// and tools/gentable (core/table_writer.h says what a writer promises).
#pragma once

#include <memory>
#include <string>

#include "storage/core/table_writer.h"
#include "storage/dbase/table_writer.h"  // AddIndex, IndexSpec: dBASE tables

namespace kx::storage {

class Env;  // storage/io/env.h; null means the process-wide POSIX Env

// Creates the table `path` in the family its extension names (a name no
// family claims is a .dbf table) and returns the writer for its records.
// Codes: the family's (DBIERR_INVALIDPARAM for a layout it cannot make,
// DBIERR_NOTSUPPORTED when it makes none), Env codes.
Status CreateTable(Env* env, const std::string& path, const TableLayout& layout,
                   std::unique_ptr<TableWriter>* out);

}  // namespace kx::storage
