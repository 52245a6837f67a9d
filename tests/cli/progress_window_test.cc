// The progress window over the real engine, on the virtual platform: what
// Label1, Label2 and the bar show while a dBASE table with a memo file and
// a production index of two tags is packed, and what the window says when
// a cancel (Ctrl-C in the tool) stops a pack of either family.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "component/kx_sorvel.h"
#include "engine/dbi.h"
#include "engine/real/real_engine.h"
#include "platform/application.h"
#include "platform/choice/virtual_platform.h"
#include "platform/data/db_tables.h"
#include "platform/forms.h"
#include "progress/tkx_progress.h"
#include "storage/api/table_writer.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// One look at the window, taken at a pump.
struct Seen {
  std::string status, detail;
  int position;
  bool bar;
  bool operator==(const Seen&) const = default;
};

std::string Show(const std::vector<Seen>& seen) {
  std::ostringstream out;
  for (const Seen& s : seen)
    out << "[" << s.status << "|" << s.detail << "|" << s.position << (s.bar ? "" : " hidden") << "]\n";
  return out.str();
}

std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  ProgressWindowTest() {
    previous_ = InstallEngine(MakeRealEngine());
    char templ[] = "/tmp/kx_progress_window.XXXXXX";
    dir_ = mkdtemp(templ);
    platform_->OnPump([this] {
      if (Screen->FormCount() == 0) return;
      auto* w = dynamic_cast<TkxProgress*>(Screen->Forms(0));
      if (w == nullptr) return;
      Seen now{w->Label1->FCaption, w->Label2->FCaption, w->prgBar->FPosition, w->prgBar->FVisible};
      if (seen_.empty() || !(seen_.back() == now)) seen_.push_back(now);
      if (on_look_) on_look_(now);
    });
  }
  ~ProgressWindowTest() override {
    platform_->OnPump(nullptr);
    RealEngineCancelFlag()->store(false);
    fs::remove_all(dir_);
    InstallEngine(std::move(previous_));
  }

  // T.DBF: 3000 records, every third deleted, a memo each, tags NAME and CITY.
  void MakeDbaseTable() {
    storage::TableLayout layout;
    layout.level = 4;
    layout.fields = {{"NAME", 'C', 16, 0}, {"CITY", 'C', 12, 0}, {"NOTES", 'M', 10, 0}};
    std::unique_ptr<storage::TableWriter> w;
    ASSERT_TRUE(storage::CreateTable(nullptr, dir_ + "/T.DBF", layout, &w).ok());
    for (int i = 0; i < 3000; ++i) {
      const std::string n = std::to_string((i * 7919) % 3000);
      ASSERT_TRUE(w->Append({"name" + n, "city" + std::to_string(i % 50), "notes of " + n}, i % 3 == 0).ok());
    }
    ASSERT_TRUE(w->Finish().ok());
    for (const char* tag : {"NAME", "CITY"}) {
      storage::IndexSpec spec;
      spec.tag = tag;
      spec.key_expression = tag;
      ASSERT_TRUE(storage::AddIndex(nullptr, dir_ + "/T.DBF", spec).ok()) << tag;
    }
  }

  DBIResult QuickPack(const std::string& table) {
    TTable data(nullptr);
    data.DatabaseName = dir_;
    data.TableName = table;
    TkxSorvelU sorvel(nullptr);
    sorvel.DataSet = &data;
    sorvel.VisiMode = true;
    return sorvel.QuickPack();
  }

  ScopedVirtualPlatform platform_;
  std::unique_ptr<Engine> previous_;
  std::string dir_;
  std::vector<Seen> seen_;
  std::function<void(const Seen&)> on_look_;
};

TEST_F(ProgressWindowTest, DbasePackShowsTheCopyUnderPackingAndCountsOnlyIndexBuilds) {
  MakeDbaseTable();
  ASSERT_EQ(QuickPack("T.DBF"), 0);

  // The copy: "Packing ... " above, the table's name below, the bar rising.
  // (A message alone first fills the bar in a visible window; the copy's
  // percentages then take it from the start.)
  std::vector<int> copy;
  std::size_t after_copy = 0;
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    if (seen_[i].status == "Packing ... " && seen_[i].detail == "Packing T.DBF") {
      ASSERT_TRUE(seen_[i].bar) << Show(seen_);
      copy.push_back(seen_[i].position);
      after_copy = i + 1;
    }
  }
  while (!copy.empty() && copy.front() == 100) copy.erase(copy.begin());
  EXPECT_GT(copy.size(), 10u) << Show(seen_);
  EXPECT_TRUE(std::is_sorted(copy.begin(), copy.end())) << Show(seen_);
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(copy.back(), 100);

  // Then one counter per tag, each from an empty bar, and nothing counted
  // before the copy was done.
  std::vector<std::string> counters;
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    if (seen_[i].status.rfind("Rebuilding Index No.", 0) != 0) continue;
    EXPECT_GE(i, after_copy) << Show(seen_);
    if (counters.empty() || counters.back() != seen_[i].status) {
      counters.push_back(seen_[i].status);
      EXPECT_EQ(seen_[i].position, 0) << Show(seen_);
    }
  }
  EXPECT_EQ(counters, (std::vector<std::string>{"Rebuilding Index No. 1 ", "Rebuilding Index No. 2 "}))
      << Show(seen_);
  EXPECT_EQ(seen_.back().status, "Packing Complete ... ");
  EXPECT_EQ(seen_.back().detail, "Packed T.DBF: 2000 records kept, 1000 deleted records removed");
}

struct CancelCase {
  const char* name;
  const char* sample;  // copied from tests/data; empty: the dBASE table made here
  const char* table;
};

class CancelledPackTest : public ProgressWindowTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledPackTest, SaysCancelledAndLeavesTheTableAsItWas) {
  const CancelCase& c = GetParam();
  if (*c.sample == '\0') {
    MakeDbaseTable();
  } else {
    for (const char* ext : {".DB", ".PX", ".VAL"}) {
      fs::copy_file(std::string(KX_SOURCE_DIR) + "/tests/data/" + c.sample + ext,
                    dir_ + "/" + c.table + ext);
    }
  }
  const auto before = Contents(dir_);
  // A Ctrl-C once the bar is a third of the way through the records.
  on_look_ = [](const Seen& s) {
    if (s.status == "Packing ... " && s.position >= 30 && s.position < 100) RealEngineCancelFlag()->store(true);
  };
  EXPECT_NE(QuickPack(c.table), 0);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.back().detail, std::string("Cancelled: ") + c.table + (*c.sample ? ".DB" : "") +
                                     " is left as it was")
      << Show(seen_);
  if (*c.sample == '\0') {
    EXPECT_EQ(seen_.back().status, "Packing Failed ... ");
  }
  EXPECT_EQ(Contents(dir_), before);  // byte for byte, no temp left
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, CancelledPackTest,
                         ::testing::Values(CancelCase{"Dbase", "", "T.DBF"},
                                           CancelCase{"Paradox", "paradox/areas/ZIPCODES", "ZIPCODES"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx
