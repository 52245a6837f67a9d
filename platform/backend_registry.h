// Backends by name, for the code that chooses one (choice/) without the
// platform core knowing any of them.
//
// A backend that can be built apart (the Qt one, a module loaded only when
// a program asks for real windows, so that a program that never shows them
// never loads Qt) registers its opener here when it is loaded or linked.
#pragma once

#include <memory>
#include <string>

#include "platform/window_backend.h"

namespace kx {

// Opens the backend; null, with the reason in *why_not, when it cannot.
using BackendOpener = std::unique_ptr<WindowBackend> (*)(std::string* why_not);

void RegisterBackendOpener(const std::string& name, BackendOpener opener);
// Null when no backend of that name has registered.
BackendOpener FindBackendOpener(const std::string& name);

}  // namespace kx
