// The table of result codes and their texts.
#include "engine/result_codes.h"

#include <cstdio>

namespace kx {
namespace {

// Lookups scan this table in order and stop at the first match. A code listed twice would
// therefore show only its first name and text. AllResultCodes hands out the entries in this order.
const ResultCodeInfo kCodes[] = {
    {DBIERR_NONE, "DBIERR_NONE", "Operation succeeded."},
    {DBIERR_EOF, "DBIERR_EOF", "At the end of the table."},
    {DBIERR_NOSUCHFILE, "DBIERR_NOSUCHFILE", "Could not find file."},
    {DBIERR_NOSUCHTABLE, "DBIERR_NOSUCHTABLE", "Table does not exist."},
    {DBIERR_INVALIDDIR, "DBIERR_INVALIDDIR", "Directory is invalid."},
    {DBIERR_NOMEMOFILE, "DBIERR_NOMEMOFILE",
     "Memo file is missing (the .dbt or .fpt, or a Paradox table's .mb)."},
    {DBIERR_NOSUCHINDEX, "DBIERR_NOSUCHINDEX", "Index does not exist."},
    {DBIERR_HEADERCORRUPT, "DBIERR_HEADERCORRUPT", "Corrupt table header."},
    {DBIERR_FILECORRUPT, "DBIERR_FILECORRUPT", "Corrupt file, other than header."},
    {DBIERR_MEMOCORRUPT, "DBIERR_MEMOCORRUPT",
     "Corrupt memo file (the .dbt or .fpt, or a Paradox table's .mb)."},
    {DBIERR_INDEXCORRUPT, "DBIERR_INDEXCORRUPT", "Corrupt index file."},
    {DBIERR_RECLENMISMATCH, "DBIERR_RECLENMISMATCH",
     "The field widths do not add up to the record length in the table header."},
    {DBIERR_READERR, "DBIERR_READERR", "Read failure."},
    {DBIERR_WRITEERR, "DBIERR_WRITEERR", "Write failure."},
    {DBIERR_OSACCESS, "DBIERR_OSACCESS", "Permission denied."},
    {DBIERR_SYNCERR, "DBIERR_SYNCERR", "Could not flush the file to disk."},
    {DBIERR_RENAMEERR, "DBIERR_RENAMEERR", "Could not rename the file."},
    {DBIERR_HARDLINK, "DBIERR_HARDLINK",
     "A file of the table (the table, its memo or an index) has other hard links; "
     "replacing it would break them."},
    {DBIERR_NOMEMORY, "DBIERR_NOMEMORY", "Insufficient memory for this operation."},
    {DBIERR_NODISKSPACE, "DBIERR_NODISKSPACE", "Insufficient disk space."},
    {DBIERR_RECTOOBIG, "DBIERR_RECTOOBIG",
     "Too big for the table's format: a record, a memo or a file would pass its limit."},
    {DBIERR_KEYVIOL, "DBIERR_KEYVIOL", "Key violation."},
    {DBIERR_INVALIDPARAM, "DBIERR_INVALIDPARAM", "Invalid parameter."},
    {DBIERR_INVALIDHNDL, "DBIERR_INVALIDHNDL", "Invalid handle to the function."},
    {DBIERR_INVALIDOPTPARAM, "DBIERR_INVALIDOPTPARAM", "Invalid optional parameter."},
    {DBIERR_INVALIDTBLTYPE, "DBIERR_INVALIDTBLTYPE", "Invalid table type."},
    {DBIERR_NAMETOOLONG, "DBIERR_NAMETOOLONG", "Name is too long."},
    {DBIERR_INVALIDVALUE, "DBIERR_INVALIDVALUE", "Invalid value."},
    {DBIERR_INVALIDLANGDRV, "DBIERR_INVALIDLANGDRV", "Invalid language driver."},
    {DBIERR_FILEBUSY, "DBIERR_FILEBUSY", "Table is busy."},
    {DBIERR_NOTINITIALIZED, "DBIERR_NOTINITIALIZED", "Engine not initialized."},
    {DBIERR_NOTSUPPORTED, "DBIERR_NOTSUPPORTED", "Capability not supported."},
    {DBIERR_INDEXNOTSUPPORTED, "DBIERR_INDEXNOTSUPPORTED",
     "The index cannot be built as it is defined: its key, an option or a limit of "
     "its format is at fault."},
    {DBIERR_ENCRYPTED, "DBIERR_ENCRYPTED", "Table is encrypted."},
    {DBIERR_CANNOTCONVERT, "DBIERR_CANNOTCONVERT", "Cannot convert the field or value."},
};

// Keeps only the high byte, the category. For example, 0x2706 & 0xFF00 gives 0x2700, which is
// "Invalid request." A high byte that matches no listed base gives "Unknown error."
const char* CategoryText(std::uint16_t code) {
  switch (code & 0xFF00) {
    case ERRBASE_NOTFOUND: return "Object not found.";
    case ERRBASE_CORRUPT: return "Physical data corruption.";
    case ERRBASE_IO: return "Input/output error.";
    case ERRBASE_LIMIT: return "Resource or limit error.";
    case ERRBASE_INTEGRITY: return "Integrity violation.";
    case ERRBASE_INVALIDREQ: return "Invalid request.";
    case ERRBASE_LOCKCONFLICT: return "Locking or contention error.";
    case ERRBASE_SEC: return "Access or security violation.";
    case ERRBASE_IC: return "Invocation error.";
    case ERRBASE_CAPABILITY: return "Capability not supported.";
    default: return "Unknown error.";
  }
}

}  // namespace

// Never returns null: the text is either the table's own or its category's.
const char* ResultText(std::uint16_t code) {
  for (const auto& c : kCodes)
    if (c.code == code) return c.text;
  return CategoryText(code);
}

// Returns null for a code that is not in the table, so callers must check the result before
// printing it.
const char* ResultName(std::uint16_t code) {
  for (const auto& c : kCodes)
    if (c.code == code) return c.name;
  return nullptr;
}

const ResultCodeInfo* AllResultCodes(std::size_t* count) {
  *count = sizeof(kCodes) / sizeof(kCodes[0]);
  return kCodes;
}

}  // namespace kx
