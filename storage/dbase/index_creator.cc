// AddIndex for dBASE/FoxPro tables: see storage/dbase/table_writer.h. The new
// index file (and, for an .ndx, the table's .inf) is built like a
// regeneration (index_plan.h, index_builder.h) and committed as a family;
// header byte 28 and the field flags of a production index follow in place.
#include <cctype>

#include "storage/base/ascii.h"
#include "storage/base/codes.h"
#include "storage/dbase/table_writer.h"
#include "storage/core/output_stream.h"
#include "storage/dbase/dbf_table.h"
#include "storage/dbase/index_builder.h"
#include "storage/dbase/index_plan.h"
#include "storage/io/family_commit.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// Every message gets the "add index: " prefix and the INVALIDPARAM code.
Status Invalid(const std::string& why, const std::string& path, const std::string& what = {}) {
  return Status::Error(DBIERR_INVALIDPARAM, "add index: " + why, path, what);
}

// A valid tag name has 1 to 10 characters, starts with a letter and continues with letters, digits
// or '_'. For example, "2X" is rejected and "ORDER_DATE" is accepted.
bool ValidTagName(const std::string& n) {
  if (n.empty() || n.size() > 10 || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// `text` (an .inf, possibly empty) with NAME added to its [dBASE] section as
// the next "NDXn=" line; the section is created at the end if absent.
std::string InfWithIndex(const std::string& text, const std::string& name) {
  // The new lines use CRLF when the text is empty or already has any CRLF, and LF otherwise.
  const std::string eol = text.empty() || text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  std::size_t insert_at = std::string::npos;
  int last = 0;
  bool in_dbase = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    std::string line = AsciiLower(text.substr(pos, end - pos));
    // Trailing CR, LF and blanks are stripped, so a line "[dBASE] \r\n" still matches.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    // Every section header switches in_dbase, and only "[dbase]" (in any case) switches it on.
    if (!line.empty() && line[0] == '[') {
      in_dbase = line == "[dbase]";
    } else if (in_dbase && line.compare(0, 3, "ndx") == 0) {
      // atoi reads the number after "ndx", so "NDX3=A.NDX" gives 3 and a line without a number
      // gives 0. The highest number wins: with NDX1 and NDX5 present, the new entry is NDX6.
      last = std::max(last, std::atoi(line.c_str() + 3));
    }
    // The insertion point moves to the end of each line inside a [dBASE] section, ending after the
    // last such line in the text.
    if (in_dbase) insert_at = end;
    pos = end;
  }
  const std::string entry = "NDX" + std::to_string(last + 1) + "=" + name + eol;
  if (insert_at == std::string::npos) {
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += eol;
    return out + "[dBASE]" + eol + entry;
  }
  std::string head = text.substr(0, insert_at);
  // When the section's last line ends the file without a newline, one is added before the entry.
  if (!head.empty() && head.back() != '\n') head += eol;
  return head + entry + text.substr(insert_at);
}

// Writes the table's .inf with `name` listed to its temp and stages it.
Status StageInf(Env* env, DbfTable* table, const std::string& name, std::uint32_t mode,
                std::vector<std::string>* temps, std::vector<StagedMember>* staged) {
  const std::string path = table->Info().path;
  const std::string stem = TableStem(path);
  std::string final_path;
  // The existing .inf is found case-insensitively and keeps its spelling on disk. If several
  // entries match, the last one wins.
  for (const std::string& entry : table->lock()->dir_entries()) {
    if (AsciiLower(entry) == AsciiLower(stem + ".inf")) final_path = JoinPath(DirName(path), entry);
  }
  std::string text;
  if (!final_path.empty()) {
    Status s = ReadInfText(env, final_path, &text);
    if (!s.ok()) return s;
  } else {
    const std::string ext = BaseName(path).substr(stem.size());
    // The new extension follows the case of the table's extension: "SALES.DBF" gives "SALES.INF"
    // and "sales.dbf" gives "sales.inf".
    final_path = JoinPath(DirName(path), stem + (AsciiUpper(ext) == ext ? ".INF" : ".inf"));
  }
  return StageWholeFile(env, final_path, InfWithIndex(text, name), mode, temps, staged);
}

// The file the new tag goes into, with the tags it already has.
Status TargetFile(Env* env, DbfTable* table, const IndexSpec& spec, IndexTagDef* def,
                  PlannedIndexFile* out) {
  const std::string path = table->Info().path;
  const DbfHeader& header = table->header();
  if (spec.file.empty()) {
    if (!ValidTagName(spec.tag)) return Invalid("bad tag name '" + spec.tag + "'", path, spec.tag);
    def->name = AsciiUpper(spec.tag);
    const TableIndexFile* production = table->indexes().production();
    if (production == nullptr) {
      // FoxPro tables get a CDX production index, and the others get an MDX.
      out->format = header.foxpro ? IndexFormat::kCdx : IndexFormat::kMdx;
      out->final_path = ProductionIndexPath(path, out->format);
      out->production = true;
      return Status::OK();
    }
    // The existing production file is planned alone to get its current tags, which are then
    // rebuilt together with the new one.
    TableIndexes only;
    only.files = {*production};
    IndexPlan plan;
    Status s = PlanTableIndexes(env, only, path, header, header, &plan);
    if (!s.ok()) return s;
    *out = std::move(plan.files[0]);
    for (const PlannedTag& t : out->tags) {
      // Tag names are compared without regard to case.
      if (AsciiUpper(t.def.name) == def->name) return Invalid("tag " + def->name + " exists", path, spec.tag);
    }
    return Status::OK();
  }
  if (spec.file.find('/') != std::string::npos) {
    return Invalid("index file '" + spec.file + "' must be a name in the table's folder", path);
  }
  IndexFormat format;
  bool idx = false;
  // Only an .ndx or a stand-alone .idx name is accepted.
  if (!IndexFormatOfPath(spec.file, &format, &idx) ||
      (format != IndexFormat::kNdx && !idx)) {
    return Invalid("'" + spec.file + "' is not an .ndx or .idx name", path, spec.file);
  }
  out->final_path = JoinPath(DirName(path), spec.file);
  FileStat st;
  // An existing file is refused rather than overwritten.
  if (table->env()->StatPath(out->final_path, &st).ok()) {
    return Invalid("index file '" + spec.file + "' exists", path, spec.file);
  }
  out->format = format;
  out->stand_alone_idx = idx;
  // A single-tag file's tag is named after the file's stem.
  def->name = TableStem(out->final_path);
  return Status::OK();
}

Status AddToTable(DbfTable* table, const IndexSpec& spec, ProgressSink* progress) {
  Env* env = table->env();
  const std::string path = table->Info().path;
  const DbfHeader& header = table->header();
  Status s = CheckNoIndexMissing(table->indexes(), path, "adding an index");
  if (!s.ok()) return s;
  IndexTagDef def;
  def.key_expression = spec.key_expression;
  def.for_expression = spec.for_expression;
  def.unique = spec.unique;
  def.descending = spec.descending;
  PlannedIndexFile file;
  if (!(s = TargetFile(env, table, spec, &def, &file)).ok()) return s;
  PlannedTag tag;
  s = PlanTag(def, file.format, header, &tag);
  if (!s.ok()) {
    // A PlanTag error keeps its code but gets the prefix and the tag name.
    return Status::Error(s.code(), "add index: " + s.message(), path, def.name);
  }
  file.tags.push_back(std::move(tag));
  IndexPlan plan;
  plan.collation = &TableCollation(header);
  plan.files.push_back(std::move(file));

  IndexBuildJob job;
  if (!(s = JobForTable(table, progress, &job)).ok()) return s;
  std::vector<std::string> temps;
  IndexBuildResult built;
  s = BuildIndexTemps(job, &plan, &temps, &built);
  // Only a separately named index file is also listed in the .inf, which is then committed along
  // with it.
  if (s.ok() && !spec.file.empty()) {
    s = StageInf(env, table, BaseName(plan.files[0].final_path), job.file_mode, &temps,
                 &built.staged);
  }
  bool committed = false;
  // CommitFamily sets `committed` when the commit took effect, even if it then reports an error.
  if (s.ok()) s = CommitFamily(env, path, built.staged, &committed);
  if (!s.ok()) {
    // Temps are removed only when the commit did not take effect. A removal error is ignored, so
    // the original error is returned.
    if (!committed) (void)RemoveTemps(env, temps);
    return s;
  }
  // For a production index, the header bytes are rewritten in place after the commit, and only
  // when they differ.
  if (spec.file.empty()) {
    const std::vector<std::uint8_t> bytes = HeaderBytesForPlan(header, plan);
    if (bytes != header.raw) {
      s = env->WriteAt(table->lock()->fd(), 0, bytes.data(), bytes.size());
      // A failure here leaves the committed index files in place.
      if (s.ok()) s = env->Sync(table->lock()->fd());
      if (!s.ok()) return s;
    }
  }
  return Status::OK();  // the caller closes the table
}

}  // namespace

Status AddIndex(Env* env, const std::string& table_path, const IndexSpec& spec,
                ProgressSink* progress) {
  // A null env means the default Env.
  if (env == nullptr) env = Env::Default();
  std::unique_ptr<DbfTable> table;
  // The table is opened exclusively, and the index is then built from its records as they stand.
  Status s = DbfTable::Open(env, table_path, ShareMode::kExclusive, &table);
  if (!s.ok()) return s;
  return AddToTable(table.get(), spec, progress);
}

}  // namespace kx::storage
