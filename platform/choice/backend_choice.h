// Which backend a program's windows reach a person through, chosen when the
// program runs.
//
// The platform core knows no backend by name; a program (or a test) picks
// one here, and this is the one place that knows them all: headless (nothing
// drawn, message boxes as text on stderr), the terminal (windows as lines of
// text on stderr, keys from stdin) and, when the build has Qt, real windows.
// Qt is chosen only when it is asked for and a display is there (or Qt's
// offscreen platform is asked for with QT_QPA_PLATFORM=offscreen);
// otherwise the program falls back to the terminal, and says why.
#pragma once

#include <string>

namespace kx {

enum class BackendKind { kHeadless, kTerminal, kQt };

// The system platform with the terminal backend: drawing on stderr when it
// is a terminal (nothing when it is not) and keys from stdin when both are
// terminals. What a command-line tool calls once at start.
void UseTerminalBackend();
// The system platform with the headless backend.
void UseHeadlessBackend();
// The system platform with real windows, when the build has Qt and a display
// can be opened. False, with the reason in *why_not, when it cannot; the
// installed platform is then left as it was. The Qt backend is a module
// (libkxqt.so) loaded at the first call, unless the program links it.
bool UseQtBackend(std::string* why_not);

// Installs the backend asked for; kQt falls back to the terminal with a
// note on stderr when Qt cannot be used. Returns what was installed.
BackendKind UseBackend(BackendKind wanted);

}  // namespace kx
