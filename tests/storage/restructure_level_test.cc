// Level changes: every pair of levels keeps every record and memo, the
// header and memo file take the target's form, and what the target cannot
// hold (field types, widths, names, values, memo bytes) is refused with the
// field named and the table left exactly as it was. Also the writer, which
// makes tables of every level with every field type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "storage/base/codes.h"
#include "storage/api/table_api.h"
#include "storage/api/table_writer.h"
#include "storage/core/byte_order.h"
#include "storage/dbase/dbf_binary_fields.h"
#include "storage/dbase/dbf_table.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::GenOptions;
using testing::ScratchDir;
using testing::TableImage;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Sends the level as the decimal text a LEVEL request carries, so 25 becomes "25"; stats may stay
// null when a test checks only the status.
Status SetLevel(const std::string& path, int level, RestructureStats* stats = nullptr) {
  RestructureRequest r;
  r.property = "LEVEL";
  r.value = std::to_string(level);
  return Restructure(nullptr, path, r, nullptr, stats);
}

// Expected first header byte after a change. Levels 4 and 5 both fall to the default, so they
// expect the same byte; without a memo, levels 3, 4, 5 and 25 all expect 0x03, and only level 7
// differs.
std::uint8_t VersionByte(int level, bool memo) {
  switch (level) {
    case 3: return memo ? 0x83 : 0x03;
    case 7: return memo ? 0x8C : 0x04;
    case 25: return memo ? 0xF5 : 0x03;
    default: return memo ? 0x8B : 0x03;
  }
}

// Runs every ordered pair of different levels, once with a memo field and once without. Five
// levels give 20 pairs, so 40 changes in all, which the count at the end confirms.
TEST(LevelChange, EveryPairKeepsEveryRecordAndMemoInTheTargetsForm) {
  const int levels[] = {3, 4, 5, 7, 25};
  int changes = 0;
  for (bool memo : {true, false}) {
    for (int from : levels) {
      for (int to : levels) {
        if (from == to) continue;
        SCOPED_TRACE("level " + std::to_string(from) + " to " + std::to_string(to) +
                     (memo ? " with memo" : " without memo"));
        ScratchDir dir;
        const std::string path = dir.File("T.dbf");
        GenOptions g;
        g.level = from;
        g.records = 60;
        g.memo = memo;
        // Each pair gets its own generated data from its own seed. For example, 4 to 25 uses seed
        // 425, so a failing pair can be rebuilt with the same records.
        g.seed = static_cast<std::uint32_t>(from * 100 + to);
        ASSERT_TRUE(testing::MakeTable(path, g).ok());
        TableImage before, after;
        ASSERT_TRUE(testing::ReadImage(nullptr, path, &before).ok());
        RestructureStats stats;
        Status s = SetLevel(path, to, &stats);
        ASSERT_TRUE(s.ok()) << s.message();
        ++changes;
        ASSERT_TRUE(testing::ReadImage(nullptr, path, &after).ok());
        EXPECT_EQ(after.signature, before.signature);  // same bytes in every field, same memos
        EXPECT_EQ(stats.records_after, before.records);

        TableInfo info;
        ASSERT_TRUE(Describe(nullptr, path, &info).ok());
        EXPECT_EQ(info.level, to == 5 ? 4 : to);  // 5 is 4's layout; only B/G fields tell
        const std::string bytes = testing::ReadBytes(path);
        const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
        EXPECT_EQ(b[0], VersionByte(to, memo));
        const std::size_t n = info.fields.size();
        // Header length is the fixed part, the descriptors and one terminator byte. Level 7 uses
        // 68 and 48 bytes per field, the others 32 and 32. With 7 fields that gives 68+336+1=405
        // at level 7 and 32+224+1=257 elsewhere.
        EXPECT_EQ(GetLe16(b + 8), to == 7 ? 68 + 48 * n + 1 : 32 + 32 * n + 1);
        // The file must be exactly the header, 60 records of the record length stored at offset
        // 10, and one trailing byte. Nothing else may remain after the rewrite.
        EXPECT_EQ(bytes.size(), GetLe16(b + 8) + std::size_t{60} * GetLe16(b + 10) + 1);
        // After a change to level 3, no field may still have type F; for any other target the
        // check always passes.
        for (const FieldInfo& f : info.fields) EXPECT_TRUE(to != 3 || f.type != 'F') << f.name;
        // The memo file takes the target's name: .fpt only for level 25 with a memo, and .dbt for
        // every other level with a memo. Without a memo neither may exist, so the old memo file
        // must not be left behind.
        EXPECT_EQ(Exists(dir.File("T.fpt")), memo && to == 25);
        EXPECT_EQ(Exists(dir.File("T.dbt")), memo && to != 25);
        if (memo) {
          EXPECT_EQ(info.block_size, to == 25 && from == 25 ? 64u : 512u);
        }
        // The folder must hold nothing that testing::Leftovers reports once the change has
        // succeeded.
        EXPECT_TRUE(testing::Leftovers(dir.path()).empty());
      }
    }
  }
  // Guards against the loops silently skipping pairs: 5 levels × 4 targets × 2 memo settings.
  EXPECT_EQ(changes, 40);
}

