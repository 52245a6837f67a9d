// PlanDbfRestructure: see restructure_plan.h.
#include "storage/dbase/restructure_plan.h"

#include <cstdio>

#include "storage/base/codes.h"
#include "storage/core/lang/lang_driver.h"
#include "storage/core/lang/transliteration.h"
#include "storage/dbase/dbf_header_builder.h"
#include "storage/dbase/dbf_level.h"
#include "storage/dbase/dbf_table.h"
#include "storage/dbase/memo_file.h"
#include "storage/io/file_names.h"

namespace kx::storage {
namespace {

constexpr std::uint32_t kMaxBlockSize = 32 * 512;

// The driver the table's data is in: the recorded one, the default when
// none is recorded, for a level 7 name the catalogue lacks the driver of
// the code page its form tells; null when byte 29 (or the level-7 name)
// names none the catalogue knows.
const LangDriver* DataDriver(const DbfHeader& h) {
  if (h.driver != nullptr) return h.driver;
  if (h.ldid == 0 && h.lang_driver.empty()) return &DefaultDbaseLangDriver();
  if (h.level == 7) return LangDriverOfCodePageInName(h.lang_driver);
  return nullptr;
}


std::string ByteText(std::uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

// Where the header records its driver, for messages.
std::string RecordedDriverText(const DbfHeader& h) {
  if (h.level == 7 && !h.lang_driver.empty()) return "named '" + h.lang_driver + "' at bytes 32-63";
  return "byte 29 = " + ByteText(h.ldid);
}

// A catalogue refusal names the driver in context 0, where the table's path
// goes: it moves to context 1.
Status DriverRefused(const Status& s) {
  return Status::Error(s.code(), s.message(), std::string(), s.context(0));
}

// The driver a table of `level` records for data in `driver`: the same when
// the level can record it, else its code page's driver of the level's family.
Status DriverForLevel(const LangDriver& driver, int level, const LangDriver** out) {
  Status s = CheckLangDriverForDbaseLevel(level, driver);
  if (s.ok()) {
    *out = &driver;
    return s;
  }
  for (LangFamily family : {LangFamily::kDbase, LangFamily::kFoxPro}) {
    const LangDriver* d = DefaultLangDriverFor(driver.code_page, family);
    if (d != nullptr && CheckLangDriverForDbaseLevel(level, *d).ok()) {
      *out = d;
      return Status::OK();
    }
  }
  return s;
}

// Byte 29 for `driver` at `level`. Level 3 records the LDID like the other
// levels, so that converted data is read right by us and by other readers,
// with one exception: without a memo file, byte 0 is the only mark of level
// 3 (0x03 with a driver byte reads as level 4), and 0 is read as DBWINUS0,
// so DBWINUS0 is written as 0 there, as engine-made level-3 tables have it.
std::uint8_t LangByte(int level, const LangDriver& driver, bool memo_file) {
  if (level == 3 && !memo_file && &driver == &DefaultDbaseLangDriver()) return 0;
  return DbaseHeaderLangByte(level, driver);
}

std::string WithExtension(const std::string& path, const char* lower_ext) {
  const std::string base = BaseName(path);
  const std::string stem = TableStem(path);
  const std::string old_ext = base.size() > stem.size() ? base.substr(stem.size() + 1) : "";
  bool upper = !old_ext.empty() && old_ext[0] >= 'A' && old_ext[0] <= 'Z';
  const std::string ext = upper ? AsciiUpper(lower_ext) : lower_ext;
  return JoinPath(DirName(path), stem + "." + ext);
}

std::uint32_t BlockSizeForKind(MemoKind kind, std::uint32_t old_size) {
  switch (kind) {
    case MemoKind::kDbt3: return 512;
    case MemoKind::kDbt4:
      return old_size % 512 == 0 && old_size >= 512 && old_size <= kMaxBlockSize ? old_size : 512;
    case MemoKind::kFpt:
      return old_size > 32 && old_size <= kMaxBlockSize ? old_size : 64;
    case MemoKind::kNone: break;
  }
  return 0;
}

Status ParseBlockSize(const DbfTable& t, const std::string& value, std::uint32_t* out) {
  long n = 0;
  const std::string property = "BLOCK SIZE";
  if (!ParseWholeNumber(value, &n)) return BadPropertyValue(property, value, "not a whole number");
  const MemoKind kind = t.header().memo_kind;
  if (kind == MemoKind::kNone) {
    return Status::Error(DBIERR_NOTSUPPORTED,
                         "BLOCK SIZE: the table has no memo file, so it has no block size");
  }
  if (kind == MemoKind::kDbt3) {
    return Status::Error(DBIERR_NOTSUPPORTED,
                         "BLOCK SIZE: a level 3 memo file has fixed 512-byte blocks");
  }
  if (kind == MemoKind::kFpt) {
    if (n >= 1 && n <= 32) n *= 512;  // FoxPro's convention: 1-32 count 512-byte units
    if (n < 33 || n > static_cast<long>(kMaxBlockSize)) {
      return BadPropertyValue(property, value, "an .fpt block size is 1-32 (x 512) or 33-16384 bytes");
    }
  } else if (n < 512 || n > static_cast<long>(kMaxBlockSize) || n % 512 != 0) {
    return BadPropertyValue(property, value, "a .dbt block size is a multiple of 512 from 512 to 16384");
  }
  *out = static_cast<std::uint32_t>(n);
  return Status::OK();
}

Status LayoutDisagrees(const DbfHeader& h, const std::string& what) {
  return Status::Error(DBIERR_RECLENMISMATCH,
                       "the fields add up to records of " + std::to_string(h.fields_length()) +
                           " bytes but the header says " + std::to_string(h.record_length) +
                           ", so the table holds bytes no field describes; " + what +
                           " refused to keep them",
                       std::string(),
                       "record length " + std::to_string(h.record_length) + ", fields " +
                           std::to_string(h.fields_length()));
}

}  // namespace

Status PlanDbfRestructure(DbfTable* table, const RestructureRequest& request,
                          DbfRestructurePlan* out) {
  *out = DbfRestructurePlan();
  DbfRestructurePlan& plan = *out;
  const DbfHeader& h = table->header();
  const TableInfo& info = table->Info();
  TableProperty property = TableProperty::kNone;
  Status s = ParseTableProperty(request.property, &property);
  if (!s.ok()) return s;

  plan.pack = request.pack;
  plan.level_before = h.level;
  plan.lang_before = h.lang_driver;
  plan.block_size_before = info.block_size;
  int level = h.level;
  const LangDriver* data_driver = DataDriver(h);
  const LangDriver* new_driver = data_driver;
  std::uint32_t block_size = info.block_size;
  plan.summary = request.pack ? "pack" : "rewrite";

  switch (property) {
    case TableProperty::kNone:
      break;
    case TableProperty::kLevel: {
      long n = 0;
      if (!ParseWholeNumber(request.value, &n)) {
        return BadPropertyValue("LEVEL", request.value, "not a whole number");
      }
      if (n != 3 && n != 4 && n != 5 && n != 7 && n != 25) {
        return BadPropertyValue("LEVEL", request.value, "a dBASE-family level is 3, 4, 5, 7 or 25");
      }
      level = static_cast<int>(n);
      plan.summary = "level " + std::to_string(h.level) + " to " + std::to_string(level);
      break;
    }
    case TableProperty::kBlockSize:
      s = ParseBlockSize(*table, request.value, &block_size);
      if (!s.ok()) return s;
      plan.summary = "memo block size " + std::to_string(info.block_size) + " to " +
                     std::to_string(block_size);
      break;
    case TableProperty::kLangDriver:
      s = FindRequestedLangDriver(request.value, &new_driver);
      if (!s.ok()) return s;
      s = CheckLangDriverForDbaseLevel(level, *new_driver);
      if (!s.ok()) return DriverRefused(s);
      if (data_driver == nullptr) {
        return Status::Error(DBIERR_CANNOTCONVERT,
                             "the table's language driver (" + RecordedDriverText(h) +
                                 ") is not known, so its data cannot be converted");
      }
      if (level == 3 && table->memo() == nullptr &&
          LangByte(level, *new_driver, false) == 0) {
        // Byte 29 stays 0, which already reads as this driver: nothing
        // would be recorded, and a driver byte would make the table level 4.
        return Status::Error(DBIERR_NOTSUPPORTED,
                             "a level 3 table without a memo file records no language driver "
                             "(level 4, 5, 7 or 25 would); it reads as " +
                                 std::string(new_driver->name) + " already",
                             std::string(), request.value);
      }
      plan.summary = "language driver " + std::string(data_driver->name) + " to " +
                     std::string(new_driver->name);
      break;
  }
  plan.level_after = level;
  plan.level_change = level != h.level;
  if (plan.level_change && new_driver != nullptr) {
    s = DriverForLevel(*new_driver, level, &new_driver);
    if (!s.ok()) return DriverRefused(s);
  }
  if (plan.level_change && new_driver == nullptr && (level == 25) != h.foxpro) {
    return Status::Error(DBIERR_INVALIDLANGDRV,
                         "the table's language driver (" + RecordedDriverText(h) +
                             ") is not known, so a level " + std::to_string(level) +
                             " table cannot record it");
  }
  if (data_driver != nullptr && new_driver != data_driver &&
      data_driver->code_page != new_driver->code_page) {
    plan.text = &Transliteration::Between(data_driver->code_page, new_driver->code_page);
  }

  // Fields: what the target holds, and what each needs done.
  std::vector<DbfField> fields = h.fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    DbfField& f = fields[i];
    FieldMove move;
    move.field = i;
    if (plan.level_change) {
      if (level == 3 && f.type == 'F') {  // same text encoding; values checked on the way
        f.type = 'N';
        move.action = FieldAction::kNumericText;
      }
      s = CheckFieldFitsLevel(f, level);
      if (!s.ok()) return s;
    }
    if (f.is_memo) {
      move.action = FieldAction::kMemo;
      move.memo_text = f.type == 'M';
      move.fpt_type = f.type == 'M' ? 1 : f.type == 'G' ? 2 : 0;
    } else if (f.type == 'C' && plan.text != nullptr) {
      move.action = FieldAction::kText;
    }
    if (move.action != FieldAction::kCopy) plan.moves.push_back(move);
  }

