// EDBEngineError and Check.
#include "platform/data/db_errors.h"

#include "engine/dbi.h"

namespace kx {

EDBEngineError::EDBEngineError(DBIResult code) : EDBEngineError(FromEngine(code)) {}

EDBEngineError::EDBEngineError(DBIResult code, std::string message, std::string engine_message,
                               std::vector<std::string> contexts)
    : EDatabaseError(std::move(message)), code_(code), engine_message_(std::move(engine_message)),
      contexts_(std::move(contexts)) {}

EDBEngineError EDBEngineError::FromEngine(DBIResult code) {
  DBIErrInfo info{};
  // Only the first entry of the engine's error record is read, and it is used only when its iError
  // matches the code being raised.
  DbiGetErrorInfo(1, &info);
  std::string engine_message;
  std::vector<std::string> contexts;
  if (info.iError == code) {
    engine_message = info.szErrCode;
    for (const char* context : {info.szContext1, info.szContext2, info.szContext3, info.szContext4}) {
      // Empty context slots are skipped, so Contexts keeps only filled ones, in slot order.
      if (context[0]) contexts.emplace_back(context);
    }
  } else {
    DBIMSG text{};
    DbiGetErrorString(code, text);
    // The engine's generic text for the code is used when the record describes some other error.
    engine_message = text;
  }
  std::string message = engine_message;
  // The full message is the engine message followed by one line per context, for example
  // "msg\nctx1\nctx2".
  for (const std::string& c : contexts) message += "\n" + c;
  return EDBEngineError(code, std::move(message), std::move(engine_message), std::move(contexts));
}

void Check(DBIResult status) {
  // Only zero counts as success.
  if (status != 0) throw EDBEngineError(status);
}

}  // namespace kx
