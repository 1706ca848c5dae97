// The Qt widgets that show the core's windows: the main frame with its menu bar, client area
// and scroll bars, and the modal dialogs built from templates.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QScrollBar>
#include <QWidget>
#include <functional>

#include "platform/core/model.h"

namespace qtb {

// Calls coming from Qt that would run program code are held back while a caption or cursor
// change lets Qt repaint in the middle of a command.
bool Pumping();
// Lets Qt show a new caption or cursor at once, without taking user input.
void Pump();

QIcon ProgramIcon();
QWidget* WidgetOf(WORD handle);

class ClientArea : public QWidget {
 public:
  ClientArea(WORD window, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WORD window_;
};

// A scroll bar whose position only the program sets: every action becomes a scroll code.
class ProgramScrollBar : public QScrollBar {
 public:
  // send(code, position) delivers the scroll message.
  ProgramScrollBar(Qt::Orientation orientation, QWidget* parent,
                   std::function<void(int code, int position)> send);
  void Show(const pcore::ScrollBar& state);

 private:
  std::function<void(int, int)> send_;
  int proposal_ = 0;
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
  void resizeEvent(QResizeEvent* event) override;

 private:
  WORD window_;
  QWidget* body_;
  ClientArea* client_;
  ProgramScrollBar* horizontal_;
  ProgramScrollBar* vertical_;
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
  WORD dialog_;
  int baseX_, baseY_;
};

}  // namespace qtb
