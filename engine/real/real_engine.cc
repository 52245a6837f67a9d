// RealEngine: forwards the engine calls to storage/ (see header).
#include "engine/real/real_engine.h"

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/dbi.h"
#include "engine/kx_ext.h"
#include "engine/real/progress_relay.h"
#include "storage/api/table_api.h"
#include "storage/api/table_check.h"
#include "storage/api/table_names.h"
#include "storage/io/cancel.h"
#include "storage/io/env.h"
#include "storage/core/lang/lang_driver.h"
#include "storage/core/lang/transliteration.h"

namespace kx {
namespace {

// The state behind an hDBIDb handle: the folder that OpenDatabase was given, plus settings for
// single tables. The settings are keyed by the path that Resolve returns, so they are found again
// only when a later call resolves its table name to the same path.
struct Database {
  std::string dir;
  // Index files the application attached, by the table's resolved path.
  std::map<std::string, std::vector<std::string>> index_files;
  // Tables whose absent indexes a rewrite may drop (KxSetDropMissingIndexes).
  std::set<std::string> drop_missing_indexes;

  // Builds the open options for one table from this database's settings: the attached index files,
  // if any, and whether absent indexes may be dropped. Every other option keeps its default.
  // Opens, packs, restructures and checks all take their options from here, which is how
  // SetIndexFiles and SetDropMissingIndexes take effect.
  storage::OpenOptions OptionsFor(const std::string& path) const {
    storage::OpenOptions o;
    if (auto it = index_files.find(path); it != index_files.end()) o.index_files = it->second;
    o.drop_missing_indexes = drop_missing_indexes.count(path) != 0;
    return o;
  }
};

// Every cursor handle points at a CursorBase; its kind says which.
struct CursorBase {
  // The handle is opaque, so this tag is the only way to tell a table cursor from a
  // language-driver cursor. AsCursor and GetNextRecord read it before they downcast.
  enum class Kind { kTable, kLangDrivers } kind;
  explicit CursorBase(Kind k) : kind(k) {}
  // The destructor is virtual because CloseCursor deletes through CursorBase*. That is what frees
  // a Cursor's open table, and with it the table's lock.
  virtual ~CursorBase() = default;
};

struct Cursor : CursorBase {
  Cursor() : CursorBase(Kind::kTable) {}
  std::string path;
  // Owning the open table holds its shared or exclusive lock until CloseCursor deletes this
  // cursor.
  std::unique_ptr<storage::OpenTable> table;
};

struct LangDriverCursor : CursorBase {
  LangDriverCursor() : CursorBase(Kind::kLangDrivers) {}
  // The position in ListedLangDrivers of the record that GetNextRecord returns next. After three
  // successful calls it is 3.
  std::size_t next = 0;
};

// Records the storage status as the last error: its code, its message and its first three
// contexts. Any further contexts are not passed on.
DBIResult Fail(const storage::Status& s) {
  return SetLastError(s.code(), s.message().c_str(), s.context(0).c_str(),
                      s.context(1).c_str(), s.context(2).c_str());
}

// A rewrite's result. One that a cancel stopped (storage/io/cancel.h) says
// so first in a message alone, which the progress window shows.
DBIResult Ended(ProgressRelay* relay, const std::string& path, const storage::Status& s) {
  if (s.ok()) return 0;
  // A failure is treated as the cancel's when the cancel flag is set. In that case the window gets
  // a message naming the table file before the error is recorded.
  if (storage::CancelRequested())
    relay->Message("Cancelled: " + storage::BaseName(path) + " is left as it was");
  return Fail(s);
}

class RealEngine : public Engine {
 public:
  DBIResult Init() override { return 0; }
  DBIResult Exit() override { return 0; }

  DBIResult OpenDatabase(const char* dir, hDBIDb* db) override {
    // A null or empty folder means the current folder. A folder that cannot be listed is refused
    // with DBIERR_INVALIDDIR, with the folder as its context.
    std::string d = dir && *dir ? dir : ".";
    if (!storage::IsListableDirectory(nullptr, d)) return SetLastError(DBIERR_INVALIDDIR, d.c_str());
    auto* database = new Database;
    database->dir = d;
    *db = reinterpret_cast<hDBIDb>(database);
    return 0;
  }

