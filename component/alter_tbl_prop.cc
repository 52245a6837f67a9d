// TkxSorvelU::AlterTblProp: check a table property change, then apply it.
#include <initializer_list>
#include <string>

#include "component/kx_sorvel.h"
#include "engine/result_codes.h"
#include "platform/application.h"
#include "platform/windows_api.h"
#include "progress/tkx_progress.h"

namespace kx {
namespace {

// The same lists both validate AlterTblProp's values and word AcceptedPropValues' text, so the
// accepted values and the messages cannot drift apart.
constexpr std::initializer_list<int> kLevels = {3, 4, 5, 7, 25};
constexpr std::initializer_list<int> kBlockSizes = {1024, 2048, 4096, 8192, 16384};

// A linear scan of the list; an empty list accepts nothing.
bool OneOf(int n, std::initializer_list<int> accepted) {
  for (int a : accepted) {
    if (n == a) return true;
  }
  return false;
}

// Puts ", " between values and " or " before the last: for {3, 4, 5, 7, 25} the counter reaches 5
// only at 25, so the text is "3, 4, 5, 7 or 25". A single value gives "3", and an empty list gives
// "".
std::string Listed(std::initializer_list<int> values) {
  std::string text;
  std::size_t k = 0;
  for (int v : values) {
    if (k++ > 0) text += k == values.size() ? " or " : ", ";
    text += std::to_string(v);
  }
  return text;
}

}  // namespace

std::string AcceptedPropValues(const char* PropName) {
  const AnsiString name = PropName ? PropName : "";
  if (SameText(name, "LEVEL")) return Listed(kLevels);
  if (SameText(name, "BLOCK SIZE")) return Listed(kBlockSizes);
  return "";
}

// Both flags are cleared first, so any early return leaves them false. A non-table data set
// returns 0 before the null check.
DBIResult TkxSorvelU::AlterTblProp(const char* Value, const char* PropName) {
  FValueValid = false;
  FPropKnown = false;
  if (!IsTable(FDataSet)) return 0;
  if (!Value || !PropName) return DBIERR_INVALIDPARAM;

  const AnsiString value = Value;
  const AnsiString name = PropName;
  if (SameText(name, "LEVEL")) {
    FPropKnown = true;
    FValueValid = OneOf(StrToInt(value), kLevels);
  } else if (SameText(name, "BLOCK SIZE")) {
    FPropKnown = true;
    FValueValid = OneOf(StrToInt(value), kBlockSizes);
  } else if (SameText(name, "LANGDRIVER")) {
    FPropKnown = true;
    FValueValid = true;
  }
  // A refused request returns 0 without calling the engine, and only the flags tell it apart from
  // success.
  if (!FValueValid || !FPropKnown) return 0;

  // The `prepare` step pumps messages and waits 300 ms, and the closing delay is 100 ms. `false`
  // restructures without packing. The lambdas capture `value` and `name` by reference, which holds
  // only because RunInWindow returns before they go out of scope.
  return RunInWindow(
      [](TkxProgress&) {
        Application->ProcessMessages();
        Sleep(300);
      },
      [&](TkxProgress& w) { return w.RunRestructure(value, name, false); }, 100);
}

}  // namespace kx