TEST(LevelChange, AChainThroughEveryLevelEndsWithTheSameRecords) {
  ScratchDir dir;
  const std::string path = dir.File("CHAIN.DBF");
  GenOptions g;
  g.level = 4;
  g.records = 300;
  g.lang = "DB437US0";
  g.extra_text = "\x81\x82\x84\x94";  // cp437 letters
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  TableImage start, now;
  ASSERT_TRUE(testing::ReadImage(nullptr, path, &start).ok());
  // The sequence goes 7 to 25 and 25 to 5, so the memo file changes form twice. It ends at 4, so a
  // .DBT and no .FPT must remain.
  for (int level : {7, 25, 5, 3, 7, 4}) {
    Status s = SetLevel(path, level);
    ASSERT_TRUE(s.ok()) << level << ": " << s.message();
    TableInfo info;
    ASSERT_TRUE(Describe(nullptr, path, &info).ok());
    // The language driver must survive every step, the FoxPro level 25 included.
    EXPECT_EQ(info.lang_driver, "DB437US0") << "at level " << level;
  }
  ASSERT_TRUE(testing::ReadImage(nullptr, path, &now).ok());
  EXPECT_EQ(now.signature, start.signature);
  EXPECT_TRUE(Exists(dir.File("CHAIN.DBT")));
  EXPECT_FALSE(Exists(dir.File("CHAIN.FPT")));
}

// A one-field-plus-key table of `level` with `field`.
void MakeWith(const std::string& path, int level, FieldInfo field, const std::string& value) {
  TableLayout t;
  t.level = level;
  // KEY comes first, so the field under test is always the second field; the single record holds
  // "a" and the given value.
  t.fields = {{"KEY", 'C', 4, 0}, field};
  std::unique_ptr<TableWriter> w;
  Status s = CreateTable(nullptr, path, t, &w);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_TRUE(w->Append({"a", value}, false).ok());
  ASSERT_TRUE(w->Finish().ok());
}

// Each case builds a table at `from` with one field the target level lacks or cannot hold: a type,
// a 12-character name going to level 4, or a width of 300 or 260. It expects DBIERR_CANNOTCONVERT,
// the field named in both context and message, and the folder untouched.
TEST(LevelChange, FieldsTheTargetCannotHoldAreRefusedByName) {
  struct Case {
    int from;
    FieldInfo field;
    std::string value;
    int to;
  };
  // static: GCC 12 at -O3 warns falsely when a local array of them is destroyed
  static const Case cases[] = {
      {7, {"LONGV", 'I', 4, 0}, "42", 4},          {7, {"AUTO", '+', 4, 0}, "1", 3},
      {7, {"DBL", 'O', 8, 0}, "2.5", 25},          {7, {"STAMP", '@', 8, 0}, "20240102030405", 5},
      {7, {"BIN", 'B', 10, 0}, "\x01\x02", 4},     {7, {"OLE", 'G', 10, 0}, "ole", 3},
      {5, {"BIN", 'B', 10, 0}, "\x01", 25},        {25, {"PIC", 'P', 10, 0}, "p", 7},
      {25, {"OLE", 'G', 10, 0}, "g", 4},           {7, {"ALONGERNAME1", 'C', 5, 0}, "x", 4},
      {3, {"WIDEC", 'C', 300, 0}, "x", 4},         {25, {"WIDEC", 'C', 260, 0}, "y", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("field ") + c.field.name + " to level " + std::to_string(c.to));
    ScratchDir dir;
    const std::string path = dir.File("R.dbf");
    MakeWith(path, c.from, c.field, c.value);
    // The snapshot is taken after the table is written, so Unchanged compares against the exact
    // bytes present before the refused change.
    const testing::FolderState state = testing::Capture(dir.path());
    Status s = SetLevel(path, c.to);
    EXPECT_EQ(s.code(), DBIERR_CANNOTCONVERT) << s.message();
    // The second context entry gives the failure's place as "field " plus the name, for example
    // "field LONGV".
    EXPECT_EQ(s.context(1), "field " + c.field.name);
    EXPECT_NE(s.message().find(c.field.name), std::string::npos) << s.message();
    std::string why;
    EXPECT_TRUE(testing::Unchanged(dir.path(), state, &why)) << why;
  }
}

