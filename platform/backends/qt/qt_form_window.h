// A form's top-level window in the Qt backend, and how each control is
// mirrored onto a Qt widget.
//
// QtFormWindow is the frame: a top-level widget that holds the client area
// (the form's ClientWidth x ClientHeight) inset by the frame's width, paints
// a raised dialog frame around it when the window manager draws none, and
// turns the window manager's close request into WM_CLOSE for the form, as a
// person's close key would be. Labels have no window of their own, so the
// form window keeps a QLabel for each one it has met.
#pragma once

#include <QWidget>
#include <map>

#include "platform/windows_api.h"

class QComboBox;
class QLabel;
class QProgressBar;

namespace kx {

class TComboBox;
class TControl;
class TFont;
class TForm;
class TLabel;
class TProgressBar;

class QtFormWindow : public QWidget {
 public:
  QtFormWindow(HWND handle, Qt::WindowFlags flags, int frame);
  QWidget* client() { return client_; }
  int frame() const { return frame_; }
  // The QLabel that mirrors `label`, made on first use; those of labels the
  // form no longer has are dropped.
  QLabel* LabelFor(const TLabel* label);
  void DropLabelsNotOn(const TForm& form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  HWND handle_;
  int frame_;
  QWidget* client_;
  std::map<const TLabel*, QLabel*> labels_;
};

// The Qt font and text colour of a control's font (pixel sizes: a negative
// height is the character height, a positive one the cell height).
QFont QtFont(const TFont& font);
void SetTextColour(QWidget* widget, const TFont& font);

void MirrorLabel(const TLabel& label, QLabel* widget, int client_width);
void MirrorCombo(const TComboBox& combo, QComboBox* widget);
void MirrorBar(const TProgressBar& bar, QProgressBar* widget);

}  // namespace kx
