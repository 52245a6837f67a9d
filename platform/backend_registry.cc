// The registry of backends by name.
#include "platform/backend_registry.h"

#include <map>

namespace kx {
namespace {

// A function-local static, so the map exists on first use even when a backend registers from a
// static initializer in another file or a loaded module.
std::map<std::string, BackendOpener>& Openers() {
  static std::map<std::string, BackendOpener> openers;
  return openers;
}

}  // namespace

// A later registration under the same name replaces the earlier opener.
void RegisterBackendOpener(const std::string& name, BackendOpener opener) { Openers()[name] = opener; }

BackendOpener FindBackendOpener(const std::string& name) {
  auto it = Openers().find(name);
  return it == Openers().end() ? nullptr : it->second;
}

}  // namespace kx
