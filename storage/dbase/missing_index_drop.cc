// Dropping missing indexes: see missing_index_drop.h.
#include "storage/dbase/missing_index_drop.h"

#include <algorithm>

#include "storage/dbase/dbf_table.h"
#include "storage/dbase/table_indexes.h"
#include "storage/io/family_commit.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// Looks for "<stem>.inf" in any letter case among the directory entries the table's lock holds,
// and returns that entry's own spelling joined to the data file's folder. For example, "Sales.DBF"
// looks for "sales.inf" and returns ".../SALES.INF" if the entry is spelled that way. Returns
// empty when there is no such entry.
std::string InfPathOf(const DbfTable& table) {
  const std::string& path = table.Info().path;
  const std::string want = AsciiLower(TableStem(path) + ".inf");
  for (const std::string& entry : table.lock()->dir_entries()) {
    if (AsciiLower(entry) == want) return JoinPath(DirName(path), entry);
  }
  return {};
}

// Trailing newlines, carriage returns, spaces and tabs go first, then leading spaces and tabs.
// InfWithout passes whole lines, line ending included, so the line ending is cut off here.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.pop_back();
  }
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

}  // namespace

// Only a header that flags a production index can have one missing. The base name matches either
// extension, in any case, against the table's stem.
bool IsMissingProductionIndex(const DbfTable& table, const std::string& missing) {
  const DbfHeader& h = table.header();
  if (!h.production_index()) return false;
  const std::string stem = AsciiLower(TableStem(table.Info().path));
  const std::string base = AsciiLower(BaseName(missing));
  return base == stem + ".mdx" || base == stem + ".cdx";
}

void ClearProductionIndexFlags(const DbfHeader& header, std::vector<std::uint8_t>* raw) {
  // Bit 0 of byte 28 is cleared; an image of 28 bytes or fewer is left as it is.
  if (raw->size() > 28) (*raw)[28] = static_cast<std::uint8_t>((*raw)[28] & ~0x01);
  if (header.foxpro) return;
  // At level 7 a descriptor is 48 bytes starting at 68, with the flag at offset 37; the second
  // field (i = 1) gives 68 + 48 + 37 = 153. Other levels use 32-byte descriptors from 32, so the
  // first field's flag is byte 63.
  const std::size_t start = header.level == 7 ? 68 : 32;
  const std::size_t size = header.level == 7 ? 48 : 32;
  const std::size_t flag = header.level == 7 ? 37 : 31;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    const std::size_t at = start + i * size + flag;
    // Offsets past the end of the image are skipped rather than written.
    if (at < raw->size()) (*raw)[at] = 0;
  }
}

std::string InfWithout(const std::string& text, const std::vector<std::string>& names) {
  std::vector<std::string> lower;
  for (const std::string& n : names) lower.push_back(AsciiLower(BaseName(n)));
  std::string out;
  // This starts true so that a file without any section header counts as [dBASE], as ReadInfNames
  // does.
  bool in_dbase = true;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    // The slice keeps its '\n', so kept lines are copied with their own line endings; a last line
    // without a newline runs to the end of the text.
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    const std::string line = text.substr(pos, end - pos);
    pos = end;
    const std::string bare = Trimmed(line);
    if (!bare.empty() && bare[0] == '[') in_dbase = AsciiLower(bare) == "[dbase]";
    const std::size_t eq = bare.find('=');
    // A key counts when it starts with "ndx" in any case, so "NDX1" and "ndx12" both match, while
    // a key shorter than three letters never does.
    if (in_dbase && eq != std::string::npos && AsciiLower(Trimmed(bare.substr(0, eq))).compare(0, 3, "ndx") == 0) {
      std::string value = Trimmed(bare.substr(eq + 1));
      // The value is cut after its last backslash, slash or colon, so "C:\DATA\CUST.NDX" is
      // compared as "cust.ndx" against the lowered base names.
      const std::size_t sep = value.find_last_of("\\/:");
      if (sep != std::string::npos) value = value.substr(sep + 1);
      // A matching line is dropped whole, line ending included; every other line is copied
      // unchanged.
      if (std::find(lower.begin(), lower.end(), AsciiLower(value)) != lower.end()) continue;
    }
    out += line;
  }
  return out;
}

Status StageInfWithout(const DbfTable& table, std::uint32_t mode, std::vector<std::string>* temps,
                       std::vector<StagedMember>* staged) {
  std::vector<std::string> names;
  // Production entries are handled through the header flags, so only the remaining missing paths
  // are .inf entries.
  for (const std::string& m : table.indexes().missing) {
    if (!IsMissingProductionIndex(table, m)) names.push_back(m);
  }
  const std::string inf = InfPathOf(table);
  // Nothing is staged and OK is returned when there is no .inf entry to drop or no .inf file is
  // found.
  if (names.empty() || inf.empty()) return Status::OK();
  Env* env = table.env();
  std::string text;
  Status s = ReadInfText(env, inf, &text);
  if (!s.ok()) return s;
  return StageWholeFile(env, inf, InfWithout(text, names), mode, temps, staged);
}

std::vector<std::string> DroppedIndexMessages(const DbfTable& table) {
  std::vector<std::string> out;
  const std::string name = BaseName(table.Info().path);
  // Messages follow the order of indexes().missing, one for each path.
  for (const std::string& m : table.indexes().missing) {
    out.push_back("Dropped the missing index " + BaseName(m) + " from " + name +
                  (IsMissingProductionIndex(table, m)
                       ? ": its header no longer says it has a production index"
                       : ": its entry is removed from " + TableStem(name) + ".inf"));
  }
  return out;
}

}  // namespace kx::storage