  // Bytes past the last field (or fields that overrun the record) are
  // bytes whose meaning is unknown: only a rewrite that copies every record
  // whole, a pack without memo pointers to renumber, keeps them.
  if (!h.record_layout_agrees() && (property != TableProperty::kNone || !plan.moves.empty())) {
    return LayoutDisagrees(h, plan.summary);
  }

  // The new header.
  const bool memo_file = table->memo() != nullptr;
  if (plan.level_change) {
    DbfHeaderSpec spec;
    spec.level = level;
    spec.fields = fields;
    spec.memo_file = memo_file;
    if (new_driver != nullptr) {
      spec.lang_byte = LangByte(level, *new_driver, memo_file);
      spec.lang_name = std::string(new_driver->name);
    } else {  // unknown driver, same family: its byte travels as it is
      spec.lang_byte = h.ldid;
      spec.lang_name = h.level == 7 ? h.lang_driver : std::string();
    }
    s = BuildDbfHeader(spec, &plan.target);
    if (s.code() == DBIERR_INVALIDPARAM) {  // the fields as a whole do not fit the level
      return Status::Error(DBIERR_CANNOTCONVERT, "level " + std::to_string(level) + ": " +
                                                     s.message());
    }
    if (!s.ok()) return s;
  } else {
    plan.target = h;
    if (property == TableProperty::kLangDriver) {
      plan.target.SetLangDriver(LangByte(level, *new_driver, memo_file),
                                std::string(new_driver->name));
    }
  }
  plan.lang_after = plan.target.lang_driver;

