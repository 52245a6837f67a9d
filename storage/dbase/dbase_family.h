// DbaseFamily: dBASE and FoxPro tables (.dbf) as a TableFamily.
//
// Members: the .dbt or .fpt memo file, the production .mdx or structural
// .cdx, the .ndx and .idx files an .inf lists (which may have names of
// their own), the .inf itself. Driver types "DBASE" and "FOXPRO".
#pragma once

#include "storage/core/table_family.h"

namespace kx::storage {

const TableFamily& DbaseFamily();

}  // namespace kx::storage