  DBIResult CloseDatabase(hDBIDb db) override {
    delete reinterpret_cast<Database*>(db);
    return 0;
  }

  // Only the name, driver, open mode and share mode are used. Only dbiOPENEXCL opens the table
  // exclusively; every other share mode opens it shared.
  DBIResult OpenTable(hDBIDb db, const char* name, const char* driver, const char*, const char*,
                      std::uint16_t, DBIOpenMode open_mode, DBIShareMode share, XLTMode, BOOL16, void*,
                      hDBICur* cursor) override {
    std::string path;
    if (DBIResult r = Resolve(db, name, driver, &path)) return r;
    auto c = std::make_unique<Cursor>();
    c->path = path;
    auto mode = share == dbiOPENEXCL ? storage::ShareMode::kExclusive : storage::ShareMode::kShared;
    storage::OpenOptions options = AsDatabase(db)->OptionsFor(path);
    // A table opened to be looked at is described even without its memo
    // file (KxDescribeTable names the missing file); reading a memo fails.
    options.allow_missing_memo = open_mode == dbiREADONLY && mode == storage::ShareMode::kShared;
    storage::Status s = storage::Open(nullptr, path, mode, options, &c->table);
    if (!s.ok()) return Fail(s);
    *cursor = reinterpret_cast<hDBICur>(static_cast<CursorBase*>(c.release()));
    return 0;
  }

  DBIResult CloseCursor(hDBICur cursor) override {
    delete reinterpret_cast<CursorBase*>(cursor);
    return 0;
  }

  DBIResult GetCursorProps(hDBICur cursor, CURProps* props) override {
    auto* c = AsCursor(cursor);
    if (!c) return SetLastError(DBIERR_INVALIDHNDL);
    const storage::TableInfo& info = c->table->Info();
    *props = CURProps{};
    // When the path holds no '/', find_last_of returns npos, npos + 1 wraps to 0, and the whole
    // path is used.
    std::string file = info.path.substr(info.path.find_last_of('/') + 1);
    CopyName(props->szName, file.c_str());
    props->iFNameSize = DBIMAXTBLNAMELEN + 1;
    CopyName(props->szTableType, info.driver_type.c_str());
    props->iFields = static_cast<std::uint16_t>(info.fields.size());
    props->iRecSize = info.record_length;
    props->iRecBufSize = info.record_length;
    // This counts index files, not tags, so one .mdx with five tags gives 1.
    props->iIndexes = static_cast<std::uint16_t>(info.index_files.size());
    props->bIndexed = info.index_files.empty() ? 0 : 1;
    props->bSoftDeletes = 1;
    props->iTblLevel = static_cast<std::uint16_t>(info.level);
    // Converts the block size to kilobytes, rounding up: 512 gives 1, 1024 gives 1, 1025 gives 2,
    // and 0 gives 0.
    props->iBlockSize = static_cast<std::uint16_t>((info.block_size + 1023) / 1024);
    CopyName(props->szLangDriver, info.lang_driver.c_str());
    return 0;
  }

  DBIResult GetRecordCount(hDBICur cursor, std::uint32_t* count) override {
    auto* c = AsCursor(cursor);
    if (!c) return SetLastError(DBIERR_INVALIDHNDL);
    *count = c->table->Info().record_count;
    return 0;
  }

