// What a table looks like on disk before and after an operation: its record
// counts and the size of every file of its family, read through the engine
// with the table taken shared, so the tool can say what an operation did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::cli {

struct FileSize {
  std::string path;
  std::uint64_t bytes = 0;
};

struct TableFacts {
  bool known = false;            // false when the table could not be described
  std::uint32_t records = 0;     // records in the data file, deleted ones included
  std::vector<FileSize> files;   // data file, memo or blob file, index files
  std::vector<std::string> index_files;

  std::uint64_t TotalBytes() const;
};

// Describes TABLE (read only, shared); on failure returns facts with
// known == false and leaves the engine's last-error record as it was found
// by the failing call. Index files named by the application are attached.
TableFacts ReadTableFacts(const std::string& table, const std::vector<std::string>& index_files);

// The file name after the last slash.
std::string BaseName(const std::string& path);

}  // namespace kx::cli
