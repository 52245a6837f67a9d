// Which index files belong to a table (production index by header flag,
// .ndx/.idx listed in the .inf, files the application names), the scratch
// names that let an index named apart from the table take part in a
// commit, and AddIndex's refusals and .inf upkeep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/base/codes.h"
#include "storage/api/table_api.h"
#include "storage/api/table_writer.h"
#include "storage/dbase/dbase_family.h"
#include "storage/dbase/table_indexes.h"
#include "storage/io/file_names.h"
#include "storage/io/intent_record.h"
#include "tests/storage/support/index_oracle.h"
#include "tests/storage/support/table_fixture.h"

namespace kx::storage {
namespace {

using testing::ScratchDir;

// One case of index discovery: a header built in memory, the files to create beside the table, and
// the expected result.
struct DiscoveryCase {
  const char* what;
  std::uint8_t version;      // header byte 0
  bool flag;                 // header byte 28 bit 0
  std::vector<std::pair<std::string, std::string>> files;  // besides T.DBF
  // Index files the application names, passed through as OpenOptions::index_files would pass them.
  std::vector<std::string> named;
  std::vector<std::string> found;    // base names, in order
  std::vector<std::string> missing;  // base names
  // Expected status; on a refusal found and missing are not compared.
  std::uint16_t code = 0;
};

TEST(TableIndexes, FindsWhatBelongsToTheTable) {
  // Lines end in CRLF, and the second key differs in case and has spaces around '=', so the parser
  // must tolerate both.
  const std::string inf = "[dBASE]\r\nNDX1=A.NDX\r\nndx2 = b.ndx\r\n";
  const std::vector<DiscoveryCase> cases = {
      {"production .mdx by flag", 0x8B, true, {{"T.MDX", ""}}, {}, {"T.MDX"}, {}},
      {"its case may differ", 0x8B, true, {{"t.mdx", ""}}, {}, {"t.mdx"}, {}},
      {"flag without file", 0x8B, true, {}, {}, {}, {"T.MDX"}},
      {"stem .mdx without flag is not the table's", 0x8B, false, {{"T.MDX", ""}, {"T.NDX", ""}},
       {}, {}, {}},
      {"FoxPro structural .cdx", 0xF5, true, {{"T.CDX", ""}, {"T.MDX", ""}}, {}, {"T.CDX"}, {}},
      {"no memo: either production kind", 0x03, true, {{"T.CDX", ""}}, {}, {"T.CDX"}, {}},
      {".inf lines, any case", 0x8B, false, {{"T.INF", inf}, {"a.ndx", ""}, {"B.NDX", ""}}, {},
       {"a.ndx", "B.NDX"}, {}},
      {".inf entry without file", 0x8B, false, {{"t.inf", inf}, {"A.NDX", ""}}, {}, {"A.NDX"},
       {"b.ndx"}},
      {"other sections, DOS paths, .idx, no .mdx", 0x8B, false,
       {{"T.INF", "[other]\nNDX1=X.NDX\n[dBASE]\nNDX1=C:\\DATA\\Y.NDX\nNDX2=Z.IDX\nNDX3=W.MDX\n"},
        {"X.NDX", ""}, {"Y.NDX", ""}, {"Z.IDX", ""}, {"W.MDX", ""}},
       {}, {"Y.NDX", "Z.IDX"}, {}},
      {"named by the application, once", 0x8B, true,
       {{"T.MDX", ""}, {"T.INF", "[dBASE]\nNDX1=A.NDX\n"}, {"A.NDX", ""}, {"OWN.NDX", ""}},
       {"own.ndx", "A.NDX", "T.MDX"}, {"T.MDX", "A.NDX", "OWN.NDX"}, {}},
      {"named but absent", 0x8B, false, {}, {"GONE.NDX"}, {}, {}, DBIERR_NOSUCHINDEX},
      {"named outside the folder", 0x8B, false, {}, {"../X.NDX"}, {}, {}, DBIERR_INVALIDPARAM},
      {"named but no index", 0x8B, false, {{"NOTES.TXT", ""}}, {"NOTES.TXT"}, {}, {},
       DBIERR_INVALIDPARAM},
  };
  for (const DiscoveryCase& c : cases) {
    ScratchDir dir;
    // T.DBF is only listed, never written: the header comes from the case, not from a file.
    std::vector<std::string> entries = {"T.DBF"};
    for (const auto& [name, text] : c.files) {
      testing::WriteBytes(dir.File(name), text);
      entries.push_back(name);
    }
    DbfHeader header;
    header.version = c.version;
    // Only version 0xF5 is marked FoxPro, which is what makes the .cdx case pick T.CDX over T.MDX.
    header.foxpro = c.version == 0xF5;
    header.table_flags = c.flag ? 1 : 0;
    TableIndexes found;
    Status s = FindTableIndexes(Env::Default(), dir.File("T.DBF"), entries, header, c.named, &found);
    EXPECT_EQ(s.code(), c.code) << c.what << ": " << s.message();
    // A refusal ends the case here; an unexpected one was already reported by the EXPECT above.
    if (!s.ok()) continue;
    std::vector<std::string> names, missing;
    for (const std::string& p : found.paths()) names.push_back(BaseName(p));
    for (const std::string& p : found.missing) missing.push_back(BaseName(p));
    EXPECT_EQ(names, c.found) << c.what;
    EXPECT_EQ(missing, c.missing) << c.what;
    // A production index exists only when the header flag is set and something was found, so "flag
    // without file" and every unflagged case expect none.
    EXPECT_EQ(found.production() != nullptr, c.flag && !c.found.empty()) << c.what;
  }
}

TEST(TableIndexes, ScratchNamesAreLeftoversAndMayStageAnIndexOfItsOwnName) {
  const MemberKinds& kDbf = DbaseFamily().members();
  // Accepted: a scratch name with one or two number suffixes, a member temp ending in ".~pk", and
  // a lower-case member name.
  for (const char* yes : {"T.~pk.DBF.3000", "T.~pk.DBF.1002.7", "T.INF.~pk", "t.idx.~pk"}) {
    EXPECT_TRUE(IsLeftoverOf("T.DBF", kDbf, yes)) << yes;
  }
  // Refused: an empty or non-numeric suffix, another table's stem, and a scratch stem with no
  // number.
  for (const char* no :
       {"T.~pk.DBF.", "T.~pk.DBF.x1", "T.~pk.DBF.1a", "U.~pk.DBF.3000", "T.~pk.DBF"}) {
    EXPECT_FALSE(IsLeftoverOf("T.DBF", kDbf, no)) << no;
  }
  // The scratch name keeps the table's stem and extension with ".~pk" between them and the number
  // appended, so it is a leftover of T.DBF whatever index it stages.
  EXPECT_EQ(ScratchPathFor("/d/T.DBF", 3001), "/d/T.~pk.DBF.3001");
  IntentRecord r;
  // The second entry stages an index whose name has nothing to do with the table; decoding must
  // accept it as belonging to T.DBF.
  r.entries = {{"T.DBF.~pk", "T.DBF", 1, 2}, {"T.~pk.DBF.3001", "BYNAME.NDX", 3, 4}};
  IntentRecord back;
  EXPECT_TRUE(back.Decode(r.Encode(), "T.DBF", kDbf));
  for (const IntentEntry& bad : {IntentEntry{"T.~pk.DBF.3001", "OTHER.DBF", 3, 4},
                                 IntentEntry{"U.~pk.DBF.3001", "BYNAME.NDX", 3, 4},
                                 IntentEntry{"T.~pk.DBF.3001", "../BYNAME.NDX", 3, 4}}) {
    // Each bad entry replaces the good second entry in turn: a final name of another table, a temp
    // of another stem, and a final name leading out of the folder must each make the whole record
    // fail to decode.
    r.entries[1] = bad;
    EXPECT_FALSE(back.Decode(r.Encode(), "T.DBF", kDbf))
        << bad.temp_name << " " << bad.final_name;
  }
}

// An index the application names is rebuilt by a pack like the table's own.
TEST(TableIndexes, NamedIndexIsCarriedThroughAPack) {
  ScratchDir dir;
  const std::string path = dir.File("A.DBF");
  testing::GenOptions g;
  g.records = 200;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  // An empty tag with a file name creates a stand-alone .ndx on NAME and lists it in A.INF.
  ASSERT_TRUE(AddIndex(nullptr, path, {"", "NAME", "", false, false, "MINE.NDX"}).ok());
  // With A.INF gone, nothing on disk ties MINE.NDX to the table, so only options.index_files can
  // bring it in.
  unlink(dir.File("A.INF").c_str());  // no longer listed: only the application knows it
  OpenOptions options;
  options.index_files = {"mine.ndx"};
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_TRUE(info.index_files.empty());
  ASSERT_TRUE(Describe(nullptr, path, options, &info).ok());
  // The lower-case name given by the application resolves to the file's actual name in the folder.
  ASSERT_EQ(info.index_files, std::vector<std::string>{dir.File("MINE.NDX")});
  ASSERT_TRUE(Pack(nullptr, path, options, nullptr, nullptr).ok());
  // The check is given the same options; without them it would not know MINE.NDX and could not
  // check it.
  testing::IndexCheck check = testing::CheckTableIndexes(path, options);
  EXPECT_TRUE(check.ok()) << check.problem;
  EXPECT_EQ(check.files, 1);
  // A pack that finishes leaves no scratch file or intent behind.
  EXPECT_TRUE(testing::Leftovers(dir.path()).empty());
}

TEST(AddIndex, ListsNdxFilesInTheInfAndSetsTheProductionFlag) {
  ScratchDir dir;
  const std::string path = dir.File("I.DBF");
  testing::GenOptions g;
  g.records = 40;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  testing::WriteBytes(dir.File("I.INF"), "[ODBC]\r\nX=1");
  ASSERT_TRUE(AddIndex(nullptr, path, {"", "NAME", "", false, false, "N1.NDX"}).ok());
  // The existing [ODBC] section is kept, its unterminated last line gets a CRLF, and a [dBASE]
  // section is appended after it.
  EXPECT_EQ(testing::ReadBytes(dir.File("I.INF")), "[ODBC]\r\nX=1\r\n[dBASE]\r\nNDX1=N1.NDX\r\n");
  testing::WriteBytes(dir.File("I.INF"), "[dBASE]\r\nNDX7=N1.NDX\r\n[Other]\r\nY=2\r\n");
  ASSERT_TRUE(AddIndex(nullptr, path, {"", "QTY", "", false, false, "N2.ndx"}).ok());
  // Numbering continues past the highest existing key (NDX7 to NDX8), the new line goes at the end
  // of [dBASE] before [Other], and the file name keeps the case it was given.
  EXPECT_EQ(testing::ReadBytes(dir.File("I.INF")),
            "[dBASE]\r\nNDX7=N1.NDX\r\nNDX8=N2.ndx\r\n[Other]\r\nY=2\r\n");
  // Header byte 28 stays 0 while the table has only .ndx files.
  EXPECT_EQ(testing::ReadBytes(path)[28], 0);
  // A tag name with no file name goes into the production index, which sets byte 28 to 1.
  ASSERT_TRUE(AddIndex(nullptr, path, {"qty", "QTY", "", false, false, ""}).ok());
  EXPECT_EQ(testing::ReadBytes(path)[28], 1);
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  // Three files: the production index plus N1.NDX and N2.ndx from the .inf.
  EXPECT_EQ(info.index_files.size(), 3u);
  EXPECT_TRUE(testing::CheckTableIndexes(path).ok());
}

// An .inf longer than 64 KiB (other programs keep long sections in it) is
// read whole: its last entry belongs to the table, and AddIndex keeps every
// line when it adds one.
TEST(AddIndex, ReadsAnInfPast64KiBWhole) {
  ScratchDir dir;
  const std::string path = dir.File("L.DBF");
  testing::GenOptions g;
  g.records = 30;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  ASSERT_TRUE(AddIndex(nullptr, path, {"", "NAME", "", false, false, "LAST.NDX"}).ok());
  std::string inf = "[Other]\r\n";
  // Each filler line is about 67 to 70 bytes, so the loop stops just past 70 KiB, leaving the
  // [dBASE] section beyond the first 64 KiB.
  for (int i = 0; inf.size() <= 70 * 1024; ++i) {
    inf += "KEY" + std::to_string(i) + "=" + std::string(60, 'v') + "\r\n";
  }
  inf += "[dBASE]\r\nNDX1=LAST.NDX\r\n";
  testing::WriteBytes(dir.File("L.INF"), inf);
  TableInfo info;
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_EQ(info.index_files, std::vector<std::string>{dir.File("LAST.NDX")});
  ASSERT_TRUE(AddIndex(nullptr, path, {"", "QTY", "", false, false, "MORE.NDX"}).ok());
  // [dBASE] is the last section, so the new entry is appended at the very end and every earlier
  // byte is kept.
  EXPECT_EQ(testing::ReadBytes(dir.File("L.INF")), inf + "NDX2=MORE.NDX\r\n");
  ASSERT_TRUE(Describe(nullptr, path, &info).ok());
  EXPECT_EQ(info.index_files.size(), 2u);
  EXPECT_TRUE(testing::CheckTableIndexes(path).ok());
}

// One past the cap is refused, not read in part: AddIndex would rewrite it
// from the part.
TEST(AddIndex, RefusesAnInfPastTheCapUntouched) {
  ScratchDir dir;
  const std::string path = dir.File("L.DBF");
  testing::GenOptions g;
  g.records = 3;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  // kMaxInfBytes filler bytes plus the section line and two line ends put the file 11 bytes over
  // the cap.
  const std::string inf = "[dBASE]\r\n" + std::string(kMaxInfBytes, ';') + "\r\n";
  testing::WriteBytes(dir.File("L.INF"), inf);
  TableInfo info;
  Status s = Describe(nullptr, path, &info);
  EXPECT_EQ(s.code(), DBIERR_FILECORRUPT) << s.message();
  EXPECT_NE(s.message().find("'L.INF' is over 16 MiB"), std::string::npos) << s.message();
  s = AddIndex(nullptr, path, {"", "QTY", "", false, false, "MORE.NDX"});
  EXPECT_EQ(s.code(), DBIERR_FILECORRUPT) << s.message();
  // The refused AddIndex must leave the .inf byte for byte as written.
  EXPECT_TRUE(testing::ReadBytes(dir.File("L.INF")) == inf);
}

TEST(AddIndex, RefusesBadRequestsAndTouchesNothing) {
  struct Case {
    const char* what;
    IndexSpec spec;
    std::uint16_t code;
  };
  const std::vector<Case> cases = {
      {"tag name too long", {"ELEVENCHARS", "NAME", "", false, false, ""}, DBIERR_INVALIDPARAM},
      {"tag name taken", {"name", "QTY", "", false, false, ""}, DBIERR_INVALIDPARAM},
      {"unknown field", {"X", "NOSUCH", "", false, false, ""}, DBIERR_INVALIDPARAM},
      {"FOR not logical", {"X", "NAME", "QTY", false, false, ""}, DBIERR_INVALIDPARAM},
      {"logical key in an .mdx", {"X", "ACTIVE", "", false, false, ""}, DBIERR_INDEXNOTSUPPORTED},
      {"key too long", {"X", "NAME+NAME+NAME+NAME+NAME", "", false, false, ""},
       DBIERR_INVALIDPARAM},
      {"an .mdx name", {"", "QTY", "", false, false, "I.MDX"}, DBIERR_INVALIDPARAM},
      {"an .ndx exists", {"", "QTY", "", false, false, "HAVE.NDX"}, DBIERR_INVALIDPARAM},
      {"not an index name", {"", "QTY", "", false, false, "Q.TXT"}, DBIERR_INVALIDPARAM},
      {"descending .ndx", {"", "QTY", "", false, true, "Q.NDX"}, DBIERR_INDEXNOTSUPPORTED},
      {"FOR in an .ndx", {"", "QTY", "ACTIVE", false, false, "Q.NDX"}, DBIERR_INDEXNOTSUPPORTED},
  };
  ScratchDir dir;
  const std::string path = dir.File("I.DBF");
  testing::GenOptions g;
  g.records = 40;
  ASSERT_TRUE(testing::MakeTable(path, g).ok());
  // The NAME tag and HAVE.NDX must exist before the capture, since the clash cases depend on them.
  ASSERT_TRUE(AddIndex(nullptr, path, {"NAME", "NAME", "", false, false, ""}).ok());
  ASSERT_TRUE(AddIndex(nullptr, path, {"", "NAME", "", false, false, "HAVE.NDX"}).ok());
  // Captured once after setup: each case runs on the folder the earlier ones left, so a refusal
  // that leaves a temp, touches the .inf or rewrites the table fails every later check too.
  const testing::FolderState before = testing::Capture(dir.path());
  for (const Case& c : cases) {
    Status s = AddIndex(nullptr, path, c.spec);
    EXPECT_EQ(s.code(), c.code) << c.what << ": " << s.message();
    std::string why;
    EXPECT_TRUE(testing::Unchanged(dir.path(), before, &why)) << c.what << ": " << why;
  }
}

}  // namespace
}  // namespace kx::storage