  DBIResult DoRestructure(hDBIDb db, std::uint16_t, CRTblDesc* desc, const char*, const char*,
                          const char*, BOOL16 analyze_only) override {
    // Of a restructure request, only packing and one optional property are supported. An
    // analysis-only request is refused before the table name is resolved.
    if (analyze_only) return SetLastError(DBIERR_NOTSUPPORTED, "analyze only");
    std::string path;
    if (DBIResult r = Resolve(db, desc->szTblName, desc->szTblType, &path)) return r;
    storage::RestructureRequest request;
    request.pack = desc->bPack != 0;
    if (desc->iOptParams) {
      if (!desc->pfldOptParams || !desc->pOptData)
        return SetLastError(DBIERR_INVALIDOPTPARAM, path.c_str());
      // Only the first optional parameter is read. Its value starts at pOptData plus that field's
      // offset.
      const FLDDesc& opt = desc->pfldOptParams[0];
      request.property = FieldText(opt.szName);
      request.value = desc->pOptData + opt.iOffset;
    }
    // A request that asks for nothing succeeds without touching the table.
    if (request.property.empty() && !request.pack) return 0;  // nothing asked
    ProgressRelay relay;
    storage::RestructureStats stats;
    storage::Status s = storage::Restructure(nullptr, path, AsDatabase(db)->OptionsFor(path),
                                             request, &relay, &stats);
    return Ended(&relay, path, s);
  }

  DBIResult PackTable(hDBIDb db, hDBICur cursor, const char* name, const char* driver,
                      BOOL16) override {
    // With a cursor, the pack goes through the cursor's open table, which already holds the lock.
    // A language-driver cursor gets DBIERR_INVALIDHNDL. Without a cursor, the table is resolved by
    // name and packed by path.
    if (cursor) {  // the cursor holds the table's lock: pack through it
      auto* c = AsCursor(cursor);
      if (!c) return SetLastError(DBIERR_INVALIDHNDL);
      ProgressRelay relay;
      storage::PackStats stats;
      storage::Status s = c->table->Pack(&relay, &stats);
      return Ended(&relay, c->path, s);
    }
    std::string path;
    if (DBIResult r = Resolve(db, name, driver, &path)) return r;
    return Pack(path, AsDatabase(db)->OptionsFor(path));
  }

  DBIResult RegenIndexes(hDBICur cursor) override {
    auto* c = AsCursor(cursor);
    if (!c) return SetLastError(DBIERR_INVALIDHNDL);
    ProgressRelay relay;
    storage::RegenStats stats;
    // Regeneration always goes through a table cursor, so it works under the lock that the cursor
    // holds.
    storage::Status s = c->table->RegenIndexes(&relay, &stats);
    return Ended(&relay, c->path, s);
  }

  DBIResult OpenLdList(hDBICur* cursor) override {
    *cursor = reinterpret_cast<hDBICur>(static_cast<CursorBase*>(new LangDriverCursor));
    return 0;
  }

  DBIResult GetNextRecord(hDBICur cursor, DBILockType, void* rec, void*) override {
    auto* base = reinterpret_cast<CursorBase*>(cursor);
    // Only language-driver cursors are served; a table cursor or a null rec gives
    // DBIERR_INVALIDHNDL.
    if (!base || base->kind != CursorBase::Kind::kLangDrivers || !rec)
      return SetLastError(DBIERR_INVALIDHNDL);
    auto* c = static_cast<LangDriverCursor*>(base);
    auto drivers = storage::ListedLangDrivers();
    // next is not advanced past the end, so every call after the last driver keeps returning
    // DBIERR_EOF.
    if (c->next >= drivers.size()) return SetLastError(DBIERR_EOF);
    const storage::LangDriver& d = *drivers[c->next++];
    LDDesc out{};
    CopyName(out.szName, std::string(d.name).c_str());
    CopyName(out.szDesc, std::string(d.description).c_str());
    out.iCodePage = d.code_page;
    // A whole LDDesc is copied, so rec must have room for sizeof(LDDesc) bytes.
    std::memcpy(rec, &out, sizeof out);
    return 0;
  }

  DBIResult SetIndexFiles(hDBIDb db, const char* table,
                          const std::vector<std::string>& files) override {
    std::string path;
    if (DBIResult r = Resolve(db, table, nullptr, &path)) return r;
    // An empty list erases the entry; a non-empty list replaces any earlier one.
    if (files.empty())
      AsDatabase(db)->index_files.erase(path);
    else
      AsDatabase(db)->index_files[path] = files;
    return 0;
  }

