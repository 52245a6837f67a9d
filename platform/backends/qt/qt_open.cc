// Opening Qt's GUI for the backend, without letting Qt end the process when
// there is no display.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "platform/application.h"
#include "platform/backends/qt/qt_backend.h"

namespace kx {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Whether a local X display (":N" or ":N.S") accepts a connection; Qt ends
// the process with a fatal error when it cannot open the display it is given.
bool LocalXDisplayAnswers(const std::string& display) {
  std::string number = display.substr(1, display.find('.') - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = "/tmp/.X11-unix/X" + number;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

bool DisplayThere(std::string* why_not) {
  std::string platform = Env("QT_QPA_PLATFORM");
  if (platform.rfind("offscreen", 0) == 0 || platform.rfind("minimal", 0) == 0) return true;
  if (!Env("WAYLAND_DISPLAY").empty()) return true;
  std::string display = Env("DISPLAY");
  if (display.empty()) {
    *why_not = "no display (DISPLAY is not set; QT_QPA_PLATFORM=offscreen draws off screen)";
    return false;
  }
  if (display[0] == ':' && !LocalXDisplayAnswers(display)) {
    *why_not = "the display " + display + " does not answer";
    return false;
  }
  return true;
}

// The fonts of the form descriptions, by the names they were designed with,
// fall back on look-alikes that a Linux desktop has.
void AddFontSubstitutes() {
  QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Liberation Sans", "Arial", "DejaVu Sans"});
  QFont::insertSubstitutions("Helvetica", {"Nimbus Sans", "Liberation Sans", "Arial", "DejaVu Sans"});
}

}  // namespace

std::unique_ptr<QtBackend> QtBackend::Open(std::string* why_not) {
  if (!QApplication::instance()) {
    if (!DisplayThere(why_not)) return nullptr;
    // Made once and kept for the life of the process: Qt wants one
    // application object, and its arguments must outlive it.
    static int argc = 1;
    static char name[] = "kxsorvel";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  if (!qobject_cast<QApplication*>(QApplication::instance())) {
    *why_not = "the program's Qt application has no widgets";
    return nullptr;
  }
  AddFontSubstitutes();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    Screen->Width = screen->geometry().width();
    Screen->Height = screen->geometry().height();
  }
  return std::unique_ptr<QtBackend>(new QtBackend());
}

}  // namespace kx
