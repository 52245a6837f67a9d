// Ctrl-C and SIGTERM in the tool: the running change stops at its next safe
// point (engine/real/real_engine.h), the table is left as it was, and the
// tool exits 130. A second signal changes nothing: it only asks again.
#pragma once

namespace kx::cli {

constexpr int kCancelledStatus = 130;

// Routes SIGINT and SIGTERM to the engine's cancel flag.
void CatchCancelSignals();
// Whether a cancel was asked for.
bool CancelAsked();

}  // namespace kx::cli
