// The real engine over tables on disk: how it fills the engine's records
// from a table (CURProps), how it reads a restructure's optional parameter
// (pOptData at the descriptor's offset), and in which order a failure's
// contexts reach the last-error record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/dbi.h"
#include "engine/engine.h"
#include "engine/real/real_engine.h"
#include "storage/api/table_writer.h"

namespace kx {
namespace {

class RealEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = InstallEngine(MakeRealEngine());
    ClearLastError();
    char templ[] = "/tmp/kx_real_engine.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(DbiOpenDatabase(dir_.c_str(), &db_), 0);
  }
  void TearDown() override {
    DbiCloseDatabase(&db_);
    InstallEngine(std::move(previous_));
    std::filesystem::remove_all(dir_);
  }

  // A table of two records (one deleted) with a character field and, when
  // `memo`, a memo field.
  void Make(const std::string& name, int level, bool memo, std::uint32_t block,
            const std::string& driver, const std::string& first_name = "Anna") {
    storage::TableLayout layout;
    layout.level = level;
    layout.fields = {{"NAME", 'C', 12, 0}};
    if (memo) layout.fields.push_back({"NOTES", 'M', 10, 0});
    layout.memo_block_size = block;
    layout.lang_driver = driver;
    std::unique_ptr<storage::TableWriter> w;
    ASSERT_TRUE(storage::CreateTable(nullptr, dir_ + "/" + name, layout, &w).ok());
    std::vector<std::string> a{first_name}, b{"Bert"};
    if (memo) a.push_back("a memo"), b.push_back("");
    ASSERT_TRUE(w->Append(a, false).ok());
    ASSERT_TRUE(w->Append(b, true).ok());
    ASSERT_TRUE(w->Finish().ok());
  }

  CURProps Props(const char* name) {
    hDBICur cur = nullptr;
    CURProps props{};
    EXPECT_EQ(DbiOpenTable(db_, name, nullptr, nullptr, nullptr, 0, dbiREADWRITE, dbiOPENSHARED,
                           xltFIELD, 0, nullptr, &cur), 0);
    if (cur == nullptr) return props;
    EXPECT_EQ(DbiGetCursorProps(cur, &props), 0);
    DbiCloseCursor(&cur);
    return props;
  }

  std::string dir_;
  hDBIDb db_ = nullptr;
  std::unique_ptr<Engine> previous_;
};

