// Helpers of the Paradox tests: scratch folders holding copies of sample
// tables, and a reading of a table's records with every blob resolved, so
// that two tables compare by content whatever their blocks or blob file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/base/status.h"

namespace kx::storage::test {

std::string PxSampleDir();  // tests/data/paradox
// A new empty folder under the build's scratch space.
std::string PxScratchDir(const std::string& name);
// Copies the files of sample table `rel` ("db/CUSTOMER.DB") whose stem
// matches into `dir`: the data file, and the members whose extensions are
// listed (lower case, e.g. {"mb", "val"}; {"*"}: every member); returns the
// copy's data path.
std::string CopyPxTable(const std::string& rel, const std::string& dir,
                        const std::vector<std::string>& member_exts);

// Every record in chain order: non-blob field bytes as stored, each blob
// field replaced by "<type>:<length>:" + its whole value.
Status ReadPxContent(const std::string& path, std::vector<std::string>* records);

std::string ReadFileBytes(const std::string& path);
// The table's records as pxlib reads them (tests/interop/pxlib/pxdump.c);
// empty when pxdump was not built, "pxlib refused: ..." when it failed.
std::string PxlibDump(const std::string& path);
std::vector<std::string> PxSampleTables();  // "db/CUSTOMER.DB", ... every sample data file

}  // namespace kx::storage::test
