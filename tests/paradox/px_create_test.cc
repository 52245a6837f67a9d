// Tables made by the builder, at every level and block size the level
// takes, keyed or not, with blobs short and long: pxlib reads every record
// as written, and still does after a pack, a level change and a block-size
// change; descriptions the format cannot hold are refused.
#include <gtest/gtest.h>

#include <cstdio>

#include "storage/base/codes.h"
#include "storage/paradox/px_creator.h"
#include "storage/paradox/px_format.h"
#include "storage/paradox/px_rewriter.h"
#include "storage/paradox/px_table.h"
#include "storage/paradox/px_values.h"
#include "tests/paradox/support/px_test_util.h"

namespace kx::storage {
namespace {

// One table layout under test: its format level, its block size in KiB, and whether it has a key
// field.
struct Shape {
  int level;
  int kib;
  bool keyed;
};

// Pairs that BlockSizeAllowed refuses are skipped, so every parameter names a table the builder
// can make; each allowed pair yields a keyed and an unkeyed shape.
std::vector<Shape> AllShapes() {
  std::vector<Shape> out;
  for (int level : {3, 4, 5, 7}) {
    for (int kib : {1, 2, 3, 4, 8, 16, 32}) {
      if (!BlockSizeAllowed(level, kib)) continue;
      out.push_back({level, kib, true});
      out.push_back({level, kib, false});
    }
  }
  return out;
}

std::string NoteOf(int i) {
  // Every fifth record gets an empty note; otherwise multiples of 7 get long notes and multiples
  // of 3 short ones, e.g. i=7 gives 2507 bytes, i=3 gives 12, i=4 gives 44 and i=35 gives an empty
  // note.
  if (i % 5 == 0) return {};
  const int length = i % 7 == 0 ? 2500 + i : i % 3 == 0 ? 12 : 40 + i % 900;
  std::string s;
  // The text is repeated until it reaches the length, then cut to it exactly.
  for (int k = 0; s.size() < static_cast<std::size_t>(length); ++k) s += "note " + std::to_string(i) + " ";
  s.resize(length);
  return s;
}

// Makes the table and returns the lines pxdump should print.
std::string Make(const std::string& path, const Shape& shape, int records) {
  PxTableSpec spec;
  spec.level = shape.level;
  spec.block_size = static_cast<std::uint32_t>(shape.kib) * 1024;
  spec.key_fields = shape.keyed ? 1 : 0;
  spec.fill_percent = 70;
  // Levels 5 and up get an 'I' Id written as a 4-byte integer, lower levels an 'N' Id written as a
  // double; pxdump prints both as the plain number i.
  const bool modern = shape.level >= 5;
  // The memo field starts at level 4, matching the refusal of an 'M' field at level 3 below.
  const bool blob = shape.level >= 4;
  spec.fields = {{"Id", modern ? 'I' : 'N', 0}, {"Name", 'A', 20}};
  if (blob) spec.fields.push_back({"Notes", 'M', 10});
  std::unique_ptr<PxTableBuilder> b;
  Status s = PxTableBuilder::Create(nullptr, path, spec, &b);
  EXPECT_TRUE(s.ok()) << s.message();
  if (!s.ok()) return {};
  // This is pxdump's first line: the record and field counts.
  std::string expected = "records " + std::to_string(records) + " fields " +
                         std::to_string(spec.fields.size()) + "\n";
  for (int i = 1; i <= records; ++i) {
    if (modern) PutPxInteger(b->field(0), 4, i);
    else PutPxDouble(b->field(0), i);
    // For example, i=2 gives 15838 % 1000, which is "name 838".
    const std::string name = "name " + std::to_string(i * 7919 % 1000);
    PutPxAlpha(b->field(1), 20, name);
    expected += std::to_string(i) + "|" + name;
    if (blob) {
      const std::string note = NoteOf(i);
      EXPECT_TRUE(b->SetBlob(2, reinterpret_cast<const std::uint8_t*>(note.data()),
                             static_cast<std::uint32_t>(note.size()))
                      .ok());
      // pxdump runs without the blob file, so it shows each blob as the length its record gives;
      // that is why only the size is expected.
      expected += "|blob " + std::to_string(note.size());
    }
    expected += "\n";
    EXPECT_TRUE(b->Append().ok());
  }
  s = b->Finish();
  EXPECT_TRUE(s.ok()) << s.message();
  return expected;
}

// With an empty property the request's third member is true; the test uses that form for a pack.
Status Apply(const std::string& path, const std::string& property, const std::string& value) {
  std::unique_ptr<PxTable> t;
  Status s = PxTable::Open(nullptr, path, ShareMode::kExclusive, &t);
  if (!s.ok()) return s;
  RestructureStats stats;
  return t->Restructure({property, value, property.empty()}, nullptr, &stats);
}

class PxCreated : public ::testing::TestWithParam<Shape> {};

TEST_P(PxCreated, PxlibReadsWhatWeWroteAndWhatWeRewrote) {
  const Shape& shape = GetParam();
  const std::string name = "L" + std::to_string(shape.level) + "_" + std::to_string(shape.kib) +
                           (shape.keyed ? "k" : "u");
  const std::string path = test::PxScratchDir("create_" + name) + "/t.db";
  const std::string expected = Make(path, shape, 400);
  // An empty dump is taken to mean pxdump is absent, and the test is skipped.
  if (test::PxlibDump(path).empty()) GTEST_SKIP() << "pxdump not built";
  ASSERT_EQ(test::PxlibDump(path), expected);
  std::vector<std::string> ours;
  // Our reader's view of the freshly written table; the test compares it with the view after every
  // rewrite.
  ASSERT_TRUE(test::ReadPxContent(path, &ours).ok());

  ASSERT_TRUE(Apply(path, "", "").ok());
  EXPECT_EQ(test::PxlibDump(path), expected) << "after pack";
  // After each accepted level change the table is set back, so every try starts from the shape's
  // own level.
  for (int level : {3, 4, 5, 7}) {
    if (level == shape.level) continue;
    Status s = Apply(path, "LEVEL", std::to_string(level));
    if (!s.ok()) continue;  // a type or block size the level lacks: refused, checked elsewhere
    EXPECT_EQ(test::PxlibDump(path), expected) << "at level " << level;
    ASSERT_TRUE(Apply(path, "LEVEL", std::to_string(shape.level)).ok());
  }
  // Block-size changes are not undone, so each one rewrites the table left by the one before; 3
  // KiB is not in this list.
  for (int kib : {1, 2, 4, 8, 16, 32}) {
    if (kib == shape.kib || !BlockSizeAllowed(shape.level, kib)) continue;
    ASSERT_TRUE(Apply(path, "BLOCK SIZE", std::to_string(kib * 1024)).ok());
    EXPECT_EQ(test::PxlibDump(path), expected) << "with blocks of " << kib << " KiB";
  }
  std::vector<std::string> now;
  ASSERT_TRUE(test::ReadPxContent(path, &now).ok());
  EXPECT_EQ(now, ours);
}

// The parameter names read like Level7Block16KKeyed.
INSTANTIATE_TEST_SUITE_P(Shapes, PxCreated, ::testing::ValuesIn(AllShapes()),
                         [](const auto& info) {
                           return "Level" + std::to_string(info.param.level) + "Block" +
                                  std::to_string(info.param.kib) + "K" +
                                  (info.param.keyed ? "Keyed" : "Unkeyed");
                         });

TEST(PxCreate, RefusesWhatTheFormatCannotHold) {
  struct Case {
    PxTableSpec spec;
    std::uint16_t code;
  };
  auto spec = [](int level, std::uint32_t block, std::vector<PxFieldSpec> fields, int keys = 0) {
    PxTableSpec s;
    s.level = level;
    s.block_size = block;
    s.fields = std::move(fields);
    s.key_fields = keys;
    return s;
  };
  // The expected codes sort the refusals: an unknown level, block sizes the level refuses, types
  // the level lacks, records too large, names that clash or are too long, and a memo field as key.
  const Case cases[] = {
      {spec(25, 2048, {{"A", 'A', 10}}), DBIERR_INVALIDPARAM},
      {spec(4, 8192, {{"A", 'A', 10}}), DBIERR_INVALIDVALUE},
      {spec(7, 3072, {{"A", 'A', 10}}), DBIERR_INVALIDVALUE},
      {spec(4, 2048, {{"N", 'I', 0}}), DBIERR_NOTSUPPORTED},
      {spec(3, 2048, {{"M", 'M', 10}}), DBIERR_NOTSUPPORTED},
      {spec(7, 1024, {{"A", 'A', 255}, {"B", 'A', 255}, {"C", 'A', 255}, {"D", 'A', 255}}), DBIERR_RECTOOBIG},
      {spec(7, 1024, {{"A", 'A', 255}, {"B", 'A', 255}}, 2), DBIERR_RECTOOBIG},
      {spec(7, 2048, {{"A", 'A', 10}, {"a", 'A', 10}}), DBIERR_INVALIDPARAM},
      {spec(7, 2048, {{"M", 'M', 10}}, 1), DBIERR_INVALIDPARAM},
      {spec(7, 2048, {{"ThisNameIsFarTooLongForItX", 'A', 1}}), DBIERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    PxHeader h;
    // Only the first field's name is printed, so the message tells the cases apart by level, block
    // size and that name.
    EXPECT_EQ(PlanPxTable(c.spec, "t.db", &h).code(), c.code)
        << "level " << c.spec.level << ", block " << c.spec.block_size << ", " << c.spec.fields[0].name;
  }
}

}  // namespace
}  // namespace kx::storage
