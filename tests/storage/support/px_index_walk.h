// Test views of Paradox index files, read independently of the writer: the
// leaf entries of a tree file (.PX, .Y) walked down from its root, and the
// records of a data-like file (.DB, .X) along its chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx::storage::testing {

struct PxLeafEntry {
  std::string key;
  std::uint16_t block = 0;
  std::uint16_t count = 0;
  bool operator==(const PxLeafEntry&) const = default;
};

struct PxTreeView {
  std::vector<PxLeafEntry> leaves;  // in key order
  int levels = 0;
  std::uint32_t header_entries = 0;  // header 0x06
  std::uint32_t walked_entries = 0;  // entries met on every level
  std::string error;                 // empty when the walk succeeded
};

PxTreeView WalkPxTree(const std::string& path);
// Records along the chain (empty when the file cannot be read).
std::vector<std::string> PxChainRecords(const std::string& path);
// Header bytes [at, at + n).
std::string PxHeaderBytes(const std::string& path, std::size_t at, std::size_t n);

}  // namespace kx::storage::testing