TEST_F(RealEngineTest, CursorPropsDescribeTheTableInTheEnginesTerms) {
  struct Case {
    const char* file;
    int level;
    bool memo;
    std::uint32_t block;  // memo block size in bytes
    const char* driver;
    const char* type;
    int block_kib;  // iBlockSize: kilobytes, rounded up
  } cases[] = {
      {"L3.DBF", 3, true, 512, "", "DBASE", 1},
      {"L4.dbf", 4, true, 2048, "DB437US0", "DBASE", 2},
      {"L7.DBF", 7, false, 0, "DBWINUS0", "DBASE", 0},
      {"FOX.DBF", 25, true, 64, "", "FOXPRO", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Make(c.file, c.level, c.memo, c.block, c.driver);
    CURProps p = Props(c.file);
    EXPECT_STREQ(p.szName, c.file);  // the file's own name, as DbiOpenTable takes it back
    EXPECT_STREQ(p.szTableType, c.type);
    EXPECT_EQ(p.iTblLevel, c.level);
    EXPECT_EQ(p.iBlockSize, c.block_kib);
    if (*c.driver) {
      EXPECT_STREQ(p.szLangDriver, c.driver);
    }
    EXPECT_EQ(p.iFields, c.memo ? 2 : 1);
    EXPECT_EQ(p.iRecSize, 1 + 12 + (c.memo ? 10 : 0));
    EXPECT_EQ(p.bIndexed, 0);
  }
}

// The restructure's one optional parameter: its name in the descriptor,
// its value the text at pOptData + iOffset up to its NUL. iLen is not the
// value's length (the component passes 4 whatever the value).
TEST_F(RealEngineTest, RestructureReadsTheOptionalValueAtItsOffsetToItsEnd) {
  Make("OPT.DBF", 4, true, 512, "DB437US0");
  struct Case {
    const char* property;
    std::string data;  // pOptData's bytes
    std::uint16_t offset;
    int level;
    const char* driver;
  } cases[] = {
      {"LEVEL", std::string("7", 2), 0, 7, "DB437US0"},
      {"langdriver", std::string("DBWINUS0", 9), 0, 7, "DBWINUS0"},
      {"LEVEL", std::string("xxxx\0" "3", 7), 5, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property + std::string(" ") + c.data);
    CRTblDesc desc{};
    FLDDesc option{};
    CopyName(desc.szTblName, "OPT.DBF");
    CopyName(desc.szTblType, "DBASE");
    CopyName(option.szName, c.property);
    option.iOffset = c.offset;
    option.iLen = 4;
    desc.iOptParams = 1;
    desc.pfldOptParams = &option;
    desc.pOptData = c.data.data();
    ASSERT_EQ(DbiDoRestructure(db_, 1, &desc, nullptr, nullptr, nullptr, 0), 0);
    CURProps p = Props("OPT.DBF");
    EXPECT_EQ(p.iTblLevel, c.level);
    if (c.driver != nullptr) {
      EXPECT_STREQ(p.szLangDriver, c.driver);
    }
  }
  CRTblDesc desc{};
  FLDDesc option{};
  CopyName(desc.szTblName, "OPT.DBF");
  CopyName(option.szName, "LEVEL");
  desc.iOptParams = 1;
  desc.pfldOptParams = &option;  // and no data
  EXPECT_EQ(DbiDoRestructure(db_, 1, &desc, nullptr, nullptr, nullptr, 0), DBIERR_INVALIDOPTPARAM);
}

// A failure's record: the message first, then storage's contexts in their
// order, the table's path and then what in it is at fault.
TEST_F(RealEngineTest, ErrorRecordHoldsTheMessageThenTheTableThenWhatIsAtFault) {
  Make("CONV.DBF", 4, true, 512, "DB437US0", "Anna \xB0");  // a shade that cp1252 lacks
  CRTblDesc desc{};
  FLDDesc option{};
  CopyName(desc.szTblName, "CONV.DBF");
  CopyName(option.szName, "LANGDRIVER");
  desc.iOptParams = 1;
  desc.pfldOptParams = &option;
  desc.pOptData = "DBWINUS0";
  EXPECT_EQ(DbiDoRestructure(db_, 1, &desc, nullptr, nullptr, nullptr, 0), DBIERR_CANNOTCONVERT);
  DBIErrInfo info{};
  ASSERT_EQ(DbiGetErrorInfo(1, &info), 0);
  EXPECT_EQ(info.iError, DBIERR_CANNOTCONVERT);
  EXPECT_EQ(std::string(info.szContext1).rfind("restructure: record 1, field NAME: cannot convert", 0), 0u)
      << info.szContext1;
  EXPECT_EQ(std::string(info.szContext2), dir_ + "/CONV.DBF");
  EXPECT_STREQ(info.szContext3, "record 1, field NAME");

  std::filesystem::remove(dir_ + "/CONV.DBT");
  hDBICur cur = nullptr;
  EXPECT_EQ(DbiOpenTable(db_, "CONV.DBF", nullptr, nullptr, nullptr, 0, dbiREADWRITE, dbiOPENSHARED,
                         xltFIELD, 0, nullptr, &cur), DBIERR_NOMEMOFILE);
  ASSERT_EQ(DbiGetErrorInfo(1, &info), 0);
  EXPECT_EQ(std::string(info.szContext1).rfind("memo file 'CONV.DBT' of 'CONV.DBF' not found", 0), 0u)
      << info.szContext1;
  EXPECT_EQ(std::string(info.szContext2), dir_ + "/CONV.DBF");
  EXPECT_STREQ(info.szContext3, "");
}

}  // namespace
}  // namespace kx
