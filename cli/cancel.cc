/*
 * Routes SIGINT and SIGTERM to the real engine's atomic cancel flag. OnSignal only stores true in
 * it and CancelAsked only reads it. Both do nothing until CatchCancelSignals has fetched the flag.
 */
#include "cli/cancel.h"

#include <signal.h>

#include <atomic>

#include "engine/real/real_engine.h"

namespace kx::cli {
namespace {

std::atomic<bool>* cancel_flag = nullptr;

void OnSignal(int) {
  if (cancel_flag) cancel_flag->store(true);  // lock-free: safe in a handler
}

}  // namespace

void CatchCancelSignals() {
  cancel_flag = RealEngineCancelFlag();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool CancelAsked() { return cancel_flag && cancel_flag->load(); }

}  // namespace kx::cli
