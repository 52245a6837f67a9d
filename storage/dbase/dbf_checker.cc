// CheckDbfTable: see dbf_checker.h.
#include "storage/dbase/dbf_checker.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "storage/base/codes.h"
#include "storage/dbase/dbf_table.h"
#include "storage/dbase/driver_key_collation.h"
#include "storage/dbase/index/index_reader.h"
#include "storage/dbase/index/tag_key_sorter.h"
#include "storage/dbase/index_plan.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

// Problems of one kind beyond CheckReport::kMaxPerKind are only counted.
struct KindCounts {
  // Only record-level problems share these per-kind counters. File-wide and index problems pass a
  // fresh counter to Add, so each is capped on its own.
  std::uint32_t flags = 0, fields = 0, memos = 0;
};

// Gives "record 12", or "record 12, field NAME" with the field's name as stored.
std::string RecordPlace(std::uint32_t recno, const DbfField* field = nullptr) {
  std::string p = "record " + std::to_string(recno);
  return field ? p + ", field " + field->name : p;
}

bool IsNumberText(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == 0)) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == 0)) t.remove_suffix(1);
  // Blank and NUL padding on either side is ignored. A field that is then empty, or made only of
  // '*' as an overflowed number is written, counts as a number.
  if (t.empty() || t.find_first_not_of('*') == std::string_view::npos) return true;  // blank, overflow
  std::size_t i = 0, digits = 0;
  // One optional sign, then digits with an optional fraction: "-.5", "3." and "+12" pass, while
  // "." fails because no digit was seen.
  if (t[i] == '-' || t[i] == '+') ++i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // An exponent needs a mantissa digit before it and a digit of its own: "1e5" passes and "1e"
  // fails. In "e5" no digit precedes it, so the text fails at the end.
  if (digits > 0 && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  // Any leftover character fails, as the inner blank of "1 2" does.
  return digits > 0 && i == t.size();
}