TEST(LevelChange, TablesTooLargeForLevel3AreRefused) {
  struct Case {
    std::size_t fields;
    int width;
    std::uint16_t code;
  };
  // 130 fields (level 3 has at most 128); 20 x 254 bytes (at most 4000).
  for (const Case& c : {Case{130, 2, DBIERR_CANNOTCONVERT}, Case{20, 254, DBIERR_RECTOOBIG}}) {
    ScratchDir dir;
    const std::string path = dir.File("Z.dbf");
    TableLayout t;
    t.level = 4;
    for (std::size_t i = 0; i < c.fields; ++i) {
      // Fields are named F0, F1, and so on. In the first case, 130 two-byte fields make only a
      // 260-byte record, so only the field count breaks the level-3 limit. In the second, 20 × 254
      // = 5080 bytes passes the count but exceeds 4000.
      t.fields.push_back({"F" + std::to_string(i), 'C', c.width, 0});
    }
    std::unique_ptr<TableWriter> w;
    ASSERT_TRUE(CreateTable(nullptr, path, t, &w).ok());
    // No records are appended, so the refusal depends on the layout alone.
    ASSERT_TRUE(w->Finish().ok());
    const testing::FolderState state = testing::Capture(dir.path());
    Status s = SetLevel(path, 3);
    EXPECT_EQ(s.code(), c.code) << s.message();
    // Both causes must name the target as "level 3" in the message, whichever error code they
    // carry.
    EXPECT_NE(s.message().find("level 3"), std::string::npos) << s.message();
    std::string why;
    EXPECT_TRUE(testing::Unchanged(dir.path(), state, &why)) << why;
  }
}

