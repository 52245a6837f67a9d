// The choice of backend: the one place that knows every backend by name.
#include "platform/choice/backend_choice.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/backend_registry.h"
#include "platform/backends/headless_backend.h"
#include "platform/backends/terminal_backend.h"
#include "platform/system_platform.h"

namespace kx {

void UseTerminalBackend() {
  auto backend = std::make_unique<TerminalBackend>(STDERR_FILENO);
  backend->AttachKeyboard(STDIN_FILENO);
  InstallPlatform(std::make_unique<SystemPlatform>(std::move(backend)));
}

void UseHeadlessBackend() {
  InstallPlatform(std::make_unique<SystemPlatform>(std::make_unique<HeadlessBackend>()));
}

bool UseQtBackend(std::string* why_not) {
  BackendOpener open = FindBackendOpener("qt");
#ifdef KX_QT_MODULE
  // Loaded only now: a program that never shows real windows never loads
  // Qt (linking it would cost every run of the tool tens of milliseconds).
  // The module registers itself and finds the platform in the program.
  if (!open && !dlopen(KX_QT_MODULE, RTLD_NOW | RTLD_GLOBAL)) {
    *why_not = std::string("the Qt backend cannot be loaded: ") + dlerror();
    return false;
  }
  open = FindBackendOpener("qt");
#endif
  if (!open) {
    *why_not = "this build has no Qt backend (Qt 6 Widgets was not found when it was configured)";
    return false;
  }
  std::unique_ptr<WindowBackend> backend = open(why_not);
  if (!backend) return false;
  InstallPlatform(std::make_unique<SystemPlatform>(std::move(backend)));
  return true;
}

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
