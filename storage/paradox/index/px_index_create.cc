// AddPxSecondaryIndex: see px_index_create.h. The X header is what a
// rebuild would write for the index (px_index_headers.h) with no records;
// the regeneration that follows fills it and makes its Y file.
#include "storage/paradox/index/px_index_create.h"

#include <algorithm>
#include <memory>

#include "storage/base/ascii.h"
#include "storage/base/codes.h"
#include "storage/core/open_table.h"
#include "storage/paradox/index/px_index_codec.h"
#include "storage/paradox/index/px_index_headers.h"
#include "storage/paradox/index/px_secondary_def.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_table.h"

namespace kx::storage {
namespace {

Status Refuse(const std::string& table_path, const std::string& why) {
  return Status::Error(DBIERR_INVALIDPARAM, "cannot add the index: " + why, table_path);
}

bool Exists(Env* env, const std::string& path) {
  FileStat st;
  return env->StatPath(path, &st).ok();
}

// "D/T.EXT", the extension in the letter case of the data file's.
std::string IndexPath(const std::string& table_path, const std::string& ext) {
  // With no dot, find_last_of gives npos, substr keeps the whole path, and the extension stays
  // upper case.
  const std::size_t dot = table_path.find_last_of('.');
  const std::string stem = table_path.substr(0, dot);
  // Example: for "d/t.db" and "X03", the result is "d/t.x03"; for "D/T.DB" it is "D/T.X03".
  const bool lower = dot != std::string::npos && dot + 1 < table_path.size() &&
                     table_path[dot + 1] >= 'a' && table_path[dot + 1] <= 'z';
  return stem + "." + (lower ? AsciiLower(ext) : ext);
}

// Only a plain index (one field, case-sensitive, ascending, not unique, unnamed) gets a numbered
// Xnn file; every other index goes to an XGn file.
bool Plain(const PxSecondarySpec& spec) {
  return spec.fields.size() == 1 && !spec.case_insensitive && !spec.descending && !spec.unique &&
         spec.name.empty();
}

PxField Field(std::uint8_t type, std::uint8_t size, const char* name) {
  PxField f;
  f.type = type;
  f.size = size;
  f.name = name;
  return f;
}
// Writes the empty X file of `spec` beside the table `t` (open exclusively).
Status WriteXFile(Env* env, const std::string& table_path, const PxHeader& t,
                  const PxSecondarySpec& spec, std::string* x_path) {
  const int level = t.level();
  // Keyed here means the header says keyed and has at least one key field; this choice sets both
  // the X layout and the file type.
  const bool keyed = t.keyed() && t.key_fields > 0;
  if (spec.fields.empty()) return Refuse(table_path, "it names no field");
  if (level == 3 && !Plain(spec)) {
    return Refuse(table_path, "a level 3 table takes only single-field, case-sensitive indexes");
  }
  if (level < 7 && (spec.descending || spec.unique)) {
    return Refuse(table_path, "descending and unique indexes need a level 7 table");
  }
  PxSecondaryDef def;
  def.layout = keyed ? PxXLayout::kKeyed : PxXLayout::kUnkeyed;
  PxHeader x;
  // The fixed part starts zeroed, and only the flags byte at 0x55 is set below.
  x.fixed.assign(0x78, 0);
  for (const std::string& name : spec.fields) {
    auto it = std::find_if(t.fields.begin(), t.fields.end(),
                           [&](const PxField& f) { return AsciiLower(f.name) == AsciiLower(name); });
    if (it == t.fields.end()) return Refuse(table_path, "the table has no field '" + name + "'");
    if (IsBlobType(it->type) || it->type == px_type::kLogical) {
      return Refuse(table_path, "field '" + it->name + "' cannot be indexed");
    }
    def.table_fields.push_back(static_cast<int>(it - t.fields.begin()));
    def.descending.push_back(spec.descending);
    PxField f = *it;
    // Field numbers are one-based positions in the table.
    f.number = static_cast<std::uint16_t>(def.table_fields.back() + 1);
    x.fields.push_back(f);
  }
  // A keyed table's X record carries the table's key fields and a block number after the indexed
  // fields; an unkeyed table's carries a record number, a block number and an offset instead.
  if (keyed) {
    for (int k = 0; k < t.key_fields; ++k) x.fields.push_back(t.fields[k]);
    x.fields.push_back(Field(kPxShortType, 2, "Blk Num"));
  } else {
    x.fields.push_back(Field(kPxLongType, 4, "Tup No"));
    x.fields.push_back(Field(kPxShortType, 2, "Blk Num"));
    x.fields.push_back(Field(kPxShortType, 2, "Tup Offset"));
  }
  def.case_insensitive = spec.case_insensitive;
  def.unique = spec.unique;
  def.flags = static_cast<std::uint8_t>((spec.case_insensitive ? kPxIndexCaseInsensitive : 0) |
                                        (spec.descending ? kPxIndexDescending : 0) |
                                        (spec.unique ? kPxIndexUnique : 0));
  x.fixed[0x55] = def.flags;
  x.key_fields = static_cast<std::uint16_t>(def.key_fields(t.key_fields));
  x.record_size = static_cast<std::uint16_t>(LayoutPxFields(&x.fields));

  std::string path;
  if (Plain(spec)) {
    // Example: field 7 gives "X07" and field 12 gives "X12". Fields past 99 are refused, because
    // two digits cannot name them.
    const int number = def.table_fields.front() + 1;
    x.file_type = keyed ? 5 : 3;
    path = IndexPath(table_path, std::string("X") + static_cast<char>('0' + number / 10) +
                                     static_cast<char>('0' + number % 10));
    if (number > 99 || Exists(env, path)) {
      return Refuse(table_path, "'" + BaseName(path) + "' is there already");
    }
  } else {
    x.file_type = keyed ? 8 : 6;
    // Tries XG0 through XG9 and takes the first number whose X and Y files are both absent.
    for (char n = '0'; n <= '9' && path.empty(); ++n) {
      const std::string p = IndexPath(table_path, std::string("XG") + n);
      if (!Exists(env, p) && !Exists(env, IndexPath(table_path, std::string("YG") + n))) path = p;
    }
    if (path.empty()) return Refuse(table_path, "the table has ten composite indexes already");
    x.index_name = spec.name;
    if (x.index_name.empty()) {
      // An unnamed composite index takes its field names joined by '_'; for example, fields City
      // and Zip give "City_Zip".
      for (const std::string& f : spec.fields) x.index_name += (x.index_name.empty() ? "" : "_") + f;
    }
  }

  PxXHeaderInput in;
  in.previous = &x;
  in.def = &def;
  in.table = &t;
  in.file_name = BaseName(path);
  in.now_unix = PxUpdateTime(env);
  const std::vector<std::uint8_t> bytes = BuildPxXHeader(in);
  Fd fd;
  Status s = env->Create(path, 0644, &fd);
  if (!s.ok()) return s;
  s = env->WriteAt(fd, 0, bytes.data(), bytes.size());
  if (s.ok()) s = env->Sync(fd);
  Status closed = env->Close(fd);
  if (s.ok()) s = closed;
  // A failed write, sync or close removes the new file. A close error is reported only when the
  // earlier steps succeeded.
  if (!s.ok()) {
    (void)env->Unlink(path);
    return s;
  }
  *x_path = path;
  return Status::OK();
}

}  // namespace

Status AddPxSecondaryIndexes(Env* env, const std::string& table_path,
                             const std::vector<PxSecondarySpec>& specs, std::vector<std::string>* x_paths) {
  if (env == nullptr) env = Env::Default();
  x_paths->clear();
  std::unique_ptr<PxTable> table;
  // If the exclusive open fails, the loop below does not run and s carries the open's error.
  Status s = PxTable::Open(env, table_path, ShareMode::kExclusive, &table);
  std::vector<std::string> made;
  // Specs are written in order, stopping at the first refusal; made lists the files written so
  // far.
  for (std::size_t i = 0; s.ok() && i < specs.size(); ++i) {
    std::string path;
    s = WriteXFile(env, table_path, table->header(), specs[i], &path);
    if (s.ok()) made.push_back(path);
  }
  // The lock's listing of the folder is the one taken at open: open again
  // so that the new files are among the table's members.
  table.reset();
  if (s.ok()) s = PxTable::Open(env, table_path, ShareMode::kExclusive, &table);
  RegenStats stats;
  // On any failure, from writing, reopening or regeneration, every file made here is unlinked
  // before the error is returned.
  if (s.ok()) s = table->RegenIndexes(nullptr, &stats);
  if (!s.ok()) {
    for (const std::string& p : made) (void)env->Unlink(p);
    return s;
  }
  *x_paths = made;
  return Status::OK();
}

}  // namespace kx::storage