  DBIResult CheckTable(hDBIDb db, const char* table, KxCheckReport* out) override {
    std::string path;
    if (DBIResult r = Resolve(db, table, nullptr, &path)) return r;
    storage::CheckReport report;
    storage::Status s = storage::CheckTable(nullptr, path, AsDatabase(db)->OptionsFor(path), &report);
    // A failed status means the table could not be checked. Problems that were found still return
    // 0 and are carried in the report.
    if (!s.ok()) return Fail(s);
    *out = KxCheckReport{};
    for (const auto& p : report.problems) out->problems.push_back({p.code, p.file, p.place, p.what});
    out->records = report.records;
    out->memos = report.memos;
    out->index_tags = report.index_tags;
    out->index_keys = report.index_keys;
    out->problems_left_out = report.problems_left_out;
    return 0;
  }

  DBIResult SetDropMissingIndexes(hDBIDb db, const char* table, bool drop) override {
    std::string path;
    if (DBIResult r = Resolve(db, table, nullptr, &path)) return r;
    if (drop)
      AsDatabase(db)->drop_missing_indexes.insert(path);
    else
      AsDatabase(db)->drop_missing_indexes.erase(path);
    return 0;
  }

  DBIResult DescribeTable(hDBICur cursor, KxTableInfo* out, bool count_deleted) override {
    auto* c = AsCursor(cursor);
    if (!c) return SetLastError(DBIERR_INVALIDHNDL);
    std::uint32_t deleted = 0;  // the one call that needs a pass over the records
    // The deleted records are counted before out is written, so a failed count leaves out
    // untouched.
    storage::Status s = count_deleted ? c->table->CountDeleted(&deleted) : storage::Status::OK();
    if (!s.ok()) return Fail(s);
    *out = c->table->Info();
    const storage::LangDriver* driver = storage::FindLangDriverByName(out->lang_driver);
    // Field names are decoded with the code page of the table's language driver. A name that
    // matches no driver falls back to the default dBASE driver.
    if (driver == nullptr) driver = &storage::DefaultDbaseLangDriver();  // none recorded
    for (auto& f : out->fields) f.name_utf8 = storage::DecodeToUtf8(f.name, driver->code_page);
    return 0;
  }

 private:
  // Does no check of its own. Every caller passes the handle through Resolve first, and Resolve
  // refuses a null one.
  static Database* AsDatabase(hDBIDb db) { return reinterpret_cast<Database*>(db); }

  static Cursor* AsCursor(hDBICur cursor) {
    auto* base = reinterpret_cast<CursorBase*>(cursor);
    // Returns null for a null handle or a language-driver cursor, so callers that work on tables
    // answer DBIERR_INVALIDHNDL.
    if (!base || base->kind != CursorBase::Kind::kTable) return nullptr;
    return static_cast<Cursor*>(base);
  }

  // Finds the table's data file (storage/api/table_names.h has the rule).
  DBIResult Resolve(hDBIDb db, const char* name, const char* driver, std::string* path) {
    // A null database or an empty table name is refused before storage is asked. A null driver is
    // passed on as an empty string.
    if (!db) return SetLastError(DBIERR_INVALIDHNDL, "database");
    if (!name || !*name) return SetLastError(DBIERR_INVALIDPARAM, "table name");
    storage::Status s = storage::ResolveTableName(nullptr, AsDatabase(db)->dir, name,
                                                  driver ? driver : "", path);
    return s.ok() ? 0 : Fail(s);
  }

  DBIResult Pack(const std::string& path, const storage::OpenOptions& options) {
    ProgressRelay relay;
    storage::PackStats stats;
    // Packs by path, so storage opens and locks the table itself, with this database's options.
    storage::Status s = storage::Pack(nullptr, path, options, &relay, &stats);
    return Ended(&relay, path, s);
  }
};

}  // namespace

std::unique_ptr<Engine> MakeRealEngine() { return std::make_unique<RealEngine>(); }

// Returns storage's own flag, so setting it is what CancelRequested sees, both during a rewrite
// and in Ended.
std::atomic<bool>* RealEngineCancelFlag() { return &storage::CancelFlag(); }

void UseRealEngine() {
  // An engine that is already installed is kept, and a second call does nothing.
  if (!CurrentEngine()) InstallEngine(MakeRealEngine());
}

}  // namespace kx
