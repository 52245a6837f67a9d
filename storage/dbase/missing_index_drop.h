// Going on without an index that belongs to a table but is absent, when the
// user asked for it (OpenOptions::drop_missing_indexes).
//
// A production index is dropped by clearing header byte 28 and, at the
// dBASE levels, the descriptors' production-tag flags; an index the .inf
// lists by removing its "NDXn=" line. Both are part of the rewrite's one
// commit: the header through the new data file, the .inf through a temp
// staged beside the other members (StageInfWithout). Nothing here writes a
// member in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/base/status.h"
#include "storage/dbase/dbf_header.h"
#include "storage/io/family_commit.h"

namespace kx::storage {

class DbfTable;

// Whether `missing` (a path from TableIndexes::missing) is the table's
// production index rather than an .inf entry.
bool IsMissingProductionIndex(const DbfTable& table, const std::string& missing);

// Clears byte 28 and the dBASE descriptors' production-tag flags in the
// header image `raw` (FoxPro keeps other field flags there: left alone).
void ClearProductionIndexFlags(const DbfHeader& header, std::vector<std::uint8_t>* raw);

// `text` (an .inf) without the [dBASE] "NDXn=" lines that name one of
// `names` (file names, any letter case, a DOS path before them ignored).
std::string InfWithout(const std::string& text, const std::vector<std::string>& names);

// When some of the table's missing indexes are .inf entries: writes the
// .inf without them to its temp (synced, closed, with `mode`), appends the
// temp to `temps` and the member to `staged`. Env codes.
Status StageInfWithout(const DbfTable& table, std::uint32_t mode, std::vector<std::string>* temps,
                       std::vector<StagedMember>* staged);

// What the operation tells the user it dropped, one line per index.
std::vector<std::string> DroppedIndexMessages(const DbfTable& table);

}  // namespace kx::storage
