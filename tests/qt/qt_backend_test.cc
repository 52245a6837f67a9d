// The component's windows as Qt widgets, on Qt's offscreen platform: the
// progress window's frame, place and fonts; what it shows during a run; the
// picker ending on the first change of its combo box; the About box closing
// itself; the message box. The person is played by Qt key events sent from a
// Qt timer, so input travels the same road as a real key press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "component/kx_sorvel.h"
#include "design/about_property.h"
#include "engine/engine.h"
#include "engine/scripted_engine.h"
#include "platform/application.h"
#include "platform/backends/qt/qt_backend.h"
#include "platform/choice/backend_choice.h"
#include "platform/data/db_tables.h"
#include "platform/platform.h"
#include "progress/tkx_progress.h"

namespace kx {
namespace {

class QtWindowTest : public ::testing::Test {
 protected:
  QtWindowTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // an explicit choice (xcb under Xvfb) stays
    std::string why_not;
    opened_ = UseQtBackend(&why_not);
    EXPECT_TRUE(opened_) << why_not;
    auto engine = std::make_unique<ScriptedEngine>();
    engine_ = engine.get();
    previous_engine_ = InstallEngine(std::move(engine));
    engine_->SetTable("CUST.DB", "PARADOX", 4, 32, "DBWINUS0");
    table_.DatabaseName = "/data";
    table_.TableName = "CUST.DB";
    kx_.DataSet = &table_;
  }
  ~QtWindowTest() override {
    table_.Close();
    UseHeadlessBackend();
    InstallEngine(std::move(previous_engine_));
    Application->Reset();
    Screen->Cursor = crDefault;
  }

  QtBackend& Qt() { return dynamic_cast<QtBackend&>(CurrentPlatform().Backend()); }

  // Runs `act` on the first visible modal window (a picker, the About box, a
  // message box) as soon as one is up, from Qt's event loop.
  void WhenModal(std::function<void(QWidget*)> act) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this, act] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      poll_.stop();
      poll_.disconnect();
      act(modal);
    });
    poll_.start();
  }

  static QLabel* LabelWithText(QWidget* parent, const QString& text) {
    for (QLabel* label : parent->findChildren<QLabel*>()) {
      if (label->text() == text) return label;
    }
    return nullptr;
  }

  bool opened_ = false;
  ScriptedEngine* engine_;
  std::unique_ptr<Engine> previous_engine_;
  TTable table_{nullptr};
  TkxSorvelU kx_{nullptr};
  QTimer poll_;
};

TEST_F(QtWindowTest, ProgressWindowIsLaidOutAsItsFormSays) {
  ASSERT_TRUE(opened_);
  TkxProgress window(nullptr);
  window.Show();
  Application->ProcessMessages();
  QWidget* top = Qt().WidgetOf(window.Handle());
  QWidget* client = Qt().ClientOf(window.Handle());
  ASSERT_TRUE(top && client);
  EXPECT_TRUE(top->isVisible());
  // No title bar (WS_CAPTION cleared), the dialog frame drawn by us, on top.
  EXPECT_TRUE(top->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(top->windowFlags() & Qt::WindowTitleHint);
  EXPECT_TRUE(top->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(client->size(), QSize(353, 89));
  int frame = window.FrameWidth();
  EXPECT_EQ(client->pos(), QPoint(frame, frame));
  EXPECT_EQ(top->size(), QSize(353 + 2 * frame, 89 + 2 * frame));
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(top->pos(), QPoint((screen.width() - top->width()) / 2, (screen.height() - top->height()) / 2));

  QLabel* status = LabelWithText(client, "Status : ");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->pos(), QPoint(25, 8));
  EXPECT_TRUE(status->font().bold());
  EXPECT_EQ(status->font().pixelSize(), 13);
  EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));  // clMaroon
  // The bar, the combo box and Label4 wait hidden for their uses.
  EXPECT_FALSE(client->findChild<QProgressBar*>()->isVisible());
  EXPECT_FALSE(client->findChild<QComboBox*>()->isVisible());
  EXPECT_EQ(client->findChild<QProgressBar*>()->geometry(), QRect(24, 32, 305, 25));
}

