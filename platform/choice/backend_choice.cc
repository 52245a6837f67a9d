// The choice of backend: the one place that knows every backend by name.
#include "platform/choice/backend_choice.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/backends/headless_backend.h"
#include "platform/backends/terminal_backend.h"
#include "platform/system_platform.h"
#ifdef KX_WITH_QT
#include "platform/backends/qt/qt_backend.h"
#endif

namespace kx {

void UseTerminalBackend() {
  auto backend = std::make_unique<TerminalBackend>(STDERR_FILENO);
  backend->AttachKeyboard(STDIN_FILENO);
  InstallPlatform(std::make_unique<SystemPlatform>(std::move(backend)));
}

void UseHeadlessBackend() {
  InstallPlatform(std::make_unique<SystemPlatform>(std::make_unique<HeadlessBackend>()));
}

#ifdef KX_WITH_QT
bool QtBackendBuiltIn() { return true; }

bool UseQtBackend(std::string* why_not) {
  std::unique_ptr<QtBackend> qt = QtBackend::Open(why_not);
  if (!qt) return false;
  InstallPlatform(std::make_unique<SystemPlatform>(std::move(qt)));
  return true;
}
#else
bool QtBackendBuiltIn() { return false; }

bool UseQtBackend(std::string* why_not) {
  *why_not = "this build has no Qt backend (Qt 6 Widgets was not found when it was configured)";
  return false;
}
#endif

BackendKind UseBackend(BackendKind wanted) {
  switch (wanted) {
    case BackendKind::kHeadless: UseHeadlessBackend(); return wanted;
    case BackendKind::kTerminal: UseTerminalBackend(); return wanted;
    case BackendKind::kQt: break;
  }
  std::string why_not;
  if (UseQtBackend(&why_not)) return BackendKind::kQt;
  std::fprintf(stderr, "kxsorvel: no windows: %s; showing them on the terminal instead\n", why_not.c_str());
  UseTerminalBackend();
  return BackendKind::kTerminal;
}

}  // namespace kx
