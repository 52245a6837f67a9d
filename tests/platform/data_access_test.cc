// TTable, Check, EDBEngineError and TBDECallback over the scripted engine.
#include <gtest/gtest.h>

#include <memory>

#include "engine/dbi.h"
#include "engine/engine.h"
#include "engine/scripted_engine.h"
#include "platform/data/bde_callback.h"
#include "platform/data/db_errors.h"
#include "platform/data/db_tables.h"

namespace kx {
namespace {

// Each test runs on its own ScriptedEngine, and the engine installed before is put back in the
// destructor. engine_ only borrows the installed engine and is valid only while that engine stays
// installed. ClearLastError keeps an error left by an earlier test from showing up in this one.
class DataAccessTest : public ::testing::Test {
 protected:
  DataAccessTest() {
    auto engine = std::make_unique<ScriptedEngine>();
    // The pointer is taken before the move, because the unique_ptr is empty afterwards.
    engine_ = engine.get();
    previous_ = InstallEngine(std::move(engine));
    ClearLastError();
  }
  ~DataAccessTest() override { InstallEngine(std::move(previous_)); }
  ScriptedEngine* engine_;
  std::unique_ptr<Engine> previous_;
};

// Open is shared unless Exclusive is set, and changing Exclusive while open raises EDatabaseError.
// Active = true opens like Open. The second open calls DbiInit and DbiOpenTable but no
// DbiOpenDatabase, so Close releases only the cursor and the database handle from the first open
// is used again.
TEST_F(DataAccessTest, TableOpensSharedOrExclusiveAndKeepsItsDatabase) {
  TTable table(nullptr);
  table.DatabaseName = "/data";
  table.TableName = "CUST.DB";
  EXPECT_TRUE(table.ClassNameIs("ttable"));
  table.Open();
  EXPECT_TRUE(table.FActive);
  EXPECT_NE(table.Handle(), nullptr);
  EXPECT_THROW(table.Exclusive = true, EDatabaseError);
  table.Close();
  EXPECT_EQ(table.Handle(), nullptr);
  table.Exclusive = true;
  table.Active = true;
  EXPECT_EQ(engine_->calls(), (std::vector<std::string>{"DbiInit", "DbiOpenDatabase /data",
                                                        "DbiOpenTable CUST.DB shared", "DbiCloseCursor",
                                                        "DbiInit", "DbiOpenTable CUST.DB excl"}));
}

// The busy mark is set on "cust.db" in lower case and still stops CUST.DB. The raised error
// carries the engine's code, the engine's text for that code, and the table name as its one
// context. After the failure the table is not active and no cursor is left open.
TEST_F(DataAccessTest, FailedOpenRaisesTheEnginesCodeAndWordsWithNothingOpen) {
  TTable table(nullptr);
  table.DatabaseName = "/data";
  table.TableName = "CUST.DB";
  table.Exclusive = true;
  engine_->SetBusy("cust.db", true);
  try {
    table.Open();
    FAIL() << "opened a busy table";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), DBIERR_FILEBUSY);
    EXPECT_EQ(e.EngineMessage(), ResultText(DBIERR_FILEBUSY));
    EXPECT_EQ(e.Contexts(), std::vector<std::string>{"CUST.DB"});
  }
  EXPECT_FALSE(table.FActive);
  EXPECT_EQ(engine_->open_cursors(), 0);
}

// Check(0) raises nothing. A last error with another code is not reused: the message is the text
// of the code passed to Check, and no contexts are attached.
TEST_F(DataAccessTest, CheckUsesTheCodesOwnTextWhenTheLastErrorIsAnothers) {
  EXPECT_NO_THROW(Check(0));
  SetLastError(DBIERR_FILEBUSY, "stale");
  try {
    Check(DBIERR_NOSUCHTABLE);
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.Message(), ResultText(DBIERR_NOSUCHTABLE));
    EXPECT_TRUE(e.Contexts().empty());
  }
}

// Seen stands for a callback registered before the component: a plain function that logs the
// percent it was given and returns cbrUSEDEF.
struct Seen {
  static std::vector<std::string> log;
  static CBRType Earlier(CBType, std::uintptr_t data, void* info) {
    log.push_back("earlier " + std::to_string(static_cast<CBPROGRESSDesc*>(info)->iPercentDone));
    return cbrUSEDEF;
  }
};
std::vector<std::string> Seen::log;

// The earlier callback is registered with client data 5. The chained TBDECallback runs its own
// function first and then passes the same notification to the earlier one, both seeing 40. When it
// goes out of scope it puts back the earlier function with data 5.
TEST_F(DataAccessTest, ChainedCallbacksPassNotificationsOnAndRestoreTheEarlierOne) {
  Seen::log.clear();
  CBPROGRESSDesc earlier_buf{}, buf{};
  DbiRegisterCallBack(nullptr, cbGENPROGRESS, 5, sizeof earlier_buf, &earlier_buf, &Seen::Earlier);
  {
    TBDECallback cb(nullptr, nullptr, cbGENPROGRESS, &buf, sizeof buf,
                    [](void* info) {
                      Seen::log.push_back("mine " + std::to_string(static_cast<CBPROGRESSDesc*>(info)->iPercentDone));
                      return cbrUSEDEF;
                    },
                    true);
    CBPROGRESSDesc d{};
    d.iPercentDone = 40;
    NotifyCallback(cbGENPROGRESS, &d, sizeof d);
  }
  EXPECT_EQ(Seen::log, (std::vector<std::string>{"mine 40", "earlier 40"}));
  std::uintptr_t data = 0;
  std::uint16_t len = 0;
  void* b = nullptr;
  pfDBICallBack fn = nullptr;
  DbiGetCallBack(nullptr, cbGENPROGRESS, &data, &len, &b, &fn);
  EXPECT_EQ(fn, &Seen::Earlier);
  EXPECT_EQ(data, 5u);
  // Clearing the registration means the unchained callback starts with nothing registered. The
  // check after its scope therefore shows it leaves no callback behind.
  DbiRegisterCallBack(nullptr, cbGENPROGRESS, 0, 0, nullptr, nullptr);

  {
    TBDECallback unchained(nullptr, nullptr, cbGENPROGRESS, &buf, sizeof buf, [](void*) { return cbrUSEDEF; }, false);
  }
  DbiGetCallBack(nullptr, cbGENPROGRESS, &data, &len, &b, &fn);
  EXPECT_EQ(fn, nullptr);
}

}  // namespace
}  // namespace kx
