// The Qt widgets that show the core's windows: the main frame with its menu bar, client area
// and scroll bars, and the modal dialogs built from templates.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <functional>

#include "platform/core/model.h"
#include "platform/file_dialog.h"

namespace qtb {

// Calls coming from Qt that would run program code are held back while a caption or cursor
// change lets Qt repaint in the middle of a command.
bool Pumping();
// Lets Qt show a new caption or cursor at once, without taking user input.
void Pump();

// Takes user input for a moment (PeekMessage): only modeless dialogs act on it.
void PumpForModeless();
// Whether the dialog's controls may act now: always outside a pump, modeless ones in one.
bool TakesInput(WORD dialog);

QIcon ProgramIcon();
QWidget* WidgetOf(WORD handle);

class ClientArea : public QWidget {
 public:
  ClientArea(WORD window, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The wheel and the keys scroll the view: the same scroll codes as the bars send.
  void wheelEvent(QWheelEvent* event) override;
  // The left button as WM_LBUTTONDOWN.
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  WORD window_;
  int downWheel_ = 0, acrossWheel_ = 0;
};

// Whole wheel notches in the event, positive away from the user; finer wheels add up in
// *accumulated. A horizontal target also takes a vertical wheel.
int WheelNotches(QWheelEvent* event, int* accumulated, bool horizontal);

// A scroll bar whose position only the program sets: every action becomes a scroll code.
class ProgramScrollBar : public QScrollBar {
 public:
  // send(code, position) delivers the scroll message.
  ProgramScrollBar(Qt::Orientation orientation, QWidget* parent,
                   std::function<void(int code, int position)> send);
  void Show(const pcore::ScrollBar& state);
  // A wheel notch sends a page step instead of lines (the main window's bars).
  void SetWheelPages(bool pages) { wheelPages_ = pages; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // A bar with the focus shows it with a frame, as the style draws focus.
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::function<void(int, int)> send_;
  int tracked_ = 0;  // where the thumb is dragged to
  int wheel_ = 0;    // wheel movement short of a notch
  bool wheelPages_ = false;
};

class MainFrame : public QMainWindow {
 public:
  explicit MainFrame(pcore::Window& window);
  ClientArea* Client() const { return client_; }
  ProgramScrollBar* Bar(int bar) const;
  void BuildMenuBar(HMENU menu);
  void ShowMenuItem(pcore::MenuItem& item);
  // Lays out client and bars; answers the client size.
  QSize Layout();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  WORD window_;
  QWidget* body_;
  ClientArea* client_;
  ProgramScrollBar* horizontal_;
  ProgramScrollBar* vertical_;
};

// The Open and Save dialogs: the request's rules apply while the dialog is up (the default
// extension, a folder or file that must exist, the replace question), so a refused name keeps
// the dialog open.
class ProgramFileDialog : public QFileDialog {
 public:
  ProgramFileDialog(QWidget* parent, bool save, const OPENFILENAME& request);
  // The chosen path with the default extension applied.
  const std::string& Chosen() const { return chosen_; }
  // Whether the user was asked, and agreed, to replace the chosen file.
  bool Confirmed() const { return confirmed_; }

 public:
  void accept() override;

 private:
  DWORD flags_;
  std::string extension_;
  LPCSTR filter_;
  std::string chosen_;
  bool confirmed_ = false;
};

class TemplateDialog : public QDialog {
 public:
  TemplateDialog(pcore::Window& dialog, QWidget* parent);
  void ShowControl(pcore::Window& control);
  // Dialog units to pixels with this dialog's font.
  QRect ToPixels(int x, int y, int width, int height) const;

 public:
  void reject() override;

 private:
  void Build(pcore::Window& dialog);
  // Dialog units across to pixels, widenings included.
  int ColumnX(int x) const;
  QRect Place(const DialogItemTemplate& item) const;
  // Pixels the control's content needs across (its text, a few digits for a field).
  int NeededWidth(const QWidget* widget) const;
  // Widens the control's column when its content does not fit; true when it did.
  bool Fit(const pcore::Window& control);
  // Places every control and sizes the dialog.
  void Arrange();

  struct Widening {
    int at;  // dialog units across: everything from here on moves by extra pixels
    int extra;
  };
  WORD dialog_;
  int baseX_, baseY_;
  std::vector<Widening> widenings_;
  bool arranged_ = false;
};

}  // namespace qtb
