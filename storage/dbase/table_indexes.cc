// TableIndexes: see table_indexes.h.
#include "storage/dbase/table_indexes.h"

#include <algorithm>

#include "storage/base/codes.h"
#include "storage/io/file_names.h"

namespace kx::storage {

// A text longer than kMaxInfBytes is cleared and refused as corrupt, so callers never parse part
// of a file. The limit is shown in MiB by shifting it right by 20.
Status ReadInfText(Env* env, const std::string& path, std::string* text) {
  Status s = ReadSmallFile(env, path, kMaxInfBytes, text);
  if (!s.ok()) return s;
  if (text->size() > kMaxInfBytes) {
    text->clear();
    return Status::Error(DBIERR_FILECORRUPT,
                         "'" + BaseName(path) + "' is over " +
                             std::to_string(kMaxInfBytes >> 20) +
                             " MiB, far more than a list of index files; move it away if it is "
                             "not the table's",
                         path);
  }
  return Status::OK();
}

namespace {

// Only ASCII 'a' to 'z' count; digits and punctuation leave a name without lower case.
bool HasLower(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The entry whose name is `name` in any case; with several, the one whose
// letters are all upper case when `upper` (as the data file's extension),
// else the last other one. Empty when none.
std::string FindEntry(const std::vector<std::string>& entries, const std::string& name,
                      bool upper) {
  const std::string want = AsciiLower(name);
  std::string found;
  for (const std::string& n : entries) {
    if (AsciiLower(n) != want) continue;
    // The first match is taken, and a later one replaces it only when its having no lower-case
    // letters equals `upper`. With "cust.ndx" and "CUST.NDX" in that order: upper true gives
    // "CUST.NDX"; upper false keeps "cust.ndx", because "CUST.NDX" has no lower case, which
    // differs from false.
    if (found.empty() || !HasLower(n) == upper) found = n;
  }
  return found;
}

// Carriage returns are trimmed too, so lines split on '\n' from a CRLF file come out clean.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// The names an .inf lists: "NDXn=NAME" lines of the [dBASE] section (or of
// a file without sections). A DOS path is cut to its file name: the index
// must sit beside the table.
Status ReadInfNames(Env* env, const std::string& inf_path, std::vector<std::string>* out) {
  std::string text;
  Status s = ReadInfText(env, inf_path, &text);
  if (!s.ok()) return s;
  bool in_dbase = true;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    // A section header only switches the section; it is never read as an entry.
    if (!line.empty() && line[0] == '[') {
      in_dbase = AsciiLower(line) == "[dbase]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!in_dbase || eq == std::string::npos) continue;
    if (AsciiLower(Trim(line.substr(0, eq))).compare(0, 3, "ndx") != 0) continue;
    std::string value = Trim(line.substr(eq + 1));
    const std::size_t sep = value.find_last_of("\\/:");
    if (sep != std::string::npos) value = value.substr(sep + 1);
    // Empty names and the names "." and ".." are skipped, so a name cannot stand for a folder.
    if (!value.empty() && value != "." && value != "..") out->push_back(value);
  }
  return Status::OK();
}

// Paths are compared exactly, against both the found files and the missing list. Because both are
// built from the folder's entry spellings, one file reached twice is seen as listed.
bool Listed(const TableIndexes& t, const std::string& path) {
  for (const TableIndexFile& f : t.files) {
    if (f.path == path) return true;
  }
  return std::find(t.missing.begin(), t.missing.end(), path) != t.missing.end();
}

Status AddNamed(Env* env, const std::string& dir, const std::vector<std::string>& entries,
                const std::string& name, bool upper, TableIndexes* out) {
  // A name without a leading '/' is taken as relative to the table's folder; an absolute one is
  // used as given.
  const std::string given = name.empty() || name[0] != '/' ? JoinPath(dir, name) : name;
  std::string path;
  // Only the folder part is resolved. A folder that resolves anywhere but `dir` is refused. A
  // folder that cannot be resolved gets past this check, but it ends at the not-found error below,
  // after the extension check.
  Status s = env->RealPath(DirName(given), &path);
  if (s.ok() && path != dir) {
    return Status::Error(DBIERR_INVALIDPARAM,
                         "index file '" + name + "' is not in the table's folder", dir, name);
  }
  TableIndexFile f;
  if (!IndexFormatOfPath(given, &f.format, &f.stand_alone_idx)) {
    return Status::Error(DBIERR_INVALIDPARAM,
                         "'" + name + "' is not an .ndx, .mdx, .cdx or .idx file", dir, name);
  }
  // The index must be one of the folder's entries, matched in any case; f.path then takes that
  // entry's spelling.
  const std::string entry = FindEntry(entries, BaseName(given), upper);
  if (!s.ok() || entry.empty()) {
    return Status::Error(DBIERR_NOSUCHINDEX, "index file '" + BaseName(given) + "' not found",
                         dir, given);
  }
  f.path = JoinPath(dir, entry);
  // A file already found, or already recorded as missing, is skipped without error.
  if (!Listed(*out, f.path)) out->files.push_back(f);
  return Status::OK();
}

}  // namespace

std::vector<std::string> TableIndexes::paths() const {
  std::vector<std::string> out;
  for (const TableIndexFile& f : files) out.push_back(f.path);
  return out;
}

// Returns the first file flagged as production, or null when none is.
const TableIndexFile* TableIndexes::production() const {
  for (const TableIndexFile& f : files) {
    if (f.production) return &f;
  }
  return nullptr;
}

// The extension is lowered, so ".NDX" and ".ndx" are the same; ".idx" maps to kCdx with
// stand_alone_idx set. A name without a dot yields an empty extension and false, and
// *stand_alone_idx is set even then.
bool IndexFormatOfPath(const std::string& path, IndexFormat* format, bool* stand_alone_idx) {
  const std::string base = BaseName(path);
  const std::size_t dot = base.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : AsciiLower(base.substr(dot + 1));
  *stand_alone_idx = ext == "idx";
  if (ext == "ndx") *format = IndexFormat::kNdx;
  else if (ext == "mdx") *format = IndexFormat::kMdx;
  else if (ext == "cdx" || ext == "idx") *format = IndexFormat::kCdx;
  else return false;
  return true;
}

Status FindTableIndexes(Env* env, const std::string& data_path,
                        const std::vector<std::string>& dir_entries, const DbfHeader& header,
                        const std::vector<std::string>& named, TableIndexes* out) {
  *out = TableIndexes();
  const std::string dir = DirName(data_path);
  const std::string base = BaseName(data_path);
  const std::string stem = TableStem(data_path);
  // Case follows the data file's extension: in "cust.DBF" the part ".DBF" has no lower case, so
  // names are looked up and built in upper case.
  const bool upper = base.size() > stem.size() && !HasLower(base.substr(stem.size()));

  if (header.production_index()) {
    const char* own = header.foxpro ? "cdx" : "mdx";
    const char* other = header.foxpro ? "mdx" : "cdx";
    std::string entry = FindEntry(dir_entries, stem + "." + own, upper);
    // Only a header of version 0x03 falls back to the other family's extension when its own is
    // absent.
    if (entry.empty() && header.version == 0x03) {
      entry = FindEntry(dir_entries, stem + "." + other, upper);
    }
    if (entry.empty()) {
      // A missing production index is recorded under its own extension, spelled in the case of the
      // data file's extension.
      const std::string ext = upper ? AsciiUpper(own) : own;
      out->missing.push_back(JoinPath(dir, stem + "." + ext));
    } else {
      TableIndexFile f;
      f.path = JoinPath(dir, entry);
      f.production = true;
      (void)IndexFormatOfPath(entry, &f.format, &f.stand_alone_idx);
      out->files.push_back(f);
    }
  }

  const std::string inf = FindEntry(dir_entries, stem + ".inf", upper);
  if (!inf.empty()) {
    std::vector<std::string> names;
    Status s = ReadInfNames(env, JoinPath(dir, inf), &names);
    if (!s.ok()) return s;
    for (const std::string& name : names) {
      TableIndexFile f;
      if (!IndexFormatOfPath(name, &f.format, &f.stand_alone_idx) ||
          f.format == IndexFormat::kMdx) {
        continue;  // only single-index files are attached this way
      }
      const std::string entry = FindEntry(dir_entries, name, upper);
      // A missing file keeps the spelling the .inf gave it; a found one takes the folder entry's
      // spelling.
      f.path = JoinPath(dir, entry.empty() ? name : entry);
      // This skips an .inf entry that repeats a file already found or already recorded as missing,
      // such as one listed twice.
      if (Listed(*out, f.path)) continue;
      if (entry.empty()) out->missing.push_back(f.path);
      else out->files.push_back(f);
    }
  }

  // Named indexes come last, after the production index and the .inf entries. The first error
  // stops the lookup and is returned as is.
  for (const std::string& name : named) {
    Status s = AddNamed(env, dir, dir_entries, name, upper, out);
    if (!s.ok()) return s;
  }
  return Status::OK();
}

Status CheckNoIndexMissing(const TableIndexes& indexes, const std::string& table_path,
                           const std::string& what) {
  // Only the first missing file is named in the error, even when several are missing.
  if (indexes.missing.empty()) return Status::OK();
  const std::string& file = indexes.missing.front();
  return Status::Error(DBIERR_NOSUCHINDEX,
                       "index file '" + BaseName(file) + "' of '" + BaseName(table_path) +
                           "' not found; " + what + " refused. Put the file back beside the "
                           "table, or have the " + what + " drop the index from the table",
                       table_path, file);
}

Status CheckIndexFilesReplaceable(Env* env, const TableIndexes& indexes,
                                  const std::string& table_path) {
  for (const TableIndexFile& f : indexes.files) {
    std::string real;
    Status s = env->RealPath(f.path, &real);
    if (!s.ok()) return s;
    // Any path whose resolved form differs from the stored path is refused here, before its link
    // count is checked.
    if (real != f.path) {
      return Status::Error(DBIERR_NOTSUPPORTED,
                           "index '" + BaseName(f.path) + "' is a symbolic link; rewriting it "
                           "would replace the link",
                           table_path, f.path);
    }
    FileStat st;
    if (!(s = env->StatPath(f.path, &st)).ok()) return s;
    // A link count above one means replacing the file would separate it from its other names, so
    // the rewrite is refused.
    if (st.nlink > 1) {
      return Status::Error(DBIERR_HARDLINK,
                           "'" + BaseName(f.path) + "' has other hard links; rewriting it would "
                           "break them",
                           table_path, f.path);
    }
  }
  return Status::OK();
}

}  // namespace kx::storage
