// TBDEDataSet and TTable.
#include "platform/data/db_tables.h"

#include <string>
#include <vector>

#include "engine/dbi.h"
#include "engine/kx_ext.h"
#include "platform/data/db_errors.h"
#include "platform/form_stream.h"

namespace kx {
namespace {

// A form description may hold a TTable: the form reader knows the class
// from the moment a program links this file, which any user of TTable does.
const bool kRegistered = [] {
  // Registry is a function-local static, so it is built on first use even when this registration
  // runs during static initialization.
  RegisterComponentClass("TTable", [](TComponent* owner) -> TComponent* { return new TTable(owner); });
  return true;
}();

}  // namespace

TBDEDataSet::TBDEDataSet(TComponent* AOwner)
    : TComponent(AOwner), Active(this, "Active", FActive, false, [this](const bool& on) {
        // While a form is being read, Active is only recorded. Loaded opens the table after
        // DatabaseName and TableName have also been read, whatever their order in the description.
        if (FLoading) streamed_active_ = on;
        else if (on) Open();
        else Close();
      }) {}

void TBDEDataSet::Loaded() {
  if (streamed_active_) Open();
}

TBDEDataSet::~TBDEDataSet() {
  // A table that is still open is closed; the engine's answer no longer
  // matters to anyone.
  if (cursor_) DbiCloseCursor(&cursor_);
  if (database_) DbiCloseDatabase(&database_);
}

void TBDEDataSet::Open() {
  // Opening a table that is already open does nothing.
  if (FActive) return;
  hDBICur cursor = nullptr;
  // A local handle is used, so cursor_ and FActive change only if OpenCursor returns. A throw
  // leaves the table closed, although a database it connected keeps being held.
  OpenCursor(&database_, &cursor);
  cursor_ = cursor;
  FActive = true;
}

void TBDEDataSet::Close() {
  if (!FActive) return;
  // FActive is cleared before the cursor is closed, so the table counts as inactive even while
  // that happens.
  FActive = false;
  if (cursor_) DbiCloseCursor(&cursor_);
  cursor_ = nullptr;
}

void TBDEDataSet::CloseDatabase() {
  if (database_) DbiCloseDatabase(&database_);
  // This runs when DatabaseName changes, so the next Open connects to the new directory.
  database_ = nullptr;
}

void TBDEDataSet::OpenCursor(hDBIDb*, hDBICur*) {
  // The base data set cannot open anything; subclasses override this to open a cursor.
  throw EDatabaseError(std::string(ClassName()) + ": cannot open this data set");
}

void TBDEDataSet::CheckInactive() const {
  if (FActive) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

TTable::TTable(TComponent* AOwner)
    : TBDEDataSet(AOwner),
      DatabaseName(this, "DatabaseName", FDatabaseName, "",
                   [this](const AnsiString& v) {
                     CheckInactive();
                     // Setting the same name again keeps the existing connection.
                     if (v != FDatabaseName) CloseDatabase();
                     FDatabaseName = v;
                   }),
      Exclusive(this, "Exclusive", FExclusive, false,
                [this](const bool& v) {
                  CheckInactive();
                  FExclusive = v;
                }),
      TableName(this, "TableName", FTableName, "", [this](const AnsiString& v) {
        CheckInactive();
        FTableName = v;
      }) {}

void TTable::OpenCursor(hDBIDb* database, hDBICur* cursor) {
  Check(DbiInit(nullptr));
  // The database is opened only when no connection is left from an earlier open.
  if (!*database) Check(DbiOpenDatabase(FDatabaseName.c_str(), database));
  if (IndexFiles.Count() > 0) {
    std::vector<std::string> files;
    for (const AnsiString& f : IndexFiles.ToVector()) files.emplace_back(f.c_str());
    // The index list and the drop setting are handed to the engine before the table opens, keyed
    // by the table name.
    Check(KxSetIndexFiles(*database, FTableName.c_str(), files));
  }
  if (DropMissingIndexes) Check(KxSetDropMissingIndexes(*database, FTableName.c_str(), true));
  // The table is always opened read-write; Exclusive chooses only the share mode.
  Check(DbiOpenTable(*database, FTableName.c_str(), nullptr, nullptr, nullptr, 0, dbiREADWRITE,
                     FExclusive ? dbiOPENEXCL : dbiOPENSHARED, xltFIELD, 0, nullptr, cursor));
}

}  // namespace kx
