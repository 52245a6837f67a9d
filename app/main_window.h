// The main window of kxsorvel-gui: one table at a time, its facts and its
// index files, and the component's operations on it.
//
// Every operation goes through TkxSorvelU exactly as an application's would:
// a TTable for the table's folder and name, the component pointed at it with
// "Show progress window" as VisiMode and "Report results" as ShowResult, so
// the progress window, the pickers and the component's message box are the
// component's own windows. While one runs, the window takes no other
// command (the component keeps no busy state of its own). A failure shows
// the engine's words; an error raised by an operation is shown the same way.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QFormLayout;
class QLabel;
class QListWidget;

namespace kx {
class TkxSorvelU;
}

namespace kx::app {

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  // Opens the table at `path` (a file dialog when empty).
  void OpenTable(const QString& path);

 private:
  void ChooseTable();
  // Reads the table's facts again; a failure is shown in a message box when
  // `report` is set, else in the status bar only (after an operation,
  // whose own report has said it already).
  void Refresh(bool report);
  // Runs one of the component's operations on the open table.
  void Run(const QString& what, const std::function<unsigned(TkxSorvelU&)>& op);
  void SetBusy(bool busy);

  QString path_;
  QLabel* title_;
  QFormLayout* facts_;
  QListWidget* indexes_;
  QCheckBox* visible_;
  QCheckBox* report_;
  QList<QAction*> table_actions_;
  QAction* open_;
};

}  // namespace kx::app
