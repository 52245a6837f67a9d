// The Qt backend: window handles, showing, mirroring, input and waiting.
#include "platform/backends/qt/qt_backend.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "platform/application.h"
#include "platform/backend_registry.h"
#include "platform/backends/qt/qt_form_window.h"
#include "platform/forms.h"
#include "platform/platform.h"
#include "platform/progress_bar.h"
#include "platform/std_ctrls.h"

namespace kx {
namespace {

// The person's change reaches the combo box in turn with the application's
// messages, and only if the box still exists by then.
void PostToCombo(HWND handle, std::function<void(TComboBox&)> act) {
  Application->PostInput([handle, act = std::move(act)] {
    // Application->FindControl resolves the handle only when the posted input runs, and the cast
    // skips a handle that no longer names a combo box.
    if (auto* combo = dynamic_cast<TComboBox*>(Application->FindControl(handle))) act(*combo);
  });
}

Qt::WindowFlags FormFlags(const TCreateParams& params) {
  Qt::WindowFlags flags = Qt::Window;
  // Requires every bit of WS_CAPTION, not just one of them.
  if ((params.Style & WS_CAPTION) == WS_CAPTION) {
    flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // System menu, minimize and maximize buttons are added only to a titled window; a frameless
    // one ignores these bits.
    if (params.Style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (params.Style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (params.Style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    // No title bar: nothing of the window manager's, the frame is ours.
    flags = Qt::Dialog | Qt::FramelessWindowHint;
  }
  // Topmost applies with or without a title bar.
  if (params.ExStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

Qt::CursorShape QtCursor(TCursor cursor) {
  switch (cursor) {
    // Only the hourglass has its own shape; every other cursor becomes the arrow.
    case crHourGlass: return Qt::WaitCursor;
    default: return Qt::ArrowCursor;
  }
}

// Known by name as soon as this backend is loaded (as a module) or linked.
const bool kRegistered = [] {
  // A captureless lambda converts to the plain function pointer BackendOpener and turns the
  // unique_ptr<QtBackend> into a unique_ptr<WindowBackend>.
  RegisterBackendOpener("qt", [](std::string* why_not) -> std::unique_ptr<WindowBackend> {
    return QtBackend::Open(why_not);
  });
  return true;
}();

}  // namespace

QtBackend::~QtBackend() {
  // Pops the one override cursor SetCursor may have pushed.
  if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
  for (auto& [handle, window] : windows_) {
    // Only form windows are deleted here; child widgets belong to their form's window and go with
    // it.
    if (window.form) delete window.widget;
  }
}

HWND QtBackend::CreateWindowHandle(TWinControl& control, const TCreateParams& params) {
  HWND handle = WindowBackend::CreateWindowHandle(control, params);
  // The entry exists before any widget, with widget and form null; the widget is attached below.
  Window& w = windows_[handle] = Window{&control, nullptr, nullptr};
  if (auto* form = dynamic_cast<TForm*>(&control)) {
    // A form draws its own frame only when it has no title bar and asks for a border, thick frame
    // or modal dialog frame; e.g. with frame 3 and a 200x100 client, the window is 206x106 with
    // the client at (3,3).
    bool own_frame = (params.Style & WS_CAPTION) != WS_CAPTION &&
                     ((params.ExStyle & WS_EX_DLGMODALFRAME) || (params.Style & (WS_BORDER | WS_THICKFRAME)));
    int frame = own_frame ? form->FrameWidth() : 0;
    w.form = new QtFormWindow(handle, FormFlags(params), frame);
    w.widget = w.form;
    w.form->setWindowTitle(QString::fromLatin1(params.Caption.c_str()));
    w.form->client()->resize(form->FClientWidth, form->FClientHeight);
    w.form->setGeometry(params.X, params.Y, form->FClientWidth + 2 * frame, form->FClientHeight + 2 * frame);
    return handle;
  }
  // A child sits on its parent form's client area, on the parent's widget when the parent is not a
  // form, or is top-level when the parent handle is unknown.
  auto parent = windows_.find(params.WndParent);
  QWidget* on = parent == windows_.end() ? nullptr
                : parent->second.form       ? parent->second.form->client()
                                            : parent->second.widget.data();
  if (dynamic_cast<TComboBox*>(&control)) {
    auto* combo = new QComboBox(on);
    // Editable here so that lineEdit() exists for the connection below; MirrorCombo later sets
    // editability from the combo's style.
    combo->setEditable(true);
    // activated and textEdited come only from the person's actions, not from changes made by code,
    // so only those are posted back.
    QObject::connect(combo, &QComboBox::activated, [handle](int index) {
      PostToCombo(handle, [index](TComboBox& c) { c.UserSelect(index); });
    });
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [handle](const QString& text) {
      PostToCombo(handle, [text = text.toLatin1().toStdString()](TComboBox& c) { c.UserEdit(text); });
    });
    w.widget = combo;
  } else if (dynamic_cast<TProgressBar*>(&control)) {
    w.widget = new QProgressBar(on);
  } else {
    // Any other windowed control gets a plain QWidget that Mirror only places and shows or hides.
    w.widget = new QWidget(on);
  }
  w.widget->setGeometry(params.X, params.Y, params.Width, params.Height);
  return handle;
}

void QtBackend::DestroyWindowHandle(HWND window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  // When a form went first, its children's QPointers are already null, and deleting null does
  // nothing.
  delete it->second.widget;  // a form's window takes its children along
  windows_.erase(it);
}

void QtBackend::ShowWindow(HWND window, bool visible) {
  auto it = windows_.find(window);
  // A handle whose widget went with its form is ignored.
  if (it == windows_.end() || !it->second.widget) return;
  if (!visible) {
    it->second.widget->hide();
    return;
  }
  if (auto* form = dynamic_cast<TForm*>(it->second.control)) {
    // Mirrored before show(), so the window first appears with the controls' current state.
    Mirror(*form);
    // Modality is set before show(), since Qt applies a change to a visible window only once it is
    // shown again.
    it->second.widget->setWindowModality(form->Modal() ? Qt::ApplicationModal : Qt::NonModal);
    // Uses the form's current place, which may differ from the CreateParams position used when the
    // window was made.
    it->second.widget->move(form->FLeft, form->FTop);
  }
  it->second.widget->show();
  if (QGuiApplication::platformName() != "offscreen") {  // which can neither raise nor activate
    it->second.widget->raise();
    it->second.widget->activateWindow();
  }
}

void QtBackend::Mirror(TForm& form) {
  auto it = windows_.find(form.Handle());
  // Only form handles have a QtFormWindow; anything else is ignored.
  if (it == windows_.end() || !it->second.form) return;
  QtFormWindow* window = it->second.form;
  QFont font = QtFont(form.FFont);
  // Setting a font only when it differs avoids a relayout at every pump.
  if (window->font() != font) window->setFont(font);
  for (TControl* c : form.Controls()) {
    if (auto* label = dynamic_cast<TLabel*>(c)) {
      // Labels have no handle; each is mirrored onto a QLabel kept by the form window, laid out
      // within the client width.
      MirrorLabel(*label, window->LabelFor(label), form.FClientWidth);
      continue;
    }
    auto* control = dynamic_cast<TWinControl*>(c);
    if (!control) continue;
    control->HandleNeeded();  // a shown form's controls all have their windows
    QWidget* widget = WidgetOf(control->Handle());
    if (auto* combo = dynamic_cast<TComboBox*>(control)) {
      // The casts rely on CreateWindowHandle having made a QComboBox for every TComboBox and a
      // QProgressBar for every TProgressBar.
      MirrorCombo(*combo, static_cast<QComboBox*>(widget));
    } else if (auto* bar = dynamic_cast<TProgressBar*>(control)) {
      MirrorBar(*bar, static_cast<QProgressBar*>(widget));
    } else if (widget) {
      widget->setGeometry(control->FLeft, control->FTop, control->FWidth, control->FHeight);
      widget->setVisible(control->FVisible);
    }
  }
  // Runs after the loop, so labels taken off the form since the last pump lose their QLabel.
  window->DropLabelsNotOn(form);
}

void QtBackend::Paint(const std::vector<TForm*>& shown_forms) {
  for (TForm* form : shown_forms) {
    // A form without a handle has no window to mirror onto.
    if (form->HandleAllocated()) Mirror(*form);
  }
  // What was just mirrored reaches the screen now, not at the next pump: a
  // run may not pump again for a while.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtBackend::SetCursor(TCursor wanted) {
  if (wanted == cursor_) return;
  // Qt keeps override cursors on a stack: the previous one is popped before a new one is pushed,
  // so at most one of this backend's is on it, and crDefault leaves none.
  if (cursor_ != crDefault) QApplication::restoreOverrideCursor();
  if (wanted != crDefault) QApplication::setOverrideCursor(QtCursor(wanted));
  cursor_ = wanted;
}

int QtBackend::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  QString body = QString::fromLatin1(text.c_str());
  // Windows line ends become Qt's; plain text format keeps characters such as < literal.
  body.replace("\r\n", "\n");
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(caption.c_str()), body, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  // The box has only OK whatever type asks for, so IDOK is the only result.
  return IDOK;
}

// One pass over pending events, without waiting; the application argument is not used.
void QtBackend::PollInput(TApplication&) { QCoreApplication::processEvents(); }

bool QtBackend::WaitForInput(int timeout_ms) {
  bool shown = false;
  // Only visible form windows count as something a person could act on.
  for (const auto& [handle, window] : windows_) shown = shown || (window.form && window.form->isVisible());
  if (!shown && timeout_ms < 0) return false;  // no window, no person to wait for
  // Qt's event loop sleeps until an event comes; the timer's own event ends
  // the wait when the platform's next timer is due.
  QTimer timer;
  // With a negative timeout no timer is started, and the wait lasts until some event arrives.
  if (timeout_ms >= 0) {
    timer.setSingleShot(true);
    timer.start(timeout_ms);
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // True means a wait happened, not that input came.
  return true;
}

QWidget* QtBackend::WidgetOf(HWND window) const {
  auto it = windows_.find(window);
  // data() yields null once the widget was deleted along with its form.
  return it == windows_.end() ? nullptr : it->second.widget.data();
}

QWidget* QtBackend::ClientOf(HWND window) const {
  auto it = windows_.find(window);
  // Null also for child controls, since only forms have a client area.
  return it == windows_.end() || !it->second.form ? nullptr : it->second.form->client();
}

}  // namespace kx
