// TApplication and TScreen.
#include "platform/application.h"

#include <algorithm>

#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/timer.h"

namespace kx {
namespace {

// The one application and the one screen. Application and Screen are constant pointers to them, so
// every caller shares one queue, one timer list and one form list.
TApplication the_application;
TScreen the_screen;

// A handler that keeps posting must not keep one pump from returning.
constexpr std::size_t kMaxMessagesPerPump = 100000;

}  // namespace

TApplication* const Application = &the_application;
TScreen* const Screen = &the_screen;

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::ProcessMessages() {
  CurrentPlatform().PollInput(*this);
  // Messages that handlers post during the drain are handled in the same pump, up to the cap.
  // Whatever is left stays queued for the next call.
  for (std::size_t n = 0; n < kMaxMessagesPerPump && HandleOneQueued(); ++n) {
  }
  std::int64_t now = CurrentPlatform().NowMs();
  std::vector<TTimer*> due;
  // The due timers are collected first, because a timer handler may start or stop timers and so
  // change timers_ while it is being walked.
  for (const TimerEntry& e : timers_) {
    if (e.due <= now) due.push_back(e.timer);
  }
  for (TTimer* t : due) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [t](const TimerEntry& e) { return e.timer == t; });
    if (it == timers_.end()) continue;  // stopped by an earlier handler
    // The next due time counts from now, not from the missed due time, so a late timer fires once
    // instead of catching up. It is set before the handler runs, so a restart inside the handler
    // wins.
    it->due = now + it->interval;
    t->Timer();
  }
  Paint();
}

bool TApplication::HandleMessage() {
  CurrentPlatform().PollInput(*this);
  // Queued items go before timers. Either way the screen is painted before returning.
  if (HandleOneQueued() || FireOneDueTimer()) {
    Paint();
    return true;
  }
  Paint();
  // With no timers, -1 is passed on as the next due time.
  return CurrentPlatform().WaitForWork(NextTimerDue());
}

bool TApplication::HandleOneQueued() {
  if (queue_.empty()) return false;
  Queued q = std::move(queue_.front());
  queue_.pop_front();
  // Input runs whatever its window. A message whose window is no longer registered is dropped, yet
  // it still counts as handled, so the drain goes on.
  if (q.input) {
    q.input();
  } else if (TWinControl* control = FindControl(q.window)) {
    control->Dispatch(q.message);
  }
  return true;
}

bool TApplication::FireOneDueTimer() {
  std::int64_t now = CurrentPlatform().NowMs();
  for (TimerEntry& e : timers_) {
    // Fires only the first due timer, in list order. The others wait for later calls.
    if (e.due > now) continue;
    e.due = now + e.interval;
    e.timer->Timer();
    return true;
  }
  return false;
}

std::int64_t TApplication::NextTimerDue() const {
  // -1 means no timers.
  std::int64_t next = -1;
  for (const TimerEntry& e : timers_) {
    if (next < 0 || e.due < next) next = e.due;
  }
  return next;
}

void TApplication::Paint() { CurrentPlatform().Backend().Paint(Screen->ShownForms()); }

bool TApplication::PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  // A post to an unregistered window is refused and returns false. A send to one returns 0.
  if (!FindControl(window)) return false;
  queue_.push_back(Queued{window, TMessage{msg, wparam, lparam, 0}, {}});
  return true;
}

LRESULT TApplication::SendMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  TWinControl* control = FindControl(window);
  return control ? control->Perform(msg, wparam, lparam) : 0;
}

void TApplication::PostInput(std::function<void()> input) { queue_.push_back(Queued{nullptr, {}, std::move(input)}); }

void TApplication::RegisterWindow(HWND window, TWinControl* control) { windows_[window] = control; }

void TApplication::UnregisterWindow(HWND window) {
  windows_.erase(window);
  // Queued messages for the window are removed with it. Queued input is kept.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [window](const Queued& q) { return !q.input && q.window == window; }),
               queue_.end());
}

TWinControl* TApplication::FindControl(HWND window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second;
}

void TApplication::StartTimer(TTimer* timer, std::uint32_t interval_ms) {
  // Stopping the timer first keeps at most one entry per timer, so calling StartTimer again
  // restarts it with the new interval.
  StopTimer(timer);
  timers_.push_back(TimerEntry{timer, interval_ms, CurrentPlatform().NowMs() + interval_ms});
}

void TApplication::StopTimer(TTimer* timer) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [timer](const TimerEntry& e) { return e.timer == timer; }),
                timers_.end());
}

void TApplication::Reset() {
  // The window registry is left as it is.
  queue_.clear();
  timers_.clear();
}

TScreen::TScreen()
    : TComponent(nullptr), Cursor(this, "Cursor", FCursor, crDefault, [this](const TCursor& cursor) {
        FCursor = cursor;
        CurrentPlatform().Backend().SetCursor(cursor);
      }) {}

// Two passes keep the order within each group: normal forms come first, then stay-on-top forms, so
// those are drawn last, on top.
std::vector<TForm*> TScreen::ShownForms() const {
  std::vector<TForm*> shown;
  for (TForm* f : forms_) {
    if (f->FVisible && f->FFormStyle != fsStayOnTop) shown.push_back(f);
  }
  for (TForm* f : forms_) {
    if (f->FVisible && f->FFormStyle == fsStayOnTop) shown.push_back(f);
  }
  return shown;
}

TForm* TScreen::ActiveForm() const {
  std::vector<TForm*> shown = ShownForms();
  // The top shown form; null when no form is shown.
  return shown.empty() ? nullptr : shown.back();
}

}  // namespace kx
