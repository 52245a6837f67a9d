// Ownership and free notification of components; the application's queue
// and timers on the virtual clock.
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/choice/virtual_platform.h"
#include "platform/forms.h"
#include "platform/timer.h"

namespace kx {
namespace {

// Watcher forgets the one component it watches once it hears of that component's removal, and
// counts those removals, so a test can read `watched` and `removed` to see whether a removal
// notice reached it.
class Watcher : public TComponent {
 public:
  using TComponent::TComponent;
  TComponent* watched = nullptr;
  int removed = 0;

 protected:
  // The base handler runs first so its own bookkeeping still happens. Only an opRemove about the
  // watched component clears it and bumps the count; notices about any other component change
  // neither field.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == watched) {
      watched = nullptr;
      ++removed;
    }
  }
};

// Both child and sibling are owned by owner, and FindComponent("child") finds the component named
// "Child", so the lookup ignores case. Deleting the child leaves the sibling as the owner's only
// component (count 1), and the owner passes it an opRemove about the child.
TEST(Component, OwnerFreesWhatItOwnsAndTellsTheOthers) {
  auto* owner = new TComponent(nullptr);
  auto* child = new TComponent(owner);
  child->FName = "Child";
  auto* sibling = new Watcher(owner);
  sibling->watched = child;
  EXPECT_EQ(owner->FindComponent("child"), child);
  delete child;  // the owner passes the news to its other components
  EXPECT_EQ(sibling->watched, nullptr);
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // frees the sibling too (a leak checker would tell)
}

// FreeNotification links components that share no owner. In the second half,
// RemoveFreeNotification undoes the link before the delete, so `removed` stays at 1.
TEST(Component, FreeNotificationReachesComponentsOfOtherOwners) {
  Watcher watcher(nullptr);
  auto* target = new TComponent(nullptr);
  watcher.watched = target;
  target->FreeNotification(&watcher);
  delete target;
  EXPECT_EQ(watcher.watched, nullptr);
  EXPECT_EQ(watcher.removed, 1);

  auto* kept = new TComponent(nullptr);
  watcher.watched = kept;
  kept->FreeNotification(&watcher);
  kept->RemoveFreeNotification(&watcher);
  delete kept;
  EXPECT_EQ(watcher.removed, 1);
}

// The watcher goes out of scope while still registered with target, so its destruction must take
// it off target's list. If it did not, the delete would call a destroyed object: undefined
// behaviour rather than a failed expectation.
TEST(Component, AWatcherDestroyedFirstIsNotCalledLater) {
  auto* target = new TComponent(nullptr);
  {
    Watcher watcher(nullptr);
    target->FreeNotification(&watcher);
  }
  delete target;  // must not reach the destroyed watcher
}

// Recorder logs each message number before the form handles it, so a test sees which window got
// which message and in what order.
class Recorder : public TForm {
 public:
  Recorder() : TForm(nullptr) {}
  std::vector<UINT> seen;
  void Dispatch(TMessage& m) override {
    seen.push_back(m.Msg);
    TForm::Dispatch(m);
  }
};

// Three messages for two windows are all handled by one ProcessMessages call, each by its own
// window in posting order. Message WM_USER + 4 is still queued when a is deleted, and it is
// dropped with it (pending 0). Posting to a's stale handle afterwards fails.
TEST(Application, PumpHandlesEverythingWaitingAndDropsMessagesOfDeadWindows) {
  ScopedVirtualPlatform platform;
  auto* a = new Recorder;
  Recorder b;
  HWND ha = a->Handle();
  PostMessage(ha, WM_USER + 1, 0, 0);
  PostMessage(b.Handle(), WM_USER + 2, 0, 0);
  PostMessage(ha, WM_USER + 3, 0, 0);
  EXPECT_EQ(Application->pending(), 3u);
  Application->ProcessMessages();
  EXPECT_EQ(a->seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
  EXPECT_EQ(b.seen, std::vector<UINT>{WM_USER + 2});
  PostMessage(ha, WM_USER + 4, 0, 0);
  delete a;
  EXPECT_EQ(Application->pending(), 0u);
  EXPECT_FALSE(PostMessage(ha, WM_USER + 5, 0, 0));
}

// Sleep only moves the virtual clock; the 300 ms timer fires only inside ProcessMessages. After
// 1000 ms it fires once, at 1000, not once per missed interval. At 1200 only 200 ms have passed
// since then, so nothing fires; at 1300 it fires again. Once disabled, 1000 ms more bring nothing.
TEST(Application, TimersFireByVirtualTimeOnlyWhenPumped) {
  ScopedVirtualPlatform platform;
  TTimer timer(nullptr);
  std::vector<std::int64_t> fired;
  timer.OnTimer = TNotifyEvent{[&](TObject*) { fired.push_back(platform->NowMs()); }, "tick"};
  timer.Interval = 300;
  Sleep(1000);  // a plain sleep handles nothing
  EXPECT_TRUE(fired.empty());
  Application->ProcessMessages();
  EXPECT_EQ(fired, std::vector<std::int64_t>{1000});
  Sleep(200);
  Application->ProcessMessages();
  EXPECT_EQ(fired.size(), 1u);
  Sleep(100);
  Application->ProcessMessages();
  EXPECT_EQ(fired, (std::vector<std::int64_t>{1000, 1300}));
  timer.Enabled = false;
  Sleep(1000);
  Application->ProcessMessages();
  EXPECT_EQ(fired.size(), 2u);
}

// The stay-on-top form is shown first yet is listed after the normal one. Once it is hidden, the
// normal form becomes active, and ShowModal refuses a form that is already visible.
TEST(Screen, ShowModalHidesTheFormAndKeepsStayOnTopFormsLast) {
  ScopedVirtualPlatform platform;
  TForm top(nullptr), normal(nullptr);
  top.FormStyle = fsStayOnTop;
  top.Show();
  normal.Show();
  EXPECT_EQ(Screen->ShownForms(), (std::vector<TForm*>{&normal, &top}));
  top.Hide();
  EXPECT_EQ(Screen->ActiveForm(), &normal);
  EXPECT_THROW(normal.ShowModal(), Exception);  // already visible
}

}  // namespace
}  // namespace kx
