// Table names as callers give them: extension from the driver type, .db
// before .dbf, any letter case, and a driver type that does not fit the
// file refused.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "storage/api/table_names.h"
#include "storage/base/codes.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

// One row of the table below: the files to create, the name and driver type given to
// ResolveTableName, the expected status code (0 for success) and the base name it should resolve
// to.
struct NameCase {
  std::vector<const char*> files;  // in the folder; contents do not matter
  const char* name;
  const char* driver;
  std::uint16_t code;
  // Null where the case expects a failure; the resolved path is compared only when the call
  // succeeds and this is set.
  const char* resolved;  // base name, when found
};

// The rows pin down the choices: "t" finds T.DBF in any case, with T.DB and T.DBF both present an
// empty driver gets T.DB and DBASE gets T.DBF, and with a.dbf and A.DBF an exact spelling wins.
TEST(TableNames, ResolveByExtensionDriverTypeAndCase) {
  const NameCase cases[] = {
      {{"T.DBF"}, "t", "", 0, "T.DBF"},
      {{"T.DBF"}, "T", "DBASE", 0, "T.DBF"},
      {{"T.DBF"}, "T", "foxpro", 0, "T.DBF"},
      {{"T.DBF"}, "t.DbF", "", 0, "T.DBF"},
      {{"T.DBF"}, "T", "PARADOX", DBIERR_NOSUCHTABLE, nullptr},
      {{"T.DBF"}, "T.DBF", "PARADOX", DBIERR_INVALIDTBLTYPE, nullptr},
      {{"T.DBF"}, "T", "ASCIIDRV", DBIERR_INVALIDTBLTYPE, nullptr},
      {{"T.DB", "T.DBF"}, "T", "", 0, "T.DB"},
      {{"T.DB", "T.DBF"}, "t", "DBASE", 0, "T.DBF"},
      {{"T.DB", "T.DBF"}, "T", "Paradox", 0, "T.DB"},
      {{"T.DB"}, "T.db", "DBASE", DBIERR_INVALIDTBLTYPE, nullptr},
      {{"T.DB"}, "T", "FOXPRO", DBIERR_NOSUCHTABLE, nullptr},
      {{"a.dbf", "A.DBF"}, "A.DBF", "", 0, "A.DBF"},
      {{"a.dbf", "A.DBF"}, "a", "", 0, "a.dbf"},
      {{"T.TXT"}, "T.TXT", "PARADOX", DBIERR_INVALIDTBLTYPE, nullptr},
      {{}, "nope", "", DBIERR_NOSUCHTABLE, nullptr},
      {{"T.DBF"}, "", "", DBIERR_INVALIDPARAM, nullptr},
  };
  for (const NameCase& c : cases) {
    // A fresh folder for each row, so files made for one case never satisfy a lookup in another.
    testing::ScratchDir dir;
    // The temporary stream is closed at the end of this statement, so each file exists on disk
    // before resolution starts.
    for (const char* f : c.files) std::ofstream(dir.File(f)) << "x";
    // Labels failures with the name and driver, since one test runs every row.
    const std::string what = std::string(c.name) + " as '" + c.driver + "'";
    std::string path;
    Status s = ResolveTableName(nullptr, dir.path(), c.name, c.driver, &path);
    EXPECT_EQ(s.code(), c.code) << what << ": " << s.message();
    if (s.ok() && c.resolved) {
      EXPECT_EQ(path, dir.File(c.resolved)) << what;
    }
  }
}

// A name that carries its own folder ("dir/cust") is found there, matched case-insensitively to
// CUST.DBF, not in the folder passed alongside it.
TEST(TableNames, APathIsLookedUpInItsOwnFolder) {
  testing::ScratchDir dir, elsewhere;
  std::ofstream(dir.File("CUST.DBF")) << "x";
  std::string path;
  ASSERT_TRUE(ResolveTableName(nullptr, elsewhere.path(), dir.File("cust"), "", &path).ok());
  EXPECT_EQ(path, dir.File("CUST.DBF"));
  EXPECT_TRUE(IsListableDirectory(nullptr, dir.path()));
  EXPECT_FALSE(IsListableDirectory(nullptr, dir.File("CUST.DBF")));
}

}  // namespace
}  // namespace kx::storage
