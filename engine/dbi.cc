// The Dbi* free functions: forward to the installed Engine and keep what
// belongs to the API itself (last-error record, callback registrations).
#include "engine/dbi.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "engine/kx_ext.h"

namespace kx {
namespace {

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
std::unique_ptr<Engine>& Installed() {
  static std::unique_ptr<Engine> engine;
  return engine;
}

// Each thread has its own last error, so an error recorded on one thread never shows in
// DbiGetErrorInfo on another.
thread_local DBIErrInfo g_last_error{};
// The same contexts uncut: the record's fields hold DBIMAXMSGLEN characters.
thread_local std::vector<std::string> g_last_error_contexts;

// One callback registration. A null `buf` or a zero `buf_len` means nothing is copied before the
// call.
struct Registration {
  std::uintptr_t client_data = 0;
  std::uint16_t buf_len = 0;
  void* buf = nullptr;
  pfDBICallBack fn = nullptr;
};

// Types map to 64 slots by remainder: 0, 8 and 23 land apart, but types 64 apart would share a
// slot.
Registration& Slot(CBType type) {
  static Registration slots[64];
  return slots[static_cast<unsigned>(type) % 64];
}

DBIResult NoEngine() { return SetLastError(DBIERR_NOTINITIALIZED); }

}  // namespace

// The swap hands the previous engine back to the caller. Passing null uninstalls, and later calls
// then get DBIERR_NOTINITIALIZED.
std::unique_ptr<Engine> InstallEngine(std::unique_ptr<Engine> engine) {
  std::swap(Installed(), engine);
  return engine;
}

Engine* CurrentEngine() { return Installed().get(); }

// The record is zeroed first so that no field of an earlier error survives. CopyName cuts each
// context to 127 characters, while g_last_error_contexts keeps them whole. The code is returned so
// callers can write `return SetLastError(...)`.
DBIResult SetLastError(DBIResult code, const char* c1, const char* c2, const char* c3,
                       const char* c4) {
  g_last_error_contexts.clear();
  for (const char* c : {c1, c2, c3, c4}) g_last_error_contexts.emplace_back(c ? c : "");
  g_last_error = DBIErrInfo{};
  g_last_error.iError = code;
  CopyName(g_last_error.szErrCode, ResultText(code));
  CopyName(g_last_error.szContext1, c1);
  CopyName(g_last_error.szContext2, c2);
  CopyName(g_last_error.szContext3, c3);
  CopyName(g_last_error.szContext4, c4);
  return code;
}

void ClearLastError() {
  g_last_error = DBIErrInfo{};
  g_last_error_contexts.clear();
}

// The callback gets the registered buffer, not `info`: it is zeroed, then filled with min(size,
// buf_len) bytes. For example, a 1229-byte RESTCbDesc into a 130-byte buffer copies 130 bytes.
CBRType NotifyCallback(CBType type, const void* info, std::size_t size) {
  Registration& r = Slot(type);
  if (!r.fn) return cbrUSEDEF;
  if (r.buf && r.buf_len) {
    std::memset(r.buf, 0, r.buf_len);
    std::memcpy(r.buf, info, std::min<std::size_t>(size, r.buf_len));
  }
  return r.fn(type, r.client_data, r.buf);
}

// This macro ends in `return`, so it must be a function's last statement. It declares `e`, so it
// can be used once per scope.
#define KX_FORWARD(call)               \
  Engine* e = CurrentEngine();         \
  if (!e) return NoEngine();           \
  return e->call

DBIResult DbiInit(void*) { KX_FORWARD(Init()); }
DBIResult DbiExit() { KX_FORWARD(Exit()); }

DBIResult DbiOpenDatabase(const char* dir, hDBIDb* db) {
  if (!db) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(OpenDatabase(dir, db));
}

// The handle is nulled only on success, so after a failed close the caller still holds it.
DBIResult DbiCloseDatabase(hDBIDb* db) {
  if (!db || !*db) return SetLastError(DBIERR_INVALIDHNDL);
  Engine* e = CurrentEngine();
  if (!e) return NoEngine();
  DBIResult r = e->CloseDatabase(*db);
  if (r == 0) *db = nullptr;
  return r;
}

DBIResult DbiOpenTable(hDBIDb db, const char* name, const char* driver, const char* index_name,
                       const char* tag_name, std::uint16_t index_id, DBIOpenMode open_mode,
                       DBIShareMode share_mode, XLTMode xlt, BOOL16 unidirectional,
                       void* opt_params, hDBICur* cursor) {
  // The output is nulled before forwarding, so a failure leaves null there unless the engine
  // writes it.
  if (!cursor || !name) return SetLastError(DBIERR_INVALIDPARAM);
  *cursor = nullptr;
  KX_FORWARD(OpenTable(db, name, driver, index_name, tag_name, index_id, open_mode, share_mode,
                       xlt, unidirectional, opt_params, cursor));
}

DBIResult DbiCloseCursor(hDBICur* cursor) {
  if (!cursor || !*cursor) return SetLastError(DBIERR_INVALIDHNDL);
  Engine* e = CurrentEngine();
  if (!e) return NoEngine();
  DBIResult r = e->CloseCursor(*cursor);
  if (r == 0) *cursor = nullptr;
  return r;
}

DBIResult DbiGetCursorProps(hDBICur cursor, CURProps* props) {
  if (!props) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(GetCursorProps(cursor, props));
}

DBIResult DbiGetRecordCount(hDBICur cursor, std::uint32_t* count) {
  if (!count) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(GetRecordCount(cursor, count));
}

DBIResult DbiDoRestructure(hDBIDb db, std::uint16_t count, CRTblDesc* desc, const char* save_as,
                           const char* keyviol, const char* problems, BOOL16 analyze_only) {
  // Only a single table description is accepted.
  if (!desc || count != 1) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(DoRestructure(db, count, desc, save_as, keyviol, problems, analyze_only));
}

DBIResult DbiPackTable(hDBIDb db, hDBICur cursor, const char* name, const char* driver,
                       BOOL16 regen) {
  // A cursor or a table name is enough. With neither, the call is refused.
  if (!cursor && !name) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(PackTable(db, cursor, name, driver, regen));
}

DBIResult DbiRegenIndexes(hDBICur cursor) { KX_FORWARD(RegenIndexes(cursor)); }

DBIResult DbiOpenLdList(hDBICur* cursor) {
  if (!cursor) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(OpenLdList(cursor));
}

DBIResult DbiGetNextRecord(hDBICur cursor, DBILockType lock, void* rec, void* props) {
  KX_FORWARD(GetNextRecord(cursor, lock, rec, props));
}

// The base versions of the extension calls record DBIERR_NOTSUPPORTED and put the function's name
// in the first context.
DBIResult Engine::DescribeTable(hDBICur, KxTableInfo*, bool) {
  return SetLastError(DBIERR_NOTSUPPORTED, "KxDescribeTable");
}

DBIResult KxDescribeTable(hDBICur cursor, KxTableInfo* info, bool count_deleted) {
  if (!info) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(DescribeTable(cursor, info, count_deleted));
}

DBIResult Engine::SetIndexFiles(hDBIDb, const char*, const std::vector<std::string>&) {
  return SetLastError(DBIERR_NOTSUPPORTED, "KxSetIndexFiles");
}

DBIResult KxSetIndexFiles(hDBIDb db, const char* table, const std::vector<std::string>& files) {
  if (!table) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(SetIndexFiles(db, table, files));
}

DBIResult Engine::CheckTable(hDBIDb, const char*, KxCheckReport*) {
  return SetLastError(DBIERR_NOTSUPPORTED, "KxCheckTable");
}

DBIResult KxCheckTable(hDBIDb db, const char* table, KxCheckReport* report) {
  if (!table || !report) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(CheckTable(db, table, report));
}

DBIResult Engine::SetDropMissingIndexes(hDBIDb, const char*, bool) {
  return SetLastError(DBIERR_NOTSUPPORTED, "KxSetDropMissingIndexes");
}

// The resize always yields exactly four entries, so after ClearLastError there are four empty
// strings. A null argument records no error.
DBIResult KxGetErrorContexts(std::vector<std::string>* contexts) {
  if (!contexts) return DBIERR_INVALIDPARAM;
  *contexts = g_last_error_contexts;
  contexts->resize(4);
  return DBIERR_NONE;
}

DBIResult KxSetDropMissingIndexes(hDBIDb db, const char* table, bool drop) {
  if (!table) return SetLastError(DBIERR_INVALIDPARAM);
  KX_FORWARD(SetDropMissingIndexes(db, table, drop));
}

// The BOOL16 argument is ignored. After ClearLastError the copy has iError 0.
DBIResult DbiGetErrorInfo(BOOL16, DBIErrInfo* info) {
  if (!info) return DBIERR_INVALIDPARAM;
  *info = g_last_error;
  return DBIERR_NONE;
}

// This writes up to 127 characters plus a terminator, so `text` must hold a DBIMSG.
DBIResult DbiGetErrorString(DBIResult code, char* text) {
  if (!text) return DBIERR_INVALIDPARAM;
  const char* s = ResultText(code);
  std::size_t n = std::min<std::size_t>(std::strlen(s), DBIMAXMSGLEN);
  std::memcpy(text, s, n);
  text[n] = '\0';
  return DBIERR_NONE;
}

// A null callback clears the slot. The cursor handle is ignored, so a registration holds per type
// for every cursor.
DBIResult DbiRegisterCallBack(hDBICur, CBType type, std::uintptr_t client_data,
                              std::uint16_t buf_len, void* buf, pfDBICallBack fn) {
  Registration& r = Slot(type);
  r = fn ? Registration{client_data, buf_len, buf, fn} : Registration{};
  return DBIERR_NONE;
}

// Null output pointers are skipped. A type that was never registered reads back as zeros.
DBIResult DbiGetCallBack(hDBICur, CBType type, std::uintptr_t* client_data,
                         std::uint16_t* buf_len, void** buf, pfDBICallBack* fn) {
  const Registration& r = Slot(type);
  if (client_data) *client_data = r.client_data;
  if (buf_len) *buf_len = r.buf_len;
  if (buf) *buf = r.buf;
  if (fn) *fn = r.fn;
  return DBIERR_NONE;
}

}  // namespace kx
