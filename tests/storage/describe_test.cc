// Describe and open on real tables of each supported kind, and the kinds
// that are refused; memo files read back what was written, for each memo
// format and at the block-size edges.
#include <gtest/gtest.h>

#include <memory>

#include "storage/base/codes.h"
#include "storage/api/table_api.h"
#include "storage/api/table_writer.h"
#include "storage/dbase/dbf_table.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::ScratchDir;

// Each case names a sample under tests/data/dbase and either the nonzero status code Describe must
// return for it, or code 0 with the driver, level, record count, field count and block size the
// description must report.
TEST(Describe, RealSamplesOfEachKind) {
  struct Case {
    const char* file;
    std::uint16_t code;
    const char* driver;
    int level;
    std::uint32_t records, fields, block_size;
    const char* lang;
  };
  // Only the first four samples open: dbase_03 reports block size 0 and the FoxPro sample reports
  // level 25 with a 64-byte block. The last three must be refused, so their remaining columns stay
  // zero and are never compared.
  for (const Case& c : {
           Case{"dbase_03.dbf", 0, "DBASE", 3, 14, 31, 0, ""},
           Case{"dbase_83.dbf", 0, "DBASE", 3, 67, 15, 512, ""},
           Case{"dbase_8b.dbf", 0, "DBASE", 4, 10, 6, 512, ""},
           Case{"dbase_f5.dbf", 0, "FOXPRO", 25, 975, 59, 64, ""},
           Case{"dbase_8c.dbf", DBIERR_NOMEMOFILE, "", 0, 0, 0, 0, ""},
           Case{"dbase_30.dbf", DBIERR_NOTSUPPORTED, "", 0, 0, 0, 0, ""},
           Case{"no_such.dbf", DBIERR_NOSUCHTABLE, "", 0, 0, 0, 0, ""},
       }) {
    TableInfo info;
    Status s = Describe(nullptr, testing::SourcePath(std::string("tests/data/dbase/") + c.file),
                        &info);
    // ASSERT rather than EXPECT, so a wrong status code ends the test at once, naming the file and
    // the status message.
    ASSERT_EQ(s.code(), c.code) << c.file << ": " << s.message();
    // An expected refusal leaves no description to check, so the loop moves on to the next sample.
    if (!s.ok()) continue;
    EXPECT_EQ(info.driver_type, c.driver) << c.file;
    EXPECT_EQ(info.level, c.level) << c.file;
    EXPECT_EQ(info.record_count, c.records) << c.file;
    EXPECT_EQ(info.fields.size(), c.fields) << c.file;
    EXPECT_EQ(info.block_size, c.block_size) << c.file;
    // None of the samples that open may report deleted records or index files.
    EXPECT_EQ(info.reclaim.deleted_records, 0u) << c.file;
    EXPECT_TRUE(info.index_files.empty());
  }
}

TEST(Describe, HeaderLengthEndsAFieldListWithoutTerminator) {
  // FoxPro wrote 0x0A where the field list's 0x0D belongs; the header length
  // still says where the fields end, as other readers take it.
  TableInfo info;
  Status s = Describe(nullptr, testing::SourcePath("tests/data/dbase/rooms.dbf"), &info);
  ASSERT_TRUE(s.ok()) << s.message();
  // Two fields and 42 records come back, and the second field's name is intact, so the field list
  // stops where the header length says.
  EXPECT_EQ(info.fields.size(), 2u);
  EXPECT_EQ(info.record_count, 42u);
  EXPECT_EQ(info.fields[1].name, "FACILITY");
}

TEST(Describe, CountsDeletedRecordsAndNamesTheDriver) {
  ScratchDir dir;
  TableLayout t;
  t.level = 4;
  // The language driver id 0x1B must come back from Describe as the name DB437US0.
  t.ldid = 0x1B;
  t.fields = {{"A", 'C', 3, 0}};
  std::unique_ptr<TableWriter> w;
  ASSERT_TRUE(CreateTable(nullptr, dir.File("D.DBF"), t, &w).ok());
  // Records with i % 3 == 0 are appended as deleted: i = 0, 3, 6 and 9, so 4 of the 10 records,
  // which Describe must count.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(w->Append({"x"}, i % 3 == 0).ok());
  ASSERT_TRUE(w->Finish().ok());
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, dir.File("D.DBF"), &info).ok());
  EXPECT_EQ(info.record_count, 10u);
  EXPECT_EQ(info.reclaim.deleted_records, 4u);
  EXPECT_EQ(info.lang_driver, "DB437US0");
  EXPECT_EQ(info.level, 4);
}

