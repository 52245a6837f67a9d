// The files of a table's family as the tool copies them for a dry run or a
// backup: the data file, its memo or blob file, its index files, and every
// other file of the folder with the table's stem (.inf, .val, .px, .Xnn,
// ...). The table is held open shared while its files are copied, so the
// copy is of one consistent state.
#pragma once

#include <string>
#include <vector>

namespace kx::cli {

// Copies the family of TABLE into `dir` (which exists) under the same
// names. Fails with a message in `problem` (and nothing left half-copied
// in `dir` when `no_overwrite` refused a name) when the table cannot be
// described, a file cannot be copied, or with `no_overwrite` a name
// already exists in `dir`. Copies are compared with their originals.
// `copied` receives the paths written.
bool CopyFamily(const std::string& table, const std::vector<std::string>& index_files,
                const std::string& dir, bool no_overwrite, std::vector<std::string>* copied,
                std::string* problem);

}  // namespace kx::cli