TEST_F(QtWindowTest, ProgressWindowShowsTheRunWhileTheEngineWorks) {
  ASSERT_TRUE(opened_);
  engine_->NotifyProgress(0);
  engine_->NotifyProgress(55);
  engine_->NotifyRestructure(restrNEWTABLE, "");
  QStringList texts;
  int bar = -1;
  bool bar_shown = false;
  bool hourglass = false;
  engine_->DuringWork([&] {
    QWidget* client = Qt().ClientOf(Screen->ActiveForm()->Handle());
    for (QLabel* label : client->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    }
    texts.sort();
    auto* progress = client->findChild<QProgressBar*>();
    bar = progress->value();
    bar_shown = progress->isVisible();
    hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  });
  kx_.VisiMode = true;
  EXPECT_EQ(kx_.QuickPack(), 0);
  EXPECT_EQ(texts, QStringList({"Creating temporary Table", "Packing ... ", "Status : "}));
  EXPECT_EQ(bar, 55);
  EXPECT_TRUE(bar_shown);
  EXPECT_TRUE(hourglass);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // given back after the run
}

TEST_F(QtWindowTest, PickerEndsOnTheFirstChangeOfItsComboBox) {
  ASSERT_TRUE(opened_);
  struct Case {
    const char* what;
    std::function<void(QComboBox*)> person;
    const char* applied;
  };
  const Case cases[] = {
      {"types a level", [](QComboBox* c) { QTest::keyClick(c->lineEdit(), '7'); }, "7"},
      {"moves down the list", [](QComboBox* c) { QTest::keyClick(c, Qt::Key_Down); }, "5"},
  };
  for (const Case& c : cases) {
    QStringList entries;
    QString shown;
    WhenModal([&](QWidget* picker) {
      auto* combo = picker->findChild<QComboBox*>();
      for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
      shown = combo->currentText();
      c.person(combo);
    });
    engine_->ClearCalls();
    EXPECT_EQ(kx_.AlterTblLevel(), 0) << c.what;
    EXPECT_EQ(entries, QStringList({"3", "4", "5", "7", "25"})) << c.what;
    EXPECT_EQ(shown, "4") << c.what;
    EXPECT_EQ(kx_.FNewValue, c.applied) << c.what;
    EXPECT_EQ(engine_->last_opt_data(), c.applied) << c.what;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
  }
}

TEST_F(QtWindowTest, AboutBoxClosesItselfAfterFiveSeconds) {
  ASSERT_TRUE(opened_);
  QString version, product;
  QColor version_colour;
  WhenModal([&](QWidget* box) {
    if (QLabel* label = LabelWithText(box, kAboutVersionLine)) {
      version = label->text();
      version_colour = label->palette().color(QPalette::WindowText);
    }
    if (QLabel* label = LabelWithText(box, kAboutProductLine)) product = label->text();
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(ShowAboutBox(), mrOk);
  qint64 took = clock.elapsed();
  EXPECT_GE(took, 5000);
  EXPECT_LT(took, 6500);
  EXPECT_EQ(version, "          Version     0.8.3.6");
  EXPECT_EQ(version_colour, QColor(0, 0, 0x80));  // clNavy
  EXPECT_EQ(product, kAboutProductLine);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtWindowTest, MessageBoxCarriesTheReportsTextAndCaption) {
  ASSERT_TRUE(opened_);
  QString caption, text;
  int buttons = 0;
  WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_TRUE(box);
    caption = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    QTest::keyClick(box, Qt::Key_Enter);
  });
  engine_->SetBusy("CUST.DB", true);
  kx_.ShowResult = true;
  EXPECT_EQ(kx_.QuickPack(), 0x2803);
  EXPECT_EQ(caption, "BDE Error");
  EXPECT_TRUE(text.startsWith("  ERROR ")) << text.toStdString();
  EXPECT_EQ(buttons, 1);
}

}  // namespace
}  // namespace kx
