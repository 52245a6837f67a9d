// QtFormWindow and the mirroring of controls onto widgets.
#include "platform/backends/qt/qt_form_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/progress_bar.h"
#include "platform/std_ctrls.h"

namespace kx {
namespace {

// The length is passed, so bytes are read by size rather than up to a zero byte; each byte becomes
// the code point of the same value.
QString FromAnsi(const AnsiString& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }

Qt::Alignment QtAlignment(TAlignment a) {
  // Vertical alignment is always top; only the horizontal part follows the control, with left for
  // any other value.
  switch (a) {
    case taCenter: return Qt::AlignHCenter | Qt::AlignTop;
    case taRightJustify: return Qt::AlignRight | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
  }
}

// A system colour (0xFF0000nn) keeps the style's own.
bool IsSystemColour(TColor colour) { return (static_cast<std::uint32_t>(colour) & 0xFF000000u) != 0; }

}  // namespace

QtFormWindow::QtFormWindow(HWND handle, Qt::WindowFlags flags, int frame)
    : QWidget(nullptr, flags), handle_(handle), frame_(frame), client_(new QWidget(this)) {
  // The client is a child of the frame widget, inset by the frame width; with frame 0 it sits at
  // the corner.
  client_->move(frame, frame);
  // Fills the window's background colour under the frame lines that paintEvent draws.
  setAutoFillBackground(true);
}

QLabel* QtFormWindow::LabelFor(const TLabel* label) {
  // operator[] inserts a null entry for a new label, so the QLabel is made on the first call only.
  QLabel*& widget = labels_[label];
  if (!widget) {
    // A child of the client area, so a label's FLeft and FTop are client coordinates.
    widget = new QLabel(client_);
    widget->setTextFormat(Qt::PlainText);
  }
  return widget;
}

void QtFormWindow::DropLabelsNotOn(const TForm& form) {
  const auto& controls = form.Controls();
  for (auto it = labels_.begin(); it != labels_.end();) {
    // Linear search of the form's controls for each kept label; erase returns the next iterator,
    // so the loop advances only when nothing was erased.
    if (std::find(controls.begin(), controls.end(), it->first) == controls.end()) {
      delete it->second;
      it = labels_.erase(it);
    } else {
      ++it;
    }
  }
}

void QtFormWindow::paintEvent(QPaintEvent*) {
  // With frame 0 the window manager's frame, or none, is used, and nothing is drawn.
  if (frame_ <= 0) return;
  // A raised two-pixel edge, the rest of the frame in the window's colour.
  QPainter p(this);
  const QPalette& pal = palette();
  QRect r = rect().adjusted(0, 0, -1, -1);
  // The outer ring is light on the top and left and shadowed on the bottom and right, which makes
  // the edge look raised.
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Shadow));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // The second ring lies one pixel inside the first, in the softer Midlight and Dark shades.
  r.adjust(1, 1, -1, -1);
  p.setPen(pal.color(QPalette::Midlight));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
  // The form decides: a modal one ends with mrCancel, another hides.
  event->ignore();
  Application->PostMessage(handle_, WM_CLOSE, 0, 0);
}

QFont QtFont(const TFont& font) {
  QFont f(FromAnsi(font.FName));
  // A negative height is the pixel size itself; a positive cell height is cut to four fifths, e.g.
  // 20 becomes 16 while -13 stays 13, and the result is at least 1, also for height 0.
  int height = std::abs(font.FHeight);
  // A cell height holds the internal leading too: about a fifth of it.
  f.setPixelSize(std::max(font.FHeight < 0 ? height : height * 4 / 5, 1));
  f.setBold(font.FStyle.Contains(fsBold));
  f.setItalic(font.FStyle.Contains(fsItalic));
  f.setUnderline(font.FStyle.Contains(fsUnderline));
  f.setStrikeOut(font.FStyle.Contains(fsStrikeOut));
  return f;
}