bool IsDateText(const std::uint8_t* p) {
  // A date made only of blanks, '0's or NULs is an empty date.
  if (std::all_of(p, p + 8, [](std::uint8_t c) { return c == ' ' || c == '0' || c == 0; }))
    return true;
  // All eight bytes must be digits. Only month 1-12 and day 1-31 are tested, not the day against
  // the month's length, so "20230231" passes.
  if (!std::all_of(p, p + 8, [](std::uint8_t c) { return c >= '0' && c <= '9'; })) return false;
  const int month = (p[4] - '0') * 10 + (p[5] - '0');
  const int day = (p[6] - '0') * 10 + (p[7] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// What is wrong with a fixed-format field's contents, or "".
std::string FieldFault(const std::uint8_t* rec, const DbfField& f) {
  // Only N, F, D and L fields are tested. Other types, and a D or L field of an unusual length,
  // give no fault.
  const std::uint8_t* p = rec + f.offset;
  switch (f.type) {
    case 'N':
    case 'F':
      if (!IsNumberText(std::string_view(reinterpret_cast<const char*>(p), f.length)))
        return "holds " + ShownBytes(p, f.length) + ", not a number";
      break;
    case 'D':
      if (f.length == 8 && !IsDateText(p)) return "holds " + ShownBytes(p, 8) + ", not a date";
      break;
    case 'L':
      // The accepted bytes are T t F f Y y N n ?, blank and NUL. The NUL counts because the view
      // is given its length of 11.
      if (f.length == 1 && std::string_view("TtFfYyNn? \0", 11).find(static_cast<char>(*p)) ==
                               std::string_view::npos)
        return "holds " + ShownBytes(p, 1) + ", not a logical value";
      break;
  }
  return {};
}

// Walks one opened table and adds its problems to the report. CheckDbfTable runs FileSize, then
// Records, then Indexes only when the record pass ended without damage.
class Checker {
 public:
  Checker(DbfTable* table, CheckReport* report) : t_(table), r_(report) {}

  Status Records() {
    const DbfHeader& h = t_->header();
    const std::string& path = t_->Info().path;
    // Maps each memo block to the first record that points at it, for the whole pass, so a block
    // shared by two records is found.
    std::unordered_map<std::uint32_t, std::uint32_t> memo_owner;
    return t_->ForEachRecord([&](std::uint32_t recno, const std::uint8_t* rec) {
      ++r_->records;
      // A bad flag is reported, and the record's fields are still checked.
      if (rec[0] != ' ' && rec[0] != DbfHeader::kDeleted) {
        r_->Add(&counts_.flags, {DBIERR_FILECORRUPT, path, RecordPlace(recno),
                                 "deletion flag is " + ShownBytes(rec, 1) + ", neither ' ' nor '*'"});
      }
      for (const DbfField& f : h.fields) {
        // Memo fields are checked against the memo file instead of by FieldFault.
        if (f.is_memo) {
          Memo(rec, recno, f, &memo_owner);
          continue;
        }
        std::string fault = FieldFault(rec, f);
        if (!fault.empty())
          r_->Add(&counts_.fields, {DBIERR_FILECORRUPT, path, RecordPlace(recno, &f), fault});
      }
      // Problems are collected and never returned, so the walk goes on. Only ForEachRecord's own
      // status can end it.
      return Status::OK();
    });
  }

  void Memo(const std::uint8_t* rec, std::uint32_t recno, const DbfField& f,
            std::unordered_map<std::uint32_t, std::uint32_t>* owner) {
    const std::string& memo_path = t_->Info().memo_file;
    std::uint32_t block = 0;
    Status s = ParseMemoPointer(rec, f, &block);
    // A pointer that does not parse is reported and not followed.
    if (!s.ok()) {
      r_->Add(&counts_.memos, {DBIERR_MEMOCORRUPT, t_->Info().path, RecordPlace(recno, &f),
                               "memo pointer " + ShownBytes(rec + f.offset, f.length) +
                                   " is not a block number"});
      return;
    }
    // Block 0 means no memo, and is neither counted nor followed.
    if (block == 0) return;
    ++r_->memos;
    MemoExtent extent;
    // With no memo file, memo_path is empty, so the problem is filed under the data file below.
    if (t_->memo() == nullptr) {
      s = Status::Error(DBIERR_MEMOCORRUPT, "points at a memo, but the table has no memo file");
    } else {
      // Extent's error message goes into the report as it is.
      s = t_->memo()->Extent(block, &extent);
    }
    if (!s.ok()) {
      r_->Add(&counts_.memos, {DBIERR_MEMOCORRUPT, memo_path.empty() ? t_->Info().path : memo_path,
                               RecordPlace(recno, &f) + ", block " + std::to_string(block),
                               s.message()});
      return;
    }
    // The first record to claim a block keeps it. A later claimant is reported naming the first,
    // for example record 9 pointing at block 40 already held by record 3.
    auto [it, fresh] = owner->emplace(block, recno);
    if (!fresh) {
      r_->Add(&counts_.memos, {DBIERR_MEMOCORRUPT, memo_path,
                               RecordPlace(recno, &f) + ", block " + std::to_string(block),
                               "block is also the memo of record " + std::to_string(it->second)});
    }
  }

  void FileSize() {
    const DbfHeader& h = t_->header();
    FileStat st;
    // If the size cannot be read, this test is skipped without a problem.
    if (!t_->env()->Stat(t_->lock()->fd(), &st).ok()) return;
    // Counts the bytes past the end the header implies. The min keeps this at 0 when the file is
    // shorter.
    const std::uint64_t extra = st.size - std::min(st.size, h.data_end());
    // One trailing byte is let through, and less than a whole record is ignored. With record
    // length 100 and 250 extra bytes, 2 whole records more are reported.
    if (h.record_length > 0 && extra > 1 && extra >= h.record_length) {
      std::uint32_t dummy = 0;
      r_->Add(&dummy, {DBIERR_FILECORRUPT, t_->Info().path, "",
                       "the header counts " + std::to_string(h.record_count) +
                           " records, but the file holds " +
                           std::to_string(extra / h.record_length) + " whole records more"});
    }
  }

  Status Indexes(const std::string& scratch_prefix) {
    const TableIndexes& indexes = t_->indexes();
    // Each absent index file is one problem, filed under its own path.
    for (const std::string& m : indexes.missing) {
      std::uint32_t dummy = 0;
      r_->Add(&dummy, {DBIERR_NOSUCHINDEX, m, "", "index file belongs to the table but is absent"});
    }
    if (indexes.files.empty()) return Status::OK();
    // Only the present files are planned, so one absent file does not stop the others from being
    // checked.
    TableIndexes present = indexes;
    present.missing.clear();
    IndexPlan plan;
    Status s = PlanTableIndexes(t_->env(), present, t_->Info().path, t_->header(), t_->header(), &plan);
    // A planning failure is reported under the file in its context 1, or else the table, and the
    // check ends without an error.
    if (!s.ok()) {
      std::uint32_t dummy = 0;
      r_->Add(&dummy, {s.code(), s.context(1).empty() ? t_->Info().path : s.context(1), "",
                       s.message()});
      return Status::OK();
    }
    // Tags in a .cdx get no collation here; those of other formats get this one.
    DriverKeyCollation order(*plan.collation);
    std::uint32_t n = 0;
    for (const PlannedIndexFile& file : plan.files) {
      for (const PlannedTag& tag : file.tags) {
        s = CompareTag(file, tag, file.format == IndexFormat::kCdx ? nullptr : &order,
                       scratch_prefix + "." + std::to_string(n++));
        // Only a failure that CompareTag returns ends the check. Index damage is reported inside
        // it.
        if (!s.ok()) return s;
      }
    }
    return Status::OK();
  }

 private:
  // The keys the records give for `tag`, in the tag's stored order.
  Status Expected(const PlannedIndexFile& file, const PlannedTag& tag, const KeyCollation* order,
                  const std::string& scratch, std::unique_ptr<TagKeySorter>* out) {
    TagSortOptions sort;
    sort.env = t_->env();
    sort.temp_path_prefix = scratch;
    sort.collation = order;
    // The header's record count serves as the sorter's size hint.
    sort.expected_records = t_->header().record_count;
    Status s = TagKeySorter::Create(file.format, tag.def, sort, out);
    if (!s.ok()) return s;
    TagKeySorter* sorter = out->get();
    const DbfHeader& h = t_->header();
    KeyValue key, filter;
    s = t_->ForEachRecord([&](std::uint32_t recno, const std::uint8_t* rec) {
      // A record the filter rejects gives no key, so the tag is expected not to hold it.
      if (tag.filter != nullptr) {
        Status f = tag.filter->Evaluate(rec, recno, &filter);
        if (!f.ok()) return f;
        if (!filter.logical) return Status::OK();
      }
      // A tag on a plain number field is fed the field's raw text instead of an evaluated key.
      if (tag.number_field >= 0) {
        const DbfField& f = h.fields[tag.number_field];
        return sorter->AddNumberText(
            recno, std::string_view(reinterpret_cast<const char*>(rec + f.offset), f.length));
      }
      Status e = tag.key->Evaluate(rec, recno, &key);
      if (!e.ok()) return e;
      switch (tag.def.key_type) {
        case IndexKeyType::kCharacter:
          return sorter->AddCharacter(recno, key.bytes.data(), key.bytes.size());
        case IndexKeyType::kNumeric: return sorter->AddNumber(recno, key.number);
        case IndexKeyType::kDate: return sorter->AddDate(recno, key.number);
        case IndexKeyType::kLogical: return sorter->AddLogical(recno, key.logical);
        case IndexKeyType::kInteger:
          return sorter->AddInteger(recno, static_cast<std::int32_t>(key.number));
      }
      return Status::OK();
    });
    if (!s.ok()) return s;
    // Finish must run before the caller reads keys with Next.
    return sorter->Finish();
  }

  // Two keys are equal when their common bytes match and the longer side's tail is only blanks or
  // NULs. So "AB" equals "AB  " of length 4, but not "ABC".
  static bool SameKey(const std::string& found, const std::uint8_t* want, std::size_t n) {
    const std::size_t common = std::min(found.size(), n);
    if (std::memcmp(found.data(), want, common) != 0) return false;
    auto blank = [](std::uint8_t c) { return c == ' ' || c == 0; };
    for (std::size_t i = common; i < found.size(); ++i)
      if (!blank(static_cast<std::uint8_t>(found[i]))) return false;
    for (std::size_t i = common; i < n; ++i)
      if (!blank(want[i])) return false;
    return true;
  }

  Status CompareTag(const PlannedIndexFile& file, const PlannedTag& tag, const KeyCollation* order,
                    const std::string& scratch) {
    const std::string where = "tag " + tag.def.name;
    std::uint32_t dummy = 0;
    std::unique_ptr<IndexFileReader> reader;
    Status s = IndexFileReader::Open(t_->env(), file.source_path, &reader);
    if (!s.ok()) {
      r_->Add(&dummy, {s.code(), file.source_path, "", s.message()});
      return Status::OK();
    }
    // at starts one past the end, meaning not found. The last tag whose name matches in any case
    // wins.
    std::size_t at = reader->tags().size();
    for (std::size_t i = 0; i < reader->tags().size(); ++i)
      if (AsciiLower(reader->tags()[i].name) == AsciiLower(tag.def.name)) at = i;
    // A file with one tag, as an .ndx or .idx has, is used whatever that tag's name.
    if (at == reader->tags().size() && reader->tags().size() == 1) at = 0;  // .ndx/.idx: one tag
    if (at == reader->tags().size()) {
      r_->Add(&dummy, {DBIERR_INDEXCORRUPT, file.source_path, where, "tag not found in the file"});
      return Status::OK();
    }
    reader->DeclareKeyType(at, static_cast<char>(tag.def.key_type));
    // Every stored entry is held in memory, in stored order.
    std::vector<std::pair<std::string, std::uint32_t>> found;
    s = reader->Walk(at, [&](const std::uint8_t* key, std::size_t n, std::uint32_t recno) {
      found.emplace_back(std::string(reinterpret_cast<const char*>(key), n), recno);
      return Status::OK();
    });
    if (!s.ok()) {
      // A walk that breaks is reported as index damage, and the other tags are still checked.
      r_->Add(&dummy, {DBIERR_INDEXCORRUPT, file.source_path, where, s.message()});
      return Status::OK();
    }
    std::unique_ptr<TagKeySorter> sorter;
    s = Expected(file, tag, order, scratch, &sorter);
    if (!s.ok()) {
      // Keys that cannot be computed are filed under the index file, not the table.
      r_->Add(&dummy, {s.code(), file.source_path, where,
                       "its keys cannot be computed from the records: " + s.message()});
      return Status::OK();
    }
    // A tag is counted only when both its stored and its expected keys were read.
    ++r_->index_tags;
    std::set<std::uint32_t> expected_records;
    std::string first_mismatch;
    std::uint64_t k = 0;
    // Steps through the expected keys in order, beside the stored entry at the same position k.
    // Only the first mismatch is kept.
    for (;; ++k) {
      const std::uint8_t* key = nullptr;
      std::uint32_t recno = 0;
      bool has = false;
      if (!(s = sorter->Next(&key, &recno, &has)).ok()) return s;
      if (!has) break;
      expected_records.insert(recno);
      // Expected keys past the end of the stored entries are not compared by position; the record
      // sets below catch those records.
      if (first_mismatch.empty() && k < found.size() &&
          (found[k].second != recno || !SameKey(found[k].first, key, sorter->key_length()))) {
        first_mismatch = "entry " + std::to_string(k + 1) + " is record " +
                         std::to_string(found[k].second) + " with key " +
                         ShownBytes(reinterpret_cast<const std::uint8_t*>(found[k].first.data()),
                               found[k].first.size()) +
                         "; the records put record " + std::to_string(recno) + " with key " +
                         ShownBytes(key, sorter->key_length()) + " there";
      }
    }
    r_->index_keys += found.size();
    std::set<std::uint32_t> found_records;
    std::vector<std::uint32_t> extra, twice, missing;
    // Each extra copy of a record adds it to twice again, and a record the records do not call for
    // goes to extra.
    for (const auto& [key, recno] : found) {
      if (!found_records.insert(recno).second) twice.push_back(recno);
      if (!expected_records.count(recno)) extra.push_back(recno);
    }
    for (std::uint32_t recno : expected_records)
      if (!found_records.count(recno)) missing.push_back(recno);
    // Shows at most five: 7 records give "1, 2, 3, 4, 5 and 2 more".
    auto list = [](const std::vector<std::uint32_t>& v) {
      std::string s;
      for (std::size_t i = 0; i < v.size() && i < 5; ++i) s += (i ? ", " : "") + std::to_string(v[i]);
      return v.size() > 5 ? s + " and " + std::to_string(v.size() - 5) + " more" : s;
    };
    // This counter is shared by this tag's problems alone.
    std::uint32_t tag_count = 0;
    const std::string& f = file.source_path;
    if (!missing.empty())
      r_->Add(&tag_count, {DBIERR_INDEXCORRUPT, f, where, "no key for record " + list(missing)});
    if (!extra.empty())
      r_->Add(&tag_count, {DBIERR_INDEXCORRUPT, f, where,
                           "key for record " + list(extra) + ", which the tag should not hold"});
    if (!twice.empty())
      r_->Add(&tag_count, {DBIERR_INDEXCORRUPT, f, where, "record " + list(twice) + " indexed twice"});
    // An order or key mismatch is reported only when the record sets agree, since a missing or
    // extra entry shifts every later position.
    if (missing.empty() && extra.empty() && twice.empty() && !first_mismatch.empty())
      r_->Add(&tag_count, {DBIERR_INDEXCORRUPT, f, where, first_mismatch});
    return Status::OK();
  }

  DbfTable* t_;
  CheckReport* r_;
  KindCounts counts_;
};

// These codes mean the files are damaged. Such a failure becomes a problem in the report, while
// any other code is returned as the error.
bool IsDamage(std::uint16_t code) {
  return code == DBIERR_HEADERCORRUPT || code == DBIERR_FILECORRUPT ||
         code == DBIERR_MEMOCORRUPT || code == DBIERR_NOMEMOFILE || code == DBIERR_INDEXCORRUPT;
}

}  // namespace

Status CheckDbfTable(Env* env, const std::string& path, const OpenOptions& options,
                     CheckReport* report) {
  *report = CheckReport();
  std::unique_ptr<DbfTable> table;
  // Opens in shared mode, so the check reads alongside other readers.
  Status s = DbfTable::Open(env, path, ShareMode::kShared, &table, options);
  if (!s.ok()) {
    if (!IsDamage(s.code())) return s;
    // Memo problems are filed under the memo file the error names in context 0, or else the table.
    std::string file = s.code() == DBIERR_MEMOCORRUPT || s.code() == DBIERR_NOMEMOFILE
                           ? (s.context(0).empty() ? path : s.context(0))
                           : path;
    report->problems.push_back({s.code(), file, "", s.message()});
    return Status::OK();
  }
  FileStat intent;
  // An intent file means an unfinished change. It is reported, and the check still goes on with
  // the current files.
  if (env->StatPath(IntentPath(table->Info().path), &intent).ok()) {
    report->problems.push_back({DBIERR_FILECORRUPT, table->Info().path, "",
                                "an interrupted change is pending (" +
                                    BaseName(IntentPath(table->Info().path)) +
                                    "); opening the table for a change finishes or undoes it"});
  }
  Checker checker(table.get(), report);
  checker.FileSize();
  s = checker.Records();
  if (!s.ok()) {
    // A damage code from the record pass ends the check with that one problem, and indexes are
    // skipped.
    if (!IsDamage(s.code())) return s;
    report->problems.push_back({s.code(), table->Info().path, "", s.message()});
    return Status::OK();
  }
  // Indexes are compared only after a record pass without damage, and their status is the result.
  return checker.Indexes(CheckScratchPrefix());
}

}  // namespace kx::storage
