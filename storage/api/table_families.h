// The registry of table families: the one place that lists which exist.
//
// Everything that must know a table's family (the facade, name resolution,
// CreateTable) asks here; nothing else in storage names a family it does
// not belong to.
#pragma once

#include <string>
#include <vector>

#include "storage/core/table_family.h"

namespace kx::storage {

// Every family, in the order a name without extension tries them: Paradox
// (.db) before dBASE (.dbf).
const std::vector<const TableFamily*>& TableFamilies();
// The family whose data file has extension `ext` (no dot, any case); null
// when none has.
const TableFamily* FamilyForExtension(const std::string& ext);
// The family a driver type chooses ("PARADOX", "DBASE", "FOXPRO"; any
// case); null when none.
const TableFamily* FamilyForDriverType(const std::string& driver_type);
// The family of the data file `path` by its extension. A file whose
// extension no family claims is taken as dBASE, as it always was.
const TableFamily& FamilyOfPath(const std::string& path);

// `failed`, the family's refusal to read `path` as its table, or a plainer
// one when the file is another family's (a Paradox table named .dbf, a .px
// or .mb given as the table): DBIERR_INVALIDTBLTYPE saying what the file
// is. Reads at most the file's first bytes.
Status NameForeignFile(Env* env, const std::string& path, Status failed);

}  // namespace kx::storage