TEST(LevelChange, ValuesThatCannotConvertNameRecordAndField) {
  struct Case {
    FieldInfo field;
    std::string bad_value;
    const char* what;
  };
  // F text a level-3 N field cannot hold; a memo byte that would end a
  // dBASE III memo early.
  // static: GCC 12 at -O3 warns falsely when a local array of them is destroyed
  static const Case cases[] = {{{"RATE", 'F', 12, 0}, "1.5E+10", "plain decimal"},
                        {{"NOTES", 'M', 10, 0}, std::string("ab\x1A" "cd", 5), "0x1A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name);
    ScratchDir dir;
    const std::string path = dir.File("V.dbf");
    TableLayout t;
    t.level = 4;
    t.fields = {{"KEY", 'C', 4, 0}, c.field};
    std::unique_ptr<TableWriter> w;
    ASSERT_TRUE(CreateTable(nullptr, path, t, &w).ok());
    const std::string good = c.field.type == 'F' ? "2.5" : "fine";
    ASSERT_TRUE(w->Append({"a", good}, false).ok());
    ASSERT_TRUE(w->Append({"b", good}, true).ok());
    // The bad value is in the third appended record, so the place reads "record 3" even though
    // record 2 was appended with the flag set.
    ASSERT_TRUE(w->Append({"c", c.bad_value}, false).ok());
    ASSERT_TRUE(w->Finish().ok());
    const testing::FolderState state = testing::Capture(dir.path());
    Status s = SetLevel(path, 3);
    EXPECT_EQ(s.code(), DBIERR_CANNOTCONVERT);
    EXPECT_EQ(s.context(1), "record 3, field " + c.field.name);
    EXPECT_NE(s.message().find(c.what), std::string::npos) << s.message();
    std::string why;
    EXPECT_TRUE(testing::Unchanged(dir.path(), state, &why)) << why;
    // The refusal left the table intact, and level 7 accepts the same exponent text and 0x1A memo
    // byte.
    EXPECT_TRUE(SetLevel(path, 7).ok());  // every other level holds them
  }
}

// Inserts a level-7 field-properties area (as dBASE writes one) after the
// descriptors' terminator.
void AddPropertiesArea(const std::string& path, std::string* area) {
  // The header length at offset 8 marks where the descriptors end and records begin; the area goes
  // exactly there.
  std::string bytes = testing::ReadBytes(path);
  auto* b = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::uint16_t header = GetLe16(b + 8);
  area->assign(512, '\0');
  const char text[] = "\x01\x00\x10\x00STATUSMESSAGE";
  // sizeof text - 1 leaves out the literal's closing NUL; the rest of the 512 bytes stay zero
  // except the last, set to 0x1A.
  std::memcpy(area->data(), text, sizeof text - 1);
  (*area)[511] = 0x1A;
  // The header length grows by the area's 512 bytes so it still points at the first record, which
  // the insert shifts by the same amount.
  PutLe16(b + 8, static_cast<std::uint16_t>(header + area->size()));
  bytes.insert(header, *area);
  testing::WriteBytes(path, bytes);
}

TEST(LevelChange, Level7PropertiesAreaStaysWithin7AndGoesWhenLeaving) {
  ScratchDir dir;
  const std::string path = dir.File("P.dbf");
  GenOptions g;
  g.level = 7;
  g.records = 20;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  std::string area;
  AddPropertiesArea(path, &area);
  TableImage before, after;
  ASSERT_TRUE(testing::ReadImage(nullptr, path, &before).ok());

  // Fields are property, value and pack. A driver change that stays at level 7 must carry the area
  // along unchanged.
  RestructureRequest r{"LANGDRIVER", "DBWINWE0", false};
  ASSERT_TRUE(Restructure(nullptr, path, r, nullptr, nullptr).ok());
  std::string bytes = testing::ReadBytes(path);
  const std::size_t n = 7;
  // The generated table has 7 fields, so the area starts at 68+48×7+1=405, and the header length
  // must become 917.
  const std::size_t area_at = 68 + 48 * n + 1;
  EXPECT_EQ(GetLe16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8), area_at + 512);
  EXPECT_EQ(bytes.substr(area_at, 512), area);
  // The driver name is stored at offset 32, followed by a NUL.
  EXPECT_EQ(bytes.substr(32, 9), std::string("DBWINWE0\0", 9));
  // Byte 29 must change along with the driver name.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[29]), 0x58);

  ASSERT_TRUE(SetLevel(path, 4).ok());
  bytes = testing::ReadBytes(path);
  // Leaving level 7 drops the area: the header becomes 32+32×7+1=257.
  EXPECT_EQ(GetLe16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8), 32 + 32 * n + 1);
  ASSERT_TRUE(SetLevel(path, 7).ok());  // entering 7 writes no area
  bytes = testing::ReadBytes(path);
  // Returning to 7 gives the bare 405-byte header, with no area.
  EXPECT_EQ(GetLe16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8), area_at);
  ASSERT_TRUE(testing::ReadImage(nullptr, path, &after).ok());
  // Records and memos are identical after the driver change and both level changes.
  EXPECT_EQ(after.signature, before.signature);
}

TEST(LevelChange, AFileHoldingTheNewMemoNameIsNeverOverwritten) {
  ScratchDir dir;
  const std::string path = dir.File("S.dbf");
  GenOptions g;
  g.records = 10;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  // The lower-case s.FPT still counts as the memo name for S.dbf at level 25. The change must be
  // refused with DBIERR_WRITEERR naming that file, and its contents left as they were.
  testing::WriteBytes(dir.File("s.FPT"), "somebody's file");
  const testing::FolderState state = testing::Capture(dir.path());
  Status s = SetLevel(path, 25);
  EXPECT_EQ(s.code(), DBIERR_WRITEERR) << s.message();
  EXPECT_NE(s.message().find("s.FPT"), std::string::npos) << s.message();
  std::string why;
  EXPECT_TRUE(testing::Unchanged(dir.path(), state, &why)) << why;
}

