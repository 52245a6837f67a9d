// Reading a restructure request: see restructure_request.h.
#include "storage/core/restructure_request.h"

#include "storage/base/ascii.h"
#include "storage/base/codes.h"
#include "storage/core/lang/lang_driver.h"

namespace kx::storage {

Status ParseTableProperty(const std::string& name, TableProperty* out) {
  // The whole lowered text is compared, so "Block Size" matches but " level" with a blank does
  // not.
  const std::string lower = AsciiLower(name);
  if (lower.empty()) *out = TableProperty::kNone;
  else if (lower == "level") *out = TableProperty::kLevel;
  else if (lower == "block size") *out = TableProperty::kBlockSize;
  else if (lower == "langdriver") *out = TableProperty::kLangDriver;
  else {
    // The name as given, not lowered, goes into the message and into the last context.
    return Status::Error(DBIERR_INVALIDOPTPARAM,
                         "unknown table property '" + name +
                             "' (LEVEL, BLOCK SIZE and LANGDRIVER can be changed)",
                         std::string(), name);
  }
  return Status::OK();
}

bool ParseWholeNumber(const std::string& text, long* out) {
  // Only spaces are trimmed, so a tab around the number makes it fail.
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  bool negative = false;
  // At most one sign is taken.
  if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
  // An empty text, a blank-only text or a bare sign is refused here.
  if (b == e) return false;
  long v = 0;
  for (std::size_t i = b; i < e; ++i) {
    // The bound is tested before each multiply. "1000000009" passes, because v is 100000000 before
    // its last digit. "1000000010" fails, because 100000001 > 10^8. So v never overflows a long.
    if (text[i] < '0' || text[i] > '9' || v > 100000000) return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = negative ? -v : v;
  return true;
}

Status BadPropertyValue(const std::string& property, const std::string& value,
                        const std::string& why) {
  // The third argument stays empty, and the last context joins the property and value with one
  // space, for example "LEVEL 6".
  return Status::Error(DBIERR_INVALIDVALUE,
                       "invalid value '" + value + "' for " + property + ": " + why, std::string(),
                       property + " " + value);
}

Status FindRequestedLangDriver(const std::string& value, const LangDriver** out) {
  *out = FindLangDriverByName(value);
  // On a miss *out is left null, and the error names the value as given.
  if (*out != nullptr) return Status::OK();
  return Status::Error(DBIERR_INVALIDLANGDRV,
                       "invalid language driver: '" + value +
                           "' is no language driver of the catalogue",
                       std::string(), value);
}

}  // namespace kx::storage
