// The main window of kxsorvel-gui.
#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

#include "app/table_facts.h"
#include "component/kx_sorvel.h"
#include "design/about_property.h"
#include "platform/data/db_tables.h"

namespace kx::app {
namespace {

// QSettings key for the folder of the last opened table: OpenTable stores it and ChooseTable
// starts its dialog there, even when the table then fails to read.
constexpr const char* kLastFolder = "lastFolder";
// Both spellings of each extension are listed so that upper-case table names match the filter too.
constexpr const char* kTableFilter = "Tables (*.db *.DB *.dbf *.DBF);;All files (*)";

// Engine texts and table paths arrive as bytes in the local encoding, so they are decoded as local
// 8-bit rather than as UTF-8.
QString FromLocal(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }

}  // namespace

MainWindow::MainWindow() {
  setWindowTitle("kxSorvel");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  title_ = new QLabel("Open a Paradox (.db) or dBASE (.dbf) table to maintain it.", central);
  title_->setWordWrap(true);
  layout->addWidget(title_);

  auto* facts_box = new QGroupBox("Properties", central);
  facts_ = new QFormLayout(facts_box);
  layout->addWidget(facts_box);
  auto* index_box = new QGroupBox("Indexes", central);
  indexes_ = new QListWidget(index_box);
  (new QVBoxLayout(index_box))->addWidget(indexes_);
  layout->addWidget(index_box, 1);

  visible_ = new QCheckBox("Show the progress window", central);
  visible_->setChecked(true);
  report_ = new QCheckBox("Report results in a message box", central);
  report_->setChecked(true);
  layout->addWidget(visible_);
  layout->addWidget(report_);
  setCentralWidget(central);

  QMenu* table = menuBar()->addMenu("&Table");
  QToolBar* tools = addToolBar("Table");
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  open_ = table->addAction("&Open...", this, &MainWindow::ChooseTable);
  open_->setShortcut(QKeySequence::Open);
  tools->addAction(open_);
  table->addSeparator();
  // Each operation's action copies its text and op into its own slot; Run gets the text without
  // '&' and "...", so "Change &level..." is reported as "Change level". Every action also goes
  // into table_actions_, so Refresh and SetBusy can switch all five on or off together.
  auto add = [&](const QString& text, std::function<unsigned(TkxSorvelU&)> op, bool on_toolbar) {
    QAction* action = table->addAction(text, this, [this, text, op] { Run(QString(text).remove('&').remove("..."), op); });
    if (on_toolbar) tools->addAction(action);
    table_actions_ << action;
  };
  add("&Pack", [](TkxSorvelU& kx) { return kx.QuickPack(); }, true);
  add("&Regenerate indexes", [](TkxSorvelU& kx) { return kx.GenIndexs(); }, true);
  add("Change &level...", [](TkxSorvelU& kx) { return kx.AlterTblLevel(); }, true);
  add("Change &block size...", [](TkxSorvelU& kx) { return kx.AlterBlockSze(); }, true);
  add("Change language &driver...", [](TkxSorvelU& kx) { return kx.AlterLangDrv(); }, true);
  table->addSeparator();
  table->addAction("&Quit", this, &QWidget::close)->setShortcut(QKeySequence::Quit);
  menuBar()->addMenu("&Help")->addAction("&About kxSorvel", [] { ShowAboutBox(); });
  // The operations stay off until Refresh reads a table with result 0.
  for (QAction* action : table_actions_) action->setEnabled(false);
  statusBar()->showMessage("No table open");
  resize(700, 520);
}

void MainWindow::ChooseTable() {
  QSettings settings;
  QString path = QFileDialog::getOpenFileName(this, "Open table", settings.value(kLastFolder).toString(), kTableFilter);
  if (!path.isEmpty()) OpenTable(path);
}

void MainWindow::OpenTable(const QString& path) {
  // An empty path falls back to the dialog; ChooseTable only calls back with a non-empty path, so
  // this cannot loop.
  if (path.isEmpty()) return ChooseTable();
  QFileInfo file(path);
  QSettings().setValue(kLastFolder, file.absolutePath());
  path_ = file.absoluteFilePath();
  Refresh(true);
}

// The old rows are cleared before the result is checked, so a failed read leaves the panel empty;
// Run relies on an empty facts_ to tell that this read failed.
void MainWindow::Refresh(bool report) {
  QFileInfo file(path_);
  TableFacts facts;
  std::string error;
  unsigned code = DescribeTable(file.absolutePath().toStdString(), file.fileName().toStdString(), &facts, &error);
  while (facts_->rowCount() > 0) facts_->removeRow(0);
  indexes_->clear();
  title_->setText(path_);
  setWindowTitle(file.fileName() + " - kxSorvel");
  // The operations are enabled only for a readable table, so Run is never offered on one the
  // engine cannot open.
  for (QAction* action : table_actions_) action->setEnabled(code == 0);
  if (code != 0) {
    QString text = FromLocal(error);
    // The status bar gets only the first line of the engine's text; the message box shows all of
    // it, including the context lines and the error number.
    statusBar()->showMessage("The table cannot be read: " + text.section('\n', 0, 0));
    if (report) QMessageBox::warning(this, "kxSorvel", file.fileName() + ":\n" + text);
    return;
  }
  for (const auto& [name, text] : facts.rows) facts_->addRow(FromLocal(name) + ":", new QLabel(FromLocal(text)));
  for (const std::string& index : facts.index_files) indexes_->addItem(FromLocal(index));
  for (const std::string& index : facts.missing_index_files) indexes_->addItem(FromLocal(index) + "  (missing)");
  // A placeholder row, so an empty list reads as "no index files" rather than as a failed read.
  if (indexes_->count() == 0) indexes_->addItem("(no index files)");
  statusBar()->showMessage("Ready");
}

// The whole menu bar goes off as well, so Quit and About cannot be used while the component's own
// windows are running.
void MainWindow::SetBusy(bool busy) {
  open_->setEnabled(!busy);
  for (QAction* action : table_actions_) action->setEnabled(!busy);
  menuBar()->setEnabled(!busy);
}

void MainWindow::Run(const QString& what, const std::function<unsigned(TkxSorvelU&)>& op) {
  if (path_.isEmpty()) return;
  QFileInfo file(path_);
  // A fresh TTable and component are built for each operation. The table is declared before
  // sorvel, so it outlives the component that points at it.
  TTable table(nullptr);
  table.DatabaseName = file.absolutePath().toStdString();
  table.TableName = file.fileName().toStdString();
  TkxSorvelU sorvel(nullptr);
  sorvel.DataSet = &table;
  sorvel.VisiMode = visible_->isChecked();
  sorvel.ShowResult = report_->isChecked();
  statusBar()->showMessage(what + "...");
  SetBusy(true);
  unsigned result = 0;
  QString failure;
  try {
    // With ShowResult on, the component reports the result itself, so the window builds its own
    // failure text only when ShowResult is off; this avoids reporting the same failure twice.
    result = op(sorvel);
    if (result != 0 && !sorvel.ShowResult) failure = FromLocal(EngineFailureText(result));
  } catch (const std::exception& e) {
    failure = FromLocal(e.what());
  }
  // The table is closed whether the operation returned or threw, before the facts are read again.
  table.Close();
  SetBusy(false);
  if (!failure.isEmpty()) QMessageBox::warning(this, "kxSorvel", what + " failed:\n" + failure);
  // SetBusy(false) has re-enabled every action; Refresh then disables them again if the table no
  // longer reads. With false, that failure is shown only in the status bar.
  Refresh(false);
  if (facts_->rowCount() == 0) return;  // the status bar says why
  // For example, Pack returning 0 with no exception gives "Pack: done"; any other combination
  // gives the failed form.
  statusBar()->showMessage(result == 0 && failure.isEmpty() ? what + ": done"
                                                            : what + QString(": failed (error %1)").arg(result));
}

}  // namespace kx::app
