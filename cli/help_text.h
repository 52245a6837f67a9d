// What `kxsorvel help COMMAND` and `kxsorvel COMMAND --help` print: what the
// command does, its options and an example.
#pragma once

#include <string>

namespace kx::cli {

// The help of COMMAND, or null for a command the tool does not have.
const char* CommandHelp(const std::string& command);

// The commands that have help, space-separated (for completion and usage).
const char* CommandNames();

}  // namespace kx::cli
