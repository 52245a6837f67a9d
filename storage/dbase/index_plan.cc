// IndexPlan: see index_plan.h.
#include "storage/dbase/index_plan.h"

#include "storage/base/codes.h"
#include "storage/core/lang/lang_driver.h"
#include "storage/dbase/expr/collation_case_map.h"
#include "storage/dbase/index/index_reader.h"
#include "storage/dbase/index/mdx_reader.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// The most tags one .mdx file can hold. PlanTableIndexes refuses a file that would be an .mdx with
// more tags than this, before anything is written.
constexpr std::size_t kMaxMdxTags = 47;

// Copies the fields in descriptor order, so the field index a compiled key reports through
// bare_field can be used directly as an index into header.fields, as PlanTag and
// HeaderBytesForPlan do.
std::vector<ExprField> ExprFields(const DbfHeader& header) {
  std::vector<ExprField> fields;
  for (const DbfField& f : header.fields) {
    fields.push_back({f.name, f.type, static_cast<int>(f.offset), f.length, f.decimals});
  }
  return fields;
}

// Looks only at ASCII a to z, so a byte outside that range never counts as lowercase.
bool HasLower(const std::string& s) {
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// A refusal naming the table (context 0) and the index file (context 1).
Status CannotRebuild(const std::string& table_path, const std::string& index_path,
                     const std::string& why) {
  return Status::Error(DBIERR_INDEXNOTSUPPORTED,
                       "index '" + BaseName(index_path) + "' cannot be rebuilt: " + why,
                       table_path, index_path);
}

// Reads tag definitions only, never the tree. Only the .mdx branch sets *block_bytes, so for other
// formats PlannedIndexFile keeps its default block size.
Status ReadDefinitions(Env* env, const TableIndexFile& file, std::vector<IndexTagInfo>* tags,
                       std::size_t* block_bytes) {
  if (file.format == IndexFormat::kMdx) {
    std::unique_ptr<MdxReader> mdx;
    Status s = MdxReader::Open(env, file.path, &mdx);
    if (!s.ok()) return s;
    *tags = mdx->tags();
    *block_bytes = mdx->block_bytes();
    return Status::OK();
  }
  std::unique_ptr<IndexFileReader> reader;
  Status s = IndexFileReader::Open(env, file.path, &reader);
  // On failure *tags is left as it was, and the caller returns at once.
  if (s.ok()) *tags = reader->tags();
  return s;
}

}  // namespace

// Files left out of the plan because they had no tags add nothing here.
std::size_t IndexPlan::tag_count() const {
  std::size_t n = 0;
  for (const PlannedIndexFile& f : files) n += f.tags.size();
  return n;
}

// Returns the first planned file flagged production, or null when the plan has none. The pointer
// points into files.
const PlannedIndexFile* IndexPlan::production() const {
  for (const PlannedIndexFile& f : files) {
    if (f.production) return &f;
  }
  return nullptr;
}

const Collation& TableCollation(const DbfHeader& header) {
  return Collation::For(header.driver != nullptr ? *header.driver : DefaultDbaseLangDriver());
}

// The extension is uppercase only when the data file's extension has no lowercase letter.
// "dir/T.DBF" (stem "T") leaves ".DBF", so the result is "dir/T.MDX". "dir/t.dbf" gives
// "dir/t.mdx". A base name no longer than its stem gives lowercase. Any format other than kCdx,
// kNdx included, gets the .mdx extension.
std::string ProductionIndexPath(const std::string& table_path, IndexFormat format) {
  const std::string base = BaseName(table_path);
  const std::string stem = TableStem(table_path);
  const bool upper = base.size() > stem.size() && !HasLower(base.substr(stem.size()));
  std::string ext = format == IndexFormat::kCdx ? "cdx" : "mdx";
  if (upper) ext = format == IndexFormat::kCdx ? "CDX" : "MDX";
  return JoinPath(DirName(table_path), stem + "." + ext);
}

