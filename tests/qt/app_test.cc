// kxsorvel-gui's main window on real tables (made by tools/gentable in a
// fresh folder), on Qt's offscreen platform: what it shows of a table, a
// pack through the component, and the failures a person must be told about
// in the engine's words: a table in use elsewhere, a file that is no table.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "app/main_window.h"
#include "engine/engine.h"
#include "engine/real/real_engine.h"
#include "platform/application.h"
#include "platform/choice/backend_choice.h"
#include "platform/data/db_tables.h"

namespace kx::app {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; used to prove a refused pack left the table file unchanged.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// setenv's last argument 0 keeps a QT_QPA_PLATFORM already set. The real engine is installed, and
// gentable builds CUST.DBF with 500 records, 20 of them deleted, a memo and one index. The window
// is made last, after the backend and engine it uses.
class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string why_not;
    EXPECT_TRUE(UseQtBackend(&why_not)) << why_not;
    previous_engine_ = InstallEngine(MakeRealEngine());
    // The process id keeps concurrent test processes apart, and remove_all clears a folder left by
    // an earlier run with the same id.
    dir_ = fs::temp_directory_path() / ("kx_app_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The backslashes escape the parentheses for the shell std::system runs. gentable's output is
    // discarded, and only its exit status is checked.
    std::string gen = std::string(KX_BINARY_DIR) + "/tools/gentable " + (dir_ / "CUST.DBF").string() +
                      " --records 500 --deleted 20 --memo --seed 7 --index NAME:UPPER\\(NAME\\) >/dev/null";
    EXPECT_EQ(std::system(gen.c_str()), 0);
    window_ = std::make_unique<MainWindow>();
  }
  // Teardown runs in reverse: the window goes before the headless backend is chosen and the
  // earlier engine returns. The folder is removed last.
  ~AppTest() override {
    window_.reset();
    UseHeadlessBackend();
    InstallEngine(std::move(previous_engine_));
    Application->Reset();
    fs::remove_all(dir_);
  }

  // Fact finds the form-layout row whose label reads the name plus a colon and returns its value
  // label's text, or an empty string when there is no such row.
  QString Fact(const QString& name) {
    auto* form = window_->findChild<QFormLayout*>();
    for (int row = 0; row < form->rowCount(); ++row) {
      auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
      auto* value = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
      if (label && value && label->text() == name + ":") return value->text();
    }
    return {};
  }
  // The first action whose text matches exactly, & marker included, is triggered. With none, the
  // test is marked failed but goes on.
  void Trigger(const QString& text) {
    for (QAction* action : window_->findChildren<QAction*>()) {
      if (action->text() == text) return action->trigger();
    }
    ADD_FAILURE() << "no action " << text.toStdString();
  }
  // Sets every check box with this text, and does nothing when there is none.
  void Tick(const QString& text, bool on) {
    for (QCheckBox* box : window_->findChildren<QCheckBox*>()) {
      if (box->text() == text) box->setChecked(on);
    }
  }
  // Each message box's caption and text, as "caption|text"; each is closed
  // with Enter.
  void AnswerBoxes(QStringList* boxes) {
    // A modal box runs its own event loop, so the call that shows it does not return until it
    // closes. This timer, owned by the window and freed with it, looks every 10 ms for a visible
    // modal box, records it and presses Enter.
    auto* poll = new QTimer(window_.get());
    QObject::connect(poll, &QTimer::timeout, [boxes] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      *boxes << box->windowTitle() + "|" + box->text();
      QTest::keyClick(box, Qt::Key_Enter);
    });
    poll->start(10);
  }

  std::unique_ptr<Engine> previous_engine_;
  fs::path dir_;
  std::unique_ptr<MainWindow> window_;
};

// Records begins with the count, 500, before a parenthesised part. The one index listed is the
// CUST.MDX file.
TEST_F(AppTest, ShowsTheTablesFactsAndIndexes) {
  window_->OpenTable(QString::fromStdString((dir_ / "CUST.DBF").string()));
  EXPECT_EQ(Fact("Type"), "DBASE, level 4");
  EXPECT_TRUE(Fact("Records").startsWith("500 (")) << Fact("Records").toStdString();
  auto* indexes = window_->findChild<QListWidget*>();
  ASSERT_EQ(indexes->count(), 1);
  EXPECT_TRUE(indexes->item(0)->text().endsWith("CUST.MDX"));
}

// Packing removes the deleted records, so the Records fact changes and ends with "(0 deleted)".
TEST_F(AppTest, PacksTheTableThroughTheComponent) {
  window_->OpenTable(QString::fromStdString((dir_ / "CUST.DBF").string()));
  QString deleted_before = Fact("Records");
  Tick("Show the progress window", false);  // no 1100 ms of waits
  Trigger("&Pack");
  EXPECT_NE(Fact("Records"), deleted_before);
  EXPECT_TRUE(Fact("Records").endsWith("(0 deleted)")) << Fact("Records").toStdString();
}

// An exclusive TTable in the same process stands for another user. The pack must show exactly one
// box, captioned "BDE Error", whose text starts with "  ERROR " and mentions busy, and it must
// leave the file byte for byte as it was.
TEST_F(AppTest, ATableInUseElsewhereIsReportedAndLeftAlone) {
  window_->OpenTable(QString::fromStdString((dir_ / "CUST.DBF").string()));
  std::string before = Slurp(dir_ / "CUST.DBF");
  TTable holder(nullptr);  // another user, with the table open exclusively
  holder.DatabaseName = dir_.string();
  holder.TableName = "CUST.DBF";
  holder.Exclusive = true;
  holder.Open();
  Tick("Show the progress window", false);
  QStringList boxes;
  AnswerBoxes(&boxes);
  Trigger("&Pack");
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();  // the component's report, once
  EXPECT_TRUE(boxes[0].startsWith("BDE Error|  ERROR ")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("busy")) << boxes[0].toStdString();
  EXPECT_EQ(Slurp(dir_ / "CUST.DBF"), before);
}

// Plain text under a table's extension yields one box: the application's caption, then the file
// name, a colon and a line break, and an "(error " part. The Pack action stays disabled because no
// table is open.
TEST_F(AppTest, AFileThatIsNoTableGetsTheEnginesWordsNotACrash) {
  std::ofstream(dir_ / "JUNK.DBF") << "this is not a table";
  QStringList boxes;
  AnswerBoxes(&boxes);
  window_->OpenTable(QString::fromStdString((dir_ / "JUNK.DBF").string()));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("kxSorvel|JUNK.DBF:\n")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("(error ")) << boxes[0].toStdString();
  for (QAction* action : window_->findChildren<QAction*>()) {
    if (action->text() == "&Pack") {
      EXPECT_FALSE(action->isEnabled());
    }
  }
}

}  // namespace
}  // namespace kx::app