  // The new memo file.
  if (memo_file) {
    const MemoKind old_kind = h.memo_kind;
    plan.memo_kind = plan.target.memo_kind;
    plan.memo_block_size =
        property == TableProperty::kBlockSize
            ? block_size
            : plan.memo_kind == old_kind ? info.block_size
                                         : BlockSizeForKind(plan.memo_kind, info.block_size);
    plan.memo_verbatim = plan.memo_kind == old_kind && plan.memo_block_size == info.block_size;
    plan.memo_header = plan.memo_verbatim
                           ? table->memo()->header()
                           : FreshMemoHeader(plan.memo_kind, plan.memo_block_size,
                                             TableStem(info.path));
    const bool fpt = plan.memo_kind == MemoKind::kFpt;
    if (fpt == (old_kind == MemoKind::kFpt)) {
      plan.memo_path = info.memo_file;
    } else {
      plan.memo_path = WithExtension(info.memo_file, fpt ? "fpt" : "dbt");
      plan.memo_removed = info.memo_file;
      const std::string wanted = AsciiLower(BaseName(plan.memo_path));
      for (const std::string& entry : table->lock()->dir_entries()) {
        if (AsciiLower(entry) == wanted) {
          return Status::Error(DBIERR_WRITEERR,
                               "a file '" + entry + "' that is not the table's memo file holds " +
                                   "the name the level " + std::to_string(level) +
                                   " memo file needs; move it away first",
                               std::string(), entry);
        }
      }
    }
  }
  return Status::OK();
}

}  // namespace kx::storage
