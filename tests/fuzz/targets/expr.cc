// The key-expression language: the input is an expression's text and,
// after kPartSeparator, the bytes of a record it is evaluated on. It is
// compiled as a key and as a FOR filter against a fixed field layout; what
// compiles must evaluate to a value of its declared type and length.
#include <cstring>
#include <memory>

#include "storage/dbase/expr/key_expr.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kx::storage::ExprField;
using kx::storage::KeyExpr;

const std::vector<ExprField>& Fields() {
  static const std::vector<ExprField> fields = {
      {"NAME", 'C', 1, 20, 0},    {"CITY", 'C', 21, 12, 0},  {"BALANCE", 'N', 33, 12, 2},
      {"RATE", 'F', 45, 10, 4},   {"JOINED", 'D', 55, 8, 0}, {"ACTIVE", 'L', 63, 1, 0},
      {"NOTES", 'M', 64, 10, 0},  {"COUNT", 'I', 74, 4, 0},  {"SCORE", 'O', 78, 8, 0},
      {"STAMP", '@', 86, 8, 0},
  };
  return fields;
}
constexpr std::size_t kRecordLength = 94;

void Evaluate(const KeyExpr& expr, const unsigned char* record) {
  kx::storage::KeyValue value;
  for (std::uint32_t recno : {1u, 7u}) {
    if (!expr.Evaluate(record, recno, &value).ok()) kx::fuzz::Fail("evaluation refused a record");
    if (value.type != expr.type()) kx::fuzz::Fail("value of another type than compiled");
    if (value.type == 'C' && value.bytes.size() != static_cast<std::size_t>(expr.length()))
      kx::fuzz::Fail("character key of another length than compiled");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kx::fuzz::SplitParts(data, size, 2);
  const std::string text(parts[0]);
  unsigned char record[kRecordLength];
  std::memset(record, ' ', sizeof record);
  if (parts.size() > 1) std::memcpy(record, parts[1].data(), std::min(parts[1].size(), sizeof record));
  std::unique_ptr<KeyExpr> expr;
  if (KeyExpr::Compile(text, Fields(), nullptr, &expr).ok()) Evaluate(*expr, record);
  if (KeyExpr::CompileFilter(text, Fields(), nullptr, &expr).ok()) Evaluate(*expr, record);
  return 0;
}
