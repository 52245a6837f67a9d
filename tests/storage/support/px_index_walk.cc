// Test views of Paradox index files: see px_index_walk.h.
#include "px_index_walk.h"

#include <fstream>
#include <iterator>

namespace kx::storage::testing {
namespace {

// A file that cannot be opened reads as empty, so the first .at() below throws out_of_range.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
unsigned U8(const std::string& b, std::size_t at) { return static_cast<unsigned char>(b.at(at)); }
// Every read uses .at(), so an offset past the end throws out_of_range.
unsigned Le16(const std::string& b, std::size_t at) { return U8(b, at) | U8(b, at + 1) << 8; }
// Big-endian with the top bit flipped: bytes 0x80 0x05 give 0x8005 ^ 0x8000 = 5.
unsigned PxShort(const std::string& b, std::size_t at) { return (U8(b, at) << 8 | U8(b, at + 1)) ^ 0x8000u; }

struct Geometry {
  unsigned record, header, block;
};
Geometry GeometryOf(const std::string& b) { return {Le16(b, 0), Le16(b, 2), U8(b, 5) * 1024u}; }

std::vector<std::string> BlockRecords(const std::string& b, const Geometry& g, unsigned n) {
  // Blocks count from 1 after the header, and add/record + 1 records follow from +6. So an add of
  // 20 with 10-byte records gives three records, and a negative add gives none.
  const std::size_t at = g.header + std::size_t{n - 1} * g.block;
  const int add = static_cast<std::int16_t>(Le16(b, at + 4));
  std::vector<std::string> out;
  if (add < 0) return out;
  for (unsigned i = 0; i <= static_cast<unsigned>(add) / g.record; ++i) {
    out.push_back(b.substr(at + 6 + i * g.record, g.record));
  }
  return out;
}

void Walk(const std::string& b, const Geometry& g, unsigned block, int level, PxTreeView* v) {
  for (const std::string& e : BlockRecords(b, g, block)) {
    ++v->walked_entries;
    // A key is followed by six bytes: the child block, then the count, both in PxShort form.
    const std::size_t k = e.size() - 6;
    unsigned child = PxShort(e, k);
    if (level > 1) {
      Walk(b, g, child, level - 1, v);
    } else {
      v->leaves.push_back({e.substr(0, k), static_cast<std::uint16_t>(child),
                           static_cast<std::uint16_t>(PxShort(e, k + 2))});
    }
  }
}

}  // namespace

PxTreeView WalkPxTree(const std::string& path) {
  PxTreeView v;
  const std::string b = Slurp(path);
  try {
    const Geometry g = GeometryOf(b);
    v.levels = U8(b, 0x20);
    // Two little-endian words, the low one at 0x06: 0x0003 and 0x0001 give 0x10003.
    v.header_entries = Le16(b, 6) | Le16(b, 8) << 16;
    if (v.levels > 0) Walk(b, g, Le16(b, 0x1E), v.levels, &v);
  } catch (const std::out_of_range&) {
    v.error = "the tree points outside its file";
  }
  return v;
}

std::vector<std::string> PxChainRecords(const std::string& path) {
  std::vector<std::string> out;
  const std::string b = Slurp(path);
  try {
    const Geometry g = GeometryOf(b);
    // The first block comes from 0x0E, and each block's first word names the next. A 0 ends the
    // chain, and the guard stops a cycle.
    for (unsigned n = Le16(b, 0x0E), guard = 0; n != 0 && guard < 70000; ++guard) {
      for (std::string& r : BlockRecords(b, g, n)) out.push_back(std::move(r));
      n = Le16(b, g.header + std::size_t{n - 1} * g.block);
    }
  } catch (const std::out_of_range&) {
    // Any read past the end discards the records already gathered.
    out.clear();
  }
  return out;
}

std::string PxHeaderBytes(const std::string& path, std::size_t at, std::size_t n) {
  return Slurp(path).substr(at, n);
}

}  // namespace kx::storage::testing
