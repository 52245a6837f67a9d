// The virtual platform for tests.
#include "platform/choice/virtual_platform.h"

#include <algorithm>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/std_ctrls.h"

namespace kx {

// The backend gets two hooks. The first logs each window event through Note, stamped with the
// virtual time. The second runs after each pump: it logs "pump" only once LogPumps(true) has been
// called, and then calls the OnPump hook if one is set.
VirtualPlatform::VirtualPlatform()
    : backend_([this](const std::string& e) { Note(e); }, [this] {
        if (log_pumps_) Note("pump");
        if (on_pump_) on_pump_();
      }) {}

// Each entry starts with the virtual time of the event; for example, after Sleep(100) a box is
// logged as "t=100 box ...".
void VirtualPlatform::Note(const std::string& event) { log_.push_back("t=" + std::to_string(now_) + " " + event); }

void VirtualPlatform::Sleep(std::uint32_t ms) {
  Note("sleep " + std::to_string(ms));
  sleeps_.push_back(ms);
  // Apart from this line, only WaitForWork moves now_, and neither ever moves it backward.
  now_ += ms;
}

int VirtualPlatform::MessageBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  Note("box " + caption + ": " + text);
  boxes_.push_back(Box{now_, text, caption, type});
  // When no answer is queued, the box gets IDOK. Queued answers are used once each, in the order
  // AnswerBox added them.
  if (box_answers_.empty()) return IDOK;
  int answer = box_answers_.front();
  box_answers_.pop_front();
  return answer;
}

void VirtualPlatform::TypeAt(std::int64_t t, const std::string& text, const std::string& combo) {
  script_.push_back(Action{t, combo, text, -1});
  // The sort is stable, so actions scheduled for the same time are posted in the order they were
  // scripted.
  std::stable_sort(script_.begin(), script_.end(), [](const Action& a, const Action& b) { return a.t < b.t; });
}

void VirtualPlatform::SelectAt(std::int64_t t, int index, const std::string& combo) {
  script_.push_back(Action{t, combo, "", index});
  std::stable_sort(script_.begin(), script_.end(), [](const Action& a, const Action& b) { return a.t < b.t; });
}

void VirtualPlatform::PollInput(TApplication& app) {
  // Every action due at or before now_ is posted in this one call; later actions stay queued until
  // a later poll, or until WaitForWork advances the clock to them.
  while (!script_.empty() && script_.front().t <= now_) {
    Action action = script_.front();
    script_.pop_front();
    // The input goes to whatever combo box of that name is on top when the
    // input is handled; with none there, it is lost, as a key press would be.
    auto target = [name = action.combo]() -> TComboBox* {
      TForm* form = Screen->ActiveForm();
      return form ? dynamic_cast<TComboBox*>(form->FindComponent(name)) : nullptr;
    };
    // A select of -1 marks a typing action. A selection action has empty text, so the loop below
    // posts nothing for it.
    if (action.select >= 0) {
      app.PostInput([target, index = action.select] {
        if (TComboBox* combo = target()) combo->UserSelect(index);
      });
    }
    // Each character is a separate posted input, so other queued work can run between the
    // characters of one string.
    for (char c : action.text) {
      app.PostInput([target, c] {
        if (TComboBox* combo = target()) combo->UserType(c);
      });
    }
  }
}

bool VirtualPlatform::WaitForWork(std::int64_t deadline_ms) {
  // next is -1 when no scripted input remains.
  std::int64_t next = script_.empty() ? -1 : script_.front().t;
  // The earlier of the deadline and the next scripted action wins. With a deadline of 300 and an
  // action at 500, time moves to 300. With a deadline of -1 and an action at 500, it moves to 500.
  if (deadline_ms >= 0 && (next < 0 || deadline_ms < next)) next = deadline_ms;
  // With no timer and no scripted action, nothing can arrive, so false ends the modal display.
  if (next < 0) return false;
  // When the chosen time has already passed, now_ stays where it is and the loop simply runs
  // again.
  if (next > now_) now_ = next;
  return true;
}

ScopedVirtualPlatform::ScopedVirtualPlatform() {
  // The raw pointer is taken before ownership moves into the platform slot. It stays usable until
  // the destructor installs the previous platform.
  auto platform = std::make_unique<VirtualPlatform>();
  platform_ = platform.get();
  previous_ = InstallPlatform(std::move(platform));
  Application->Reset();
  Screen->Cursor = crDefault;
}

ScopedVirtualPlatform::~ScopedVirtualPlatform() {
  // The reset happens while the virtual platform is still installed. The VirtualPlatform that
  // InstallPlatform returns is discarded, so platform_ must not be used after this.
  Application->Reset();
  InstallPlatform(std::move(previous_));
}

}  // namespace kx