Status PlanTag(const IndexTagDef& def, IndexFormat format, const DbfHeader& header,
               PlannedTag* out) {
  const std::vector<ExprField> fields = ExprFields(header);
  // Character keys are compiled with the case map of the table's own collation, whatever the index
  // format.
  CollationCaseMap case_map(TableCollation(header));
  ExprLimits limits;
  // The longest key the compiler is given for this format: 240 bytes for a .cdx, 100 for .mdx and
  // .ndx.
  limits.max_key_length = format == IndexFormat::kCdx ? 240 : 100;
  PlannedTag tag;
  tag.def = def;
  // The key is compiled first because its result type decides key_type below, and the .ndx checks
  // come after it.
  Status s = KeyExpr::Compile(def.key_expression, fields, &case_map, limits, &tag.key);
  if (!s.ok()) return s;
  // An empty FOR expression means no filter, and tag.filter stays null.
  if (!def.for_expression.empty()) {
    if (format == IndexFormat::kNdx) {
      return Status::Error(DBIERR_INDEXNOTSUPPORTED, "an .ndx index has no FOR condition",
                           def.name);
    }
    s = KeyExpr::CompileFilter(def.for_expression, fields, &case_map, &tag.filter);
    if (!s.ok()) return s;
  }
  // Only a character key takes its length from the compiled key here. Any type letter other than
  // C, N or D is planned as a logical key.
  switch (tag.key->type()) {
    case 'C':
      tag.def.key_type = IndexKeyType::kCharacter;
      tag.def.key_length = static_cast<std::uint16_t>(tag.key->length());
      break;
    case 'N': tag.def.key_type = IndexKeyType::kNumeric; break;
    case 'D': tag.def.key_type = IndexKeyType::kDate; break;
    default: tag.def.key_type = IndexKeyType::kLogical; break;
  }
  if (def.descending && format == IndexFormat::kNdx) {
    return Status::Error(DBIERR_INDEXNOTSUPPORTED, "an .ndx index cannot be descending",
                         def.name);
  }
  std::uint16_t length;
  // ResolveKeyLength refuses a key type or length the format cannot hold, for example a logical
  // key in an .mdx.
  s = ResolveKeyLength(format, tag.def, &length);
  if (!s.ok()) return s;
  // bare_field is negative unless the key is a single field on its own. Only an .mdx numeric tag
  // over one N or F field records that field, so its keys come from the field's text.
  const int bare = tag.key->bare_field();
  if (format == IndexFormat::kMdx && tag.def.key_type == IndexKeyType::kNumeric && bare >= 0 &&
      (header.fields[bare].type == 'N' || header.fields[bare].type == 'F')) {
    tag.number_field = bare;
  }
  *out = std::move(tag);
  return Status::OK();
}

// *out is reset first. On a refusal it may still hold the files planned before the failing one, so
// callers go by the returned status.
Status PlanTableIndexes(Env* env, const TableIndexes& indexes, const std::string& table_path,
                        const DbfHeader& source, const DbfHeader& target, IndexPlan* out) {
  *out = IndexPlan();
  // The collation comes from the target because the rebuilt keys are made from records in the
  // target's layout and driver.
  out->collation = &TableCollation(target);
  for (const TableIndexFile& found : indexes.files) {
    PlannedIndexFile file;
    file.source_path = found.path;
    file.final_path = found.path;
    file.format = found.format;
    file.production = found.production;
    file.stand_alone_idx = found.stand_alone_idx;
    std::vector<IndexTagInfo> tags;
    Status s = ReadDefinitions(env, found, &tags, &file.mdx_block_bytes);
    // Keeps the reader's code, puts the index file's name in the message, and sets the table and
    // the index file as contexts.
    if (!s.ok()) {
      s = Status::Error(s.code(), "index '" + BaseName(found.path) + "': " + s.message(),
                        table_path, found.path);
      return s;
    }
    // Only the production file can change format, and only when the level changes. For example, a
    // level 3 table with T.MDX becoming a FoxPro table gives final path T.CDX, and T.MDX is listed
    // in removed.
    if (found.production && source.level != target.level) {
      const IndexFormat wanted = target.foxpro ? IndexFormat::kCdx : IndexFormat::kMdx;
      if (wanted != file.format) {
        file.format = wanted;
        file.final_path = ProductionIndexPath(table_path, wanted);
        out->removed.push_back(found.path);
      }
    }
    // The removal is recorded before this skip, so a tagless production file that changed format
    // still has its old path in removed.
    if (tags.empty()) continue;  // indexes nothing: left as it is, and not claimed
    // The check uses the planned format, so a production .cdx converted to .mdx is held to the
    // 47-tag limit too.
    if (file.format == IndexFormat::kMdx && tags.size() > kMaxMdxTags) {
      return CannotRebuild(table_path, found.path,
                           std::to_string(tags.size()) + " tags, an .mdx holds 47");
    }
    for (const IndexTagInfo& info : tags) {
      IndexTagDef def;
      def.name = info.name;
      def.key_expression = info.key_expression;
      def.for_expression = info.for_expression;
      def.descending = info.descending;
      // Only a .cdx keeps the candidate flag. In other formats a candidate tag becomes unique: a
      // candidate .cdx tag moved into an .mdx is planned with unique set and candidate cleared.
      const bool cdx = file.format == IndexFormat::kCdx;
      def.unique = info.unique || (!cdx && info.candidate);
      def.candidate = cdx && info.candidate;
      PlannedTag tag;
      // Tags are compiled against the target header, since the rebuilt keys are evaluated on its
      // records.
      s = PlanTag(def, file.format, target, &tag);
      // Every PlanTag failure, including a compile error, is reported as DBIERR_INDEXNOTSUPPORTED,
      // naming the tag and keeping PlanTag's message.
      if (!s.ok()) return CannotRebuild(table_path, found.path, "tag " + info.name + ": " + s.message());
      file.tags.push_back(std::move(tag));
    }
    out->files.push_back(std::move(file));
  }
  return Status::OK();
}

std::vector<std::uint8_t> HeaderBytesForPlan(const DbfHeader& header, const IndexPlan& plan) {
  std::vector<std::uint8_t> raw = header.raw;
  const PlannedIndexFile* production = plan.production();
  // Only bit 0 of byte 28 changes. For example, 0x03 with no production index planned becomes
  // 0x02.
  raw[28] = static_cast<std::uint8_t>((raw[28] & ~0x01) | (production != nullptr ? 0x01 : 0));
  // Per-field flags are set only for an .mdx production index on a non-FoxPro table. In every
  // other case the descriptors keep their bytes.
  if (production == nullptr || production->format != IndexFormat::kMdx || header.foxpro) {
    return raw;
  }
  // At level 7, descriptors start at byte 68 and are 48 bytes each, with the flag at 37. Otherwise
  // they start at 32, are 32 bytes, and the flag is at 31. Field 2 at level 7 is at
  // 68+2*48+37=201, and at level 3 it is at 32+2*32+31=127.
  const std::size_t start = header.level == 7 ? 68 : 32;
  const std::size_t size = header.level == 7 ? 48 : 32;
  const std::size_t flag = header.level == 7 ? 37 : 31;
  for (std::size_t i = 0; i < header.fields.size(); ++i) {
    bool keyed = false;
    // A field is flagged when it is the whole key of at least one tag in the production file.
    for (const PlannedTag& t : production->tags) keyed = keyed || t.key->bare_field() == int(i);
    const std::size_t at = start + i * size + flag;
    // Positions past the end of the raw header are skipped rather than grown.
    if (at < raw.size()) raw[at] = keyed ? 1 : 0;
  }
  return raw;
}

}  // namespace kx::storage
