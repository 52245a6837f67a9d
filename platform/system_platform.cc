// The system platform, the seam's installation and the Windows calls that go
// through it.
#include "platform/system_platform.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "platform/application.h"

namespace kx {
namespace {

// A function-local static, so the default platform (a SystemPlatform over the base WindowBackend)
// is built on first use; CurrentPlatform and InstallPlatform read and replace this one slot.
std::unique_ptr<Platform>& Installed() {
  static std::unique_ptr<Platform> platform =
      std::make_unique<SystemPlatform>(std::make_unique<WindowBackend>());
  return platform;
}

}  // namespace

SystemPlatform::SystemPlatform(std::unique_ptr<WindowBackend> backend) : backend_(std::move(backend)) {}

std::int64_t SystemPlatform::NowMs() {
  using namespace std::chrono;
  // steady_clock is monotonic but its epoch is unspecified, so only differences between two NowMs
  // values carry meaning.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemPlatform::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int SystemPlatform::MessageBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  return backend_->MessageBox(text, caption, type);
}

void SystemPlatform::PollInput(TApplication& app) { backend_->PollInput(app); }

bool SystemPlatform::WaitForWork(std::int64_t deadline_ms) {
  // A negative deadline means no deadline and becomes -1 (no limit); otherwise the wait is the
  // time left, never below 0. Example: deadline 1200 at 1000 gives 200.
  std::int64_t wait = deadline_ms < 0 ? -1 : std::max<std::int64_t>(deadline_ms - NowMs(), 0);
  // The backend takes an int, so long waits are clamped to INT_MAX.
  if (backend_->WaitForInput(static_cast<int>(std::min<std::int64_t>(wait, INT_MAX)))) return true;
  // No input can come: without a timer to wait for, nothing can happen.
  if (deadline_ms < 0) return false;
  // Sleeps at most 50 ms and still returns true, so the caller checks its timers again. Example:
  // wait 200 sleeps 50; a deadline already passed (wait 0) sleeps not at all.
  if (wait > 0) Sleep(static_cast<std::uint32_t>(wait < 50 ? wait : 50));
  return true;
}

Platform& CurrentPlatform() { return *Installed(); }

std::unique_ptr<Platform> InstallPlatform(std::unique_ptr<Platform> platform) {
  // Returns the platform it replaces, so a caller can put it back later.
  std::unique_ptr<Platform> previous = std::move(Installed());
  Installed() = std::move(platform);
  return previous;
}

void Sleep(DWORD milliseconds) { CurrentPlatform().Sleep(milliseconds); }

// Truncated to DWORD, so the count wraps the way the Windows tick count does.
DWORD GetTickCount() { return static_cast<DWORD>(CurrentPlatform().NowMs()); }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  // A null text shows as empty and a null caption as "Error"; the owner window is not used.
  return CurrentPlatform().MessageBox(text ? text : "", caption ? caption : "Error", type);
}

bool PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  return Application->PostMessage(window, msg, wparam, lparam);
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  return Application->SendMessage(window, msg, wparam, lparam);
}

}  // namespace kx
