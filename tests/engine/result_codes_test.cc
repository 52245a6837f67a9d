// Storage repeats the engine's result codes that it returns (it may not
// include engine/): every code its header declares must be in the engine's
// code table under the same name with the same number, so that no failure
// reaches a user as "unknown error".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/dbi_types.h"
#include "engine/result_codes.h"

namespace kx {
namespace {

std::string StorageCodesHeader() {
  for (const char* rel : {"/storage/base/codes.h", "/storage/api/codes.h"}) {
    std::ifstream in(std::string(KX_SOURCE_DIR) + rel);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return {};
}

TEST(ResultCodes, EveryStorageCodeIsInTheEngineTableWithItsNumber) {
  const std::string header = StorageCodesHeader();
  ASSERT_FALSE(header.empty()) << "storage's codes header not found";
  const std::regex decl(R"(constexpr\s+std::uint16_t\s+(DBIERR_\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;)");
  int seen = 0;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), decl);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const auto code = static_cast<std::uint16_t>(std::stoul((*it)[2], nullptr, 0));
    const char* engine_name = ResultName(code);
    EXPECT_NE(engine_name, nullptr) << name << " (0x" << std::hex << code << ") is not in the engine's table";
    if (engine_name != nullptr) {
      EXPECT_EQ(name, engine_name) << "0x" << std::hex << code;
    }
    ++seen;
  }
  EXPECT_GT(seen, 0) << "no code declarations recognised";
}

// DbiGetErrorString hands out at most DBIMAXMSGLEN characters: a longer
// text would reach the user cut.
TEST(ResultCodes, EveryTextFitsTheEngineMessage) {
  std::size_t count = 0;
  const ResultCodeInfo* codes = AllResultCodes(&count);
  for (std::size_t i = 0; i < count; ++i)
    EXPECT_LE(std::strlen(codes[i].text), static_cast<std::size_t>(DBIMAXMSGLEN)) << codes[i].name;
}

}  // namespace
}  // namespace kx