// Every level with every field type it has: written, read back, and (but
// for FoxPro's P) carried unchanged through a change to level 7.
TEST(TableWriter, EveryLevelWithEveryFieldTypeReadsBack) {
  struct Level {
    int level;
    std::vector<FieldInfo> fields;
    std::vector<std::string> values;
  };
  const std::vector<FieldInfo> common = {
      {"NAME", 'C', 12, 0}, {"QTY", 'N', 6, 0}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0},
      {"NOTE", 'M', 10, 0}};
  // "20240229" is a leap day, which the D field must keep.
  const std::vector<std::string> common_values = {"Anna", "42", "20240229", "T", "memo text"};
  auto with = [&](std::vector<FieldInfo> more, std::vector<std::string> vals) {
    std::vector<FieldInfo> f = common;
    f.insert(f.end(), more.begin(), more.end());
    std::vector<std::string> v = common_values;
    v.insert(v.end(), vals.begin(), vals.end());
    return std::make_pair(f, v);
  };
  std::vector<Level> levels;
  auto add = [&](int level, std::pair<std::vector<FieldInfo>, std::vector<std::string>> fv) {
    levels.push_back({level, fv.first, fv.second});
  };
  add(3, with({}, {}));
  add(4, with({{"RATE", 'F', 10, 3}}, {"1.250"}));
  add(5, with({{"RATE", 'F', 10, 3}, {"BIN", 'B', 10, 0}, {"OLE", 'G', 10, 0}},
              {"1.250", std::string("\x00\xFF\x1A", 3), "ole"}));
  add(7, with({{"RATE", 'F', 10, 3}, {"BIN", 'B', 10, 0}, {"OLE", 'G', 10, 0}, {"LONG", 'I', 4, 0},
               {"AUTO", '+', 4, 0}, {"DBL", 'O', 8, 0}, {"STAMP", '@', 8, 0}},
              {"1.250", "bin", "ole", "-7", "5", "-0.5", "20240229235958.250"}));
  add(25, with({{"RATE", 'F', 10, 3}, {"OLE", 'G', 10, 0}, {"PIC", 'P', 10, 0}},
               {"1.250", "ole", "pic"}));
  for (const Level& l : levels) {
    SCOPED_TRACE("level " + std::to_string(l.level));
    ScratchDir dir;
    const std::string path = dir.File("W.dbf");
    TableLayout t;
    t.level = l.level;
    t.fields = l.fields;
    // FoxPro level 25 takes FOXDEWIN and the rest DB850DE0. The driver must come through the
    // change to level 7 unchanged.
    t.lang_driver = l.level == 25 ? "FOXDEWIN" : "DB850DE0";
    std::unique_ptr<TableWriter> w;
    Status s = CreateTable(nullptr, path, t, &w);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(w->Append(l.values, false).ok());
    ASSERT_TRUE(w->Finish().ok());
    if (l.level != 7 && l.level != 25) {  // P stays at 25
      ASSERT_TRUE(SetLevel(path, 7).ok());
    }
    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(DbfTable::Open(Env::Default(), path, ShareMode::kShared, &table).ok());
    EXPECT_EQ(table->Info().lang_driver, l.level == 25 ? "FOXDEWIN" : "DB850DE0");
    std::size_t seen = 0;
    s = table->ForEachRecord([&](std::uint32_t, const std::uint8_t* rec) -> Status {
      ++seen;
      for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const DbfField& f = table->header().fields[i];
        const std::uint8_t* p = rec + f.offset;
        std::string got;
        // Memo fields are compared by their memo text, and binary fields by their decoded text.
        // Everything else is raw bytes trimmed at both ends, so "42" in a 6-wide N field compares
        // equal.
        if (f.is_memo) {
          bool present = false;
          Status r = table->ReadMemoField(rec, f, &present, &got);
          if (!r.ok()) return r;
        } else if (f.type == 'I' || f.type == '+') {
          got = DecodeLongField(p);
        } else if (f.type == 'O') {
          got = DecodeDoubleField(p);
        } else if (f.type == '@') {
          got = DecodeTimestampField(p);
        } else {
          got.assign(reinterpret_cast<const char*>(p), f.length);
          // On an all-space field, find_last_not_of gives npos, and npos+1 wraps to 0, so the
          // whole string is erased.
          got.erase(got.find_last_not_of(' ') + 1);
          got.erase(0, got.find_first_not_of(' '));
        }
        std::string want = l.values[i];
        if (f.type == '@') want = "2024-02-29 23:59:58.250";
        EXPECT_EQ(got, want) << f.name;
      }
      return Status::OK();
    });
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_EQ(seen, 1u);
  }
}

}  // namespace
}  // namespace kx::storage