void SetTextColour(QWidget* widget, const TFont& font) {
  QPalette pal = widget->palette();
  if (IsSystemColour(font.FColor)) {
    // A system colour takes the parent's text colour; without a parent the widget keeps its own.
    if (QWidget* parent = widget->parentWidget()) pal.setColor(QPalette::WindowText, parent->palette().color(QPalette::WindowText));
  } else {
    // TColor is 0x00BBGGRR.
    auto c = static_cast<std::uint32_t>(font.FColor);
    // e.g. 0x000080FF gives red 0xFF, green 0x80 and blue 0x00.
    pal.setColor(QPalette::WindowText, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  }
  widget->setPalette(pal);
}

void MirrorLabel(const TLabel& label, QLabel* widget, int client_width) {
  const TFont& font = label.EffectiveFont();
  QString text = FromAnsi(label.FCaption);
  // Text and font are set only when they differ, so an unchanged label costs no relayout at each
  // pump.
  if (widget->text() != text) widget->setText(text);
  QFont qfont = QtFont(font);
  if (widget->font() != qfont) widget->setFont(qfont);
  SetTextColour(widget, font);
  widget->setAlignment(QtAlignment(label.FAlignment));
  // The height is never less than what Qt needs to show the text.
  int height = std::max(label.FHeight, widget->sizeHint().height());
  if (label.FAlign == alTop || label.FAlign == alBottom) {
    // Top- or bottom-aligned labels span the whole client width from x 0; only FTop comes from the
    // label.
    widget->setGeometry(0, label.FTop, client_width, height);
  } else {
    // AutoSize labels take Qt's width for the text instead of FWidth.
    int width = label.FAutoSize ? widget->sizeHint().width() : label.FWidth;
    widget->setGeometry(label.FLeft, label.FTop, width, height);
  }
  widget->setVisible(label.FVisible);
}

void MirrorCombo(const TComboBox& combo, QComboBox* widget) {
  // Blocks the box's signals while this function changes it, so nothing done here is reported as a
  // change.
  QSignalBlocker quiet(widget);
  widget->setEditable(combo.FStyle == csDropDown || combo.FStyle == csSimple);
  int count = combo.FItems.Count();
  bool same = widget->count() == count;
  // Stops at the first difference; the entries are rebuilt only when the count or any text
  // differs.
  for (int i = 0; same && i < count; ++i) same = widget->itemText(i) == FromAnsi(combo.FItems.Get(i));
  if (!same) {
    widget->clear();
    for (int i = 0; i < count; ++i) widget->addItem(FromAnsi(combo.FItems.Get(i)));
  }
  bool from_code = false;
  if (widget->currentIndex() != combo.FItemIndex) {
    // An FItemIndex of -1 clears the selection.
    widget->setCurrentIndex(combo.FItemIndex);
    from_code = true;
  }
  // lineEdit() is null when the style is neither csDropDown nor csSimple, and the text step is
  // then skipped.
  if (QLineEdit* edit = widget->lineEdit()) {
    // The line edit has signals of its own, blocked separately.
    QSignalBlocker quiet_edit(edit);
    QString text = FromAnsi(combo.FText);
    if (edit->text() != text) {
      edit->setText(text);
      from_code = true;
    }
    // A text put there from code is selected, so that typing replaces it.
    if (from_code) edit->selectAll();
  }
  QFont qfont = QtFont(combo.EffectiveFont());
  if (widget->font() != qfont) widget->setFont(qfont);
  widget->setGeometry(combo.FLeft, combo.FTop, combo.FWidth, combo.FHeight);
  widget->setVisible(combo.FVisible);
}

void MirrorBar(const TProgressBar& bar, QProgressBar* widget) {
  // No percentage text is drawn on the bar.
  widget->setTextVisible(false);
  // The range is set only when an end changed, since setRange can clamp the current value.
  if (widget->minimum() != bar.FMin || widget->maximum() != bar.FMax) widget->setRange(bar.FMin, bar.FMax);
  if (widget->value() != bar.FPosition) widget->setValue(bar.FPosition);
  widget->setGeometry(bar.FLeft, bar.FTop, bar.FWidth, bar.FHeight);
  widget->setVisible(bar.FVisible);
}

}  // namespace kx