// One description for every family: a dBASE table's block size is its memo
// file's, a pack frees the deleted records' bytes, and the version byte is
// in the family's own part.
TEST(Describe, BlockSizeIsTheMemoFilesAndAPackFreesTheDeletedRecords) {
  ScratchDir dir;
  TableLayout t;
  t.level = 4;
  t.memo_block_size = 1024;
  t.fields = {{"A", 'C', 9, 0}, {"M", 'M', 10, 0}};
  std::unique_ptr<TableWriter> w;
  ASSERT_TRUE(CreateTable(nullptr, dir.File("F.DBF"), t, &w).ok());
  // The same deletion pattern as above leaves 4 of the 10 records deleted, and each record carries
  // one memo.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(w->Append({"x", "memo"}, i % 3 == 0).ok());
  ASSERT_TRUE(w->Finish().ok());

  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, dir.File("F.DBF"), &info).ok());
  EXPECT_EQ(info.family, "dBASE");
  // The block size is the memo_block_size given at creation, 1024, and block_size_of says that it
  // belongs to the memo file.
  EXPECT_EQ(info.block_size, 1024u);
  EXPECT_EQ(info.block_size_of, BlockSizeOf::kMemoFile);
  EXPECT_TRUE(info.reclaim.counted);
  // Each deleted record counts its full record length as reclaimable, so four deleted records give
  // four record lengths.
  EXPECT_EQ(info.reclaim.free_bytes, 4u * info.record_length);
  EXPECT_EQ(info.dbase.version_byte, 0x8B);
  EXPECT_TRUE(info.paradox.key_fields.empty());

  // After Pack drops the deleted records, a second Describe into the same TableInfo must report
  // nothing to reclaim.
  ASSERT_TRUE(Pack(nullptr, dir.File("F.DBF"), nullptr, nullptr).ok());
  ASSERT_TRUE(Describe(nullptr, dir.File("F.DBF"), &info).ok());
  EXPECT_EQ(info.reclaim.free_bytes, 0u);
}

// Contents of every size class survive a write and a read, in each format.
TEST(MemoFiles, WhatIsWrittenReadsBack) {
  struct Kind {
    int level;
    std::uint32_t block;
    const char* ext;
  };
  // Level 3 passes block 0, and both level 3 and level 4 write a .dbt memo file. Level 25 writes
  // .fpt, tried with 64- and 512-byte blocks.
  for (const Kind& k : {Kind{3, 0, "dbt"}, Kind{4, 512, "dbt"}, Kind{4, 2048, "dbt"},
                        Kind{25, 64, "fpt"}, Kind{25, 512, "fpt"}}) {
    ScratchDir dir;
    TableLayout t;
    t.level = k.level;
    t.memo_block_size = k.block;
    t.fields = {{"M", 'M', 10, 0}};
    std::vector<std::string> memos;
    // The sizes sit on both sides of the block edges, 63/64/65 and 511/512/513, with 5000 spanning
    // many blocks at every block size.
    for (std::size_t n : {1, 2, 7, 8, 56, 62, 63, 64, 65, 504, 509, 510, 511, 512, 513, 5000}) {
      std::string m;
      // Each byte is 'A' + (i*7 + n) % 26, so a memo holds only capital letters and its content
      // depends on its own length. For example, n = 2 gives "CJ", from 'A'+2 and 'A'+9.
      for (std::size_t i = 0; i < n; ++i) m.push_back(static_cast<char>('A' + (i * 7 + n) % 26));
      memos.push_back(m);
    }
    std::unique_ptr<TableWriter> w;
    ASSERT_TRUE(CreateTable(nullptr, dir.File("m.dbf"), t, &w).ok());
    // Each memo becomes one live record, in order, so record i must read back memos[i].
    for (const std::string& m : memos) ASSERT_TRUE(w->Append({m}, false).ok());
    ASSERT_TRUE(w->Finish().ok());

    std::unique_ptr<DbfTable> table;
    ASSERT_TRUE(DbfTable::Open(Env::Default(), dir.File("m.dbf"), ShareMode::kShared, &table).ok());
    // The memo file must sit next to the table, with the table's name and the extension of its
    // level.
    EXPECT_EQ(table->Info().memo_file, dir.File(std::string("m.") + k.ext));
    std::size_t i = 0;
    std::string got;
    // ForEachRecord gets each callback's status back, so a failing ReadMemoField reaches s.
    Status s = table->ForEachRecord([&](std::uint32_t, const std::uint8_t* rec) -> Status {
      bool present = false;
      // got is reused from record to record, so a read that appended instead of replacing would
      // fail the comparison.
      Status r = table->ReadMemoField(rec, table->header().fields[0], &present, &got);
      EXPECT_TRUE(present);
      // Comparing with == inside EXPECT_TRUE keeps multi-kilobyte memos out of the failure text,
      // which names level, index and size instead.
      EXPECT_TRUE(got == memos[i]) << "level " << k.level << " memo " << i << " of "
                                   << memos[i].size() << " bytes";
      ++i;
      return r;
    });
    EXPECT_TRUE(s.ok()) << s.message();
    // The count proves that every appended record was visited.
    EXPECT_EQ(i, memos.size());
  }
}

}  // namespace
}  // namespace kx::storage
