// ParadoxFamily: Paradox tables (.db) as a TableFamily.
//
// Members: the .mb blob file, the .px primary index, the .Xnn/.Ynn and
// .XGn/.YGn secondary indexes, the .val validity file. Driver type
// "PARADOX".
#pragma once

#include "storage/core/table_family.h"

namespace kx::storage {

const TableFamily& ParadoxFamily();

}  // namespace kx::storage
