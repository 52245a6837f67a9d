// Renders each of the component's windows, and kxsorvel-gui's main window,
// to PNG files: what docs/screenshots/ holds. Run by
// tools/render_screenshots.sh under Xvfb, on tables it generates.
//
// Usage: kxsorvel-screens OUT_DIR TABLE_DIR
//   TABLE_DIR holds BIG.DBF and ORDERS.DBF (large enough for a pack to take
//   a while) and SMALL.DBF. Writes progress-pack.png, picker.png, message-box.png,
//   about.png, main-window.png and gui-pack.png.
//
// The windows are grabbed from a Qt timer, which fires inside the
// application's pumps during a run and inside a modal loop's wait, so each
// is grabbed as a person would see it at that moment.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/main_window.h"
#include "component/kx_sorvel.h"
#include "design/about_property.h"
#include "engine/real/real_engine.h"
#include "platform/choice/backend_choice.h"
#include "platform/data/db_tables.h"

namespace {

QString out_dir;
QString table_dir;
int failures = 0;

void Save(const QPixmap& picture, const char* name) {
  QString path = out_dir + "/" + name;
  if (picture.isNull() || !picture.save(path)) {
    std::fprintf(stderr, "kxsorvel-screens: could not write %s\n", qPrintable(path));
    ++failures;
    return;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), picture.width(), picture.height());
}

// The component's window on top: the visible frameless top-level window.
QWidget* ComponentWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && (w->windowFlags() & Qt::FramelessWindowHint)) return w;
  }
  return nullptr;
}

// Calls `test` from Qt's event loop until it returns true.
void Every10Ms(std::function<bool()> test) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, test] {
    if (test()) timer->deleteLater(), timer->stop();
  });
  timer->start(10);
}

// Xvfb has no window manager, so a window that has a title bar gets a plain
// one drawn above its picture, with the window's title: the caption is part
// of what a person sees (the component's own window has none).
QPixmap WithTitle(QWidget* window) {
  QPixmap body = window->grab();
  const int bar = 24;
  QPixmap picture(body.width(), body.height() + bar);
  picture.fill(QColor(0, 0, 128));
  QPainter p(&picture);
  p.drawPixmap(0, bar, body);
  QFont font = window->font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(8, 0, body.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
  return picture;
}

// A run's window is grabbed once its bar is well under way.
void GrabMidRun(std::function<void(QWidget*)> grab) {
  Every10Ms([grab] {
    QWidget* window = ComponentWindow();
    auto* bar = window ? window->findChild<QProgressBar*>() : nullptr;
    if (!bar || !bar->isVisible() || bar->value() < 45 || bar->value() > 85) return false;
    grab(window);
    return true;
  });
}

void WhenModal(std::function<void(QWidget*)> act) {
  Every10Ms([act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return false;
    QTimer::singleShot(300, [modal, act] { act(modal); });  // painted and settled
    return true;
  });
}

struct Table {
  kx::TTable table{nullptr};
  kx::TkxSorvelU sorvel{nullptr};
  explicit Table(const char* name) {
    table.DatabaseName = table_dir.toStdString();
    table.TableName = name;
    sorvel.DataSet = &table;
  }
};

void ProgressWindowMidPack() {
  Table t("BIG.DBF");
  t.sorvel.VisiMode = true;
  GrabMidRun([](QWidget* window) { Save(window->grab(), "progress-pack.png"); });
  t.sorvel.QuickPack();
}

void Picker() {
  Table t("SMALL.DBF");
  WhenModal([](QWidget* picker) {
    Save(picker->grab(), "picker.png");
    auto* combo = picker->findChild<QComboBox*>();
    QTest::keyClicks(combo->lineEdit(), combo->currentText());  // the same value: nothing changes
  });
  t.sorvel.AlterTblLevel();
}

void MessageBoxOfABusyTable() {
  Table holder("SMALL.DBF");  // in use elsewhere: opened exclusively by another cursor
  holder.table.Exclusive = true;
  holder.table.Open();
  Table t("SMALL.DBF");
  t.sorvel.ShowResult = true;
  WhenModal([](QWidget* box) {
    Save(WithTitle(box), "message-box.png");
    QTest::keyClick(box, Qt::Key_Enter);
  });
  t.sorvel.QuickPack();
}

void AboutBox() {
  WhenModal([](QWidget* box) { Save(box->grab(), "about.png"); });
  kx::ShowAboutBox();
}

void Application() {
  kx::app::MainWindow window;
  window.move(40, 40);
  window.show();
  window.OpenTable(table_dir + "/ORDERS.DBF");
  QTest::qWait(300);
  Save(WithTitle(&window), "main-window.png");
  // The application packs the table, the progress window on top of it.
  GrabMidRun([&window](QWidget* progress) {
    QRect area = window.frameGeometry().united(progress->frameGeometry()).adjusted(-20, -20, 20, 20);
    Save(QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
         "gui-pack.png");
  });
  for (QAction* action : window.findChildren<QAction*>()) {
    if (action->text() == "&Pack") action->trigger();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kxsorvel-screens OUT_DIR TABLE_DIR\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName("kxSorvel");
  QApplication::setApplicationName("kxsorvel-screens");
  out_dir = argv[1];
  table_dir = argv[2];
  std::string why_not;
  if (!kx::UseQtBackend(&why_not)) {
    std::fprintf(stderr, "kxsorvel-screens: %s\n", why_not.c_str());
    return 1;
  }
  kx::UseRealEngine();
  ProgressWindowMidPack();
  Picker();
  MessageBoxOfABusyTable();
  AboutBox();
  Application();
  return failures == 0 ? 0 : 1;
}
