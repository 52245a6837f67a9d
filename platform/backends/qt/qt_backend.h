// The Qt backend: the platform's windows as Qt 6 widgets on a real display
// (or on Qt's offscreen platform).
//
// A form becomes a top-level widget of its client size plus its frame, at
// the place its CreateParams give (centred when the form asks for it: the
// screen's size is the primary screen's, in Qt's device-independent pixels,
// so a form laid out at 96 pixels per inch keeps its proportions on a
// high-DPI screen). The style bits become window flags: with WS_CAPTION the
// window manager draws a title bar; without it the window has none and this
// backend draws the dialog frame itself; WS_EX_TOPMOST stays on top. Labels,
// the combo box and the progress bar are mirrored at every pump (Paint):
// place, size, text, font and colour from the control, entries and selection
// of a combo box, range and position of a bar. The screen's cursor becomes
// Qt's override cursor as soon as it is set (the hourglass during a run).
//
// Input: PollInput is one pass of Qt's event processing; what the person
// does to a combo box (typing into its text field, choosing an entry) and
// the window manager's close request come back as the application's input
// and messages, so they run in turn with the platform's own. A modal loop
// waits in Qt's event loop until an event comes or its next timer is due.
// A message box is a QMessageBox with the caption and text given and one OK
// button, shown modally until the person closes it.
#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/window_backend.h"

class QWidget;

namespace kx {

class QtFormWindow;

class QtBackend : public WindowBackend {
 public:
  // Opens Qt's GUI: the program's QApplication when it has one, else one made
  // once for the process. Null, with the reason in *why_not, when there is no
  // display to open (Qt would end the process otherwise).
  static std::unique_ptr<QtBackend> Open(std::string* why_not);
  ~QtBackend() override;

  HWND CreateWindowHandle(TWinControl& control, const TCreateParams& params) override;
  void DestroyWindowHandle(HWND window) override;
  void ShowWindow(HWND window, bool visible) override;
  void Paint(const std::vector<TForm*>& shown_forms) override;
  void SetCursor(TCursor cursor) override;
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;
  void PollInput(TApplication& app) override;
  bool WaitForInput(int timeout_ms) override;

  // The widget behind a handle (a form's top-level window or a child
  // control), and a form's client area; null for an unknown handle.
  QWidget* WidgetOf(HWND window) const;
  QWidget* ClientOf(HWND window) const;

 private:
  QtBackend() = default;
  struct Window {
    TWinControl* control;
    QPointer<QWidget> widget;
    QtFormWindow* form = nullptr;  // for a form's handle
  };
  void Mirror(TForm& form);

  std::map<HWND, Window> windows_;
  TCursor cursor_ = crDefault;
};

}  // namespace kx
