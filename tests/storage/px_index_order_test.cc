// The order a rebuilt secondary index gives alpha keys, by the table's
// language driver and the index's options: words with letters beyond ASCII
// sort where their alphabet puts them (Danish and Norwegian æ ø å after z,
// Swedish and Finnish å ä ö after z, Spanish ñ after n, German umlauts with
// their base letters), byte order for the binary drivers; a case-insensitive
// index stores and sorts upper-cased values; a descending field reverses.
// The table is the sample joins/case.db (one alpha field, a secondary index
// on it) refilled with the words and given the driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/base/codes.h"
#include "storage/io/env.h"
#include "storage/io/file_names.h"
#include "storage/paradox/px_data_reader.h"
#include "storage/paradox/px_data_writer.h"
#include "storage/paradox/px_index_rebuild.h"
#include "support/px_index_walk.h"
#include "support/table_fixture.h"

namespace kx::storage {
namespace {

struct OrderCase {
  const char* driver;
  std::uint16_t code_page;
  std::uint8_t sort_byte;
  std::vector<std::string> words;     // in the driver's code page, stored order
  std::vector<std::string> expected;  // the X file's order
  std::uint8_t options = 0;           // X header byte 0x55
  bool descending = false;            // bit 15 of the field number
};

std::vector<std::string> RebuiltOrder(const OrderCase& c, Status* status = nullptr) {
  testing::ScratchDir dir;
  const std::string src = testing::SourcePath("tests/data/paradox/joins/");
  for (const char* n : {"case.db", "case.x01", "case.y01"}) testing::CopyFile(src + n, dir.File(n));
  std::string x = testing::ReadBytes(dir.File("case.x01"));
  x[0x55] = static_cast<char>(c.options);
  if (c.descending) {
    const std::size_t numbers = 0x58 + (static_cast<unsigned char>(x[0x66]) | static_cast<unsigned char>(x[0x67]) << 8);
    x[numbers + 1] = static_cast<char>(x[numbers + 1] | 0x80);
  }
  testing::WriteBytes(dir.File("case.x01"), x);

  Env* env = Env::Default();
  Fd fd = kNoFd;
  EXPECT_TRUE(env->Open(dir.File("case.db"), false, &fd).ok());
  PxHeader h;
  std::uint64_t size = 0;
  EXPECT_TRUE(ReadPxHeader(env, fd, &h, &size).ok());
  (void)env->Close(fd);
  h.sort_order_name = c.driver;
  h.code_page = c.code_page;
  h.sort_order = c.sort_byte;
  const std::string data = dir.File("words.db");
  EXPECT_TRUE(env->Create(data, 0644, &fd).ok());
  {
    PxDataWriter w(env, fd, h);
    for (const std::string& word : c.words) {
      std::string rec(h.record_size, '\0');
      rec.replace(0, word.size(), word);
      EXPECT_TRUE(w.Append(reinterpret_cast<const std::uint8_t*>(rec.data())).ok());
    }
    EXPECT_TRUE(w.Finish(0).ok());
    h = w.header();
  }
  EXPECT_TRUE(env->Close(fd).ok());
  EXPECT_TRUE(env->Rename(data, dir.File("case.db")).ok());

  PxIndexRebuildInput in;
  in.env = env;
  in.data_path = dir.File("case.db");
  in.new_data_path = in.data_path;
  in.new_header = &h;
  in.index_paths = {dir.File("case.x01"), dir.File("case.y01")};
  PxIndexRebuildOutput out;
  Status s = RebuildPxIndexes(in, &out);
  if (status != nullptr) *status = s;
  else EXPECT_TRUE(s.ok()) << s.message();
  std::vector<std::string> order;
  for (const StagedMember& m : out.staged) {
    if (AsciiLower(BaseName(m.final_path)) != "case.x01") continue;
    for (const std::string& r : testing::PxChainRecords(m.temp_path)) {
      order.push_back(r.substr(0, r.find('\0')));
    }
  }
  return order;
}

TEST(PxIndexOrder, AlphaKeysSortByTheDriversAlphabetAndTheIndexOptions) {
  const OrderCase cases[] = {
      // cp865: æ 91, ø 9B, å 86.
      {"nordan", 865, 130, {"\x86l", "zebra", "\x9Bl", "\x91re", "abe"}, {"abe", "zebra", "\x91re", "\x9Bl", "\x86l"}},
      // cp1252: æ E6, ø F8, å E5.
      {"ANSINOR4", 1252, 78, {"\xE5l", "\xF8l", "zebra", "\xE6re"}, {"zebra", "\xE6re", "\xF8l", "\xE5l"}},
      // cp437: å 86, ä 84, ö 94.
      {"swedfin", 437, 240, {"\x94l", "\x84t", "zebra", "\x86l"}, {"zebra", "\x86l", "\x84t", "\x94l"}},
      {"ANSISWFN", 1252, 105, {"\xF6l", "\xE4t", "zebra", "\xE5l"}, {"zebra", "\xE5l", "\xE4t", "\xF6l"}},
      // cp437 ñ A4.
      {"SPANISH", 437, 22, {"oso", "\xA4u", "nube"}, {"nube", "\xA4u", "oso"}},
      // German umlauts sort with their base letter; lower case first.
      {"ANSIINTL", 1252, 98, {"Arm", "\xC4pfel", "Apfel", "apfel", "Zebra"},
       {"apfel", "Apfel", "\xC4pfel", "Arm", "Zebra"}},
      // Binary drivers: bytes as stored.
      {"ascii", 437, 0, {"\x86l", "zebra", "Zebra", "\x84t"}, {"Zebra", "zebra", "\x84t", "\x86l"}},
      {"DBWINUS0", 1252, 76, {"b", "\xE9", "B", "a"}, {"B", "a", "b", "\xE9"}},
      // Case-insensitive: stored upper-cased, sorted as such.
      {"ascii", 437, 0, {"abd", "ABC", "Abe", "\x84t"}, {"ABC", "ABD", "ABE", "\x8ET"}, 0x01},
      {"ANSIINTL", 1252, 98, {"\xE9t\xE9", "ete", "Eta"}, {"ETA", "ETE", "\xC9T\xC9"}, 0x01},
      // Descending.
      {"ascii", 437, 0, {"b", "c", "a"}, {"c", "b", "a"}, 0x00, true},
      {"nordan", 865, 130, {"\x86", "z", "a"}, {"\x86", "z", "a"}, 0x10},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " options " + std::to_string(c.options));
    EXPECT_EQ(RebuiltOrder(c), c.expected);
  }
}

// A unique index holds each value once (case folded when it is
// case-insensitive); a table that repeats one cannot have it rebuilt.
TEST(PxIndexOrder, AUniqueIndexOverRepeatedValuesIsAKeyViolation) {
  struct UniqueCase {
    std::vector<std::string> words;
    std::uint8_t options;
    std::uint16_t code;
  };
  const UniqueCase cases[] = {
      {{"b", "a", "c"}, 0x20, 0},
      {{"b", "a", "b"}, 0x20, DBIERR_KEYVIOL},
      {{"abc", "ABC"}, 0x20, 0},
      {{"abc", "ABC"}, 0x21, DBIERR_KEYVIOL},
  };
  for (const UniqueCase& u : cases) {
    SCOPED_TRACE(u.words.back() + " options " + std::to_string(u.options));
    Status s;
    RebuiltOrder({"ascii", 437, 0, u.words, {}, u.options}, &s);
    EXPECT_EQ(s.code(), u.code) << s.message();
  }
}

}  // namespace
}  // namespace kx::storage
