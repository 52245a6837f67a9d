// kxsorvel-gui: open a table, see its properties and indexes, and pack it,
// regenerate its indexes or change its level, block size or language driver
// through the component, with the component's own windows.
//
// Usage: kxsorvel-gui [TABLE]
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "app/main_window.h"
#include "engine/real/real_engine.h"
#include "platform/choice/backend_choice.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("kxSorvel");
  QApplication::setApplicationName("kxsorvel-gui");
  QApplication::setApplicationVersion(KX_VERSION);
  std::string why_not;
  if (!kx::UseQtBackend(&why_not)) {  // the program's own QApplication is there: only a fault gets here
    std::fprintf(stderr, "kxsorvel-gui: %s\n", why_not.c_str());
    return 1;
  }
  kx::UseRealEngine();
  kx::app::MainWindow window;
  window.show();
  if (argc > 1) window.OpenTable(QString::fromLocal8Bit(argv[1]));
  return app.exec();
}
