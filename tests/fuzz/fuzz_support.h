// Shared by the fuzz targets: a scratch folder per process, the fixed files
// a target puts beside the file it fuzzes, inputs that hold several files,
// and the reads every target runs over what it wrote.
//
// Every target writes its input as files into the scratch folder and drives
// the engine through its real entry points, so what is fuzzed is what a user
// runs. The checks abort (a crash the fuzzer reports) only on a broken
// promise; a malformed file that gives a result code is the expected answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "storage/base/status.h"
#include "storage/core/open_table.h"

namespace kx::fuzz {

// The folder this process fuzzes in, emptied: created on first use under
// $TMPDIR (or /tmp), removed at exit.
const std::string& FreshScratch();

// Copies every file of tests/fuzz/base/<name>/ into `dir`.
void CopyBase(const std::string& name, const std::string& dir);
// Copies one file of the repository (a path from its root) to dir/as.
void CopySource(const std::string& relative, const std::string& dir, const std::string& as);
void PutFile(const std::string& path, std::string_view bytes);

// An input that holds several files: the parts between separators
// (kPartSeparator), at most `max` of them, the last taking the rest.
inline constexpr std::string_view kPartSeparator = "--KXPART--";
std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t max);

// Every file of a folder, name -> bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir);

// Reads a dBASE table every way a user can: describe, open and count the
// deleted records, every record with its memos, and the checker over all
// its members. Results are ignored; only a crash or sanitizer report counts.
void ReadDbaseTable(const std::string& path);
// The same for a Paradox table: describe, open, every record on the block
// chain with its blobs, the checker.
void ReadParadoxTable(const std::string& path);
// Rebuilds the table's indexes through the facade (it reads their
// definitions first).
void RegenIndexes(const std::string& path);

// The dBASE index-file targets (mdx, cdx, ndx, idx, inf): the files of
// base/<ext> with the input beside them as T.<ext>, every read, then a
// regeneration.
void FuzzDbaseIndexFile(const std::string& ext, const std::uint8_t* data, std::size_t size);

// The live records of a table as the reader sees them: record bytes (flag
// included) with memo or blob contents in place of their pointers. Not OK
// when any of it cannot be read.
storage::Status LiveRecords(const std::string& path, std::vector<std::string>* out);

// Where two record lists first differ ("record 3 of 7/7, byte 12: 41 vs 42").
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Stops the process with a message: a broken promise, found by the fuzzer.
[[noreturn]] void Fail(const std::string& what);

}  // namespace kx::fuzz
