// The main frame: menu bar from the menu resource, the client area showing the framebuffer the
// program paints, and two scroll bars that only report.
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

#include "platform/core/window_size.h"
#include "platform/menu.h"
#include "platform/qt/qt_widgets.h"
#include "platform/scroll.h"
#include "platform/window.h"

namespace qtb {

ClientArea::ClientArea(WORD window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("clientArea");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  pcore::Window* window = pcore::FindWindow(window_);
  if (!window || window->pixels.empty()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  static_assert(sizeof(pcore::Rgb) == 3);
  const QImage image(reinterpret_cast<const uchar*>(window->pixels.data()), window->clientWidth,
                     window->clientHeight, window->clientWidth * 3, QImage::Format_RGB888);
  painter.drawImage(0, 0, image);
  // Area the framebuffer does not cover yet (a resize still on its way) shows the background.
  if (width() > window->clientWidth) {
    painter.fillRect(window->clientWidth, 0, width() - window->clientWidth, height(), Qt::white);
  }
  if (height() > window->clientHeight) {
    painter.fillRect(0, window->clientHeight, width(), height() - window->clientHeight, Qt::white);
  }
}

ProgramScrollBar::ProgramScrollBar(Qt::Orientation orientation, QWidget* parent,
                                   std::function<void(int, int)> send)
    : QScrollBar(orientation, parent), send_(std::move(send)) {
  // The "Scroll here" menu would move the bar without an action.
  setContextMenuPolicy(Qt::PreventContextMenu);
  setSingleStep(1);
  // No page size: the thumb keeps a fixed small size, whatever the range, as the program's
  // ranges (0 to 1 for a fitting image) say nothing about a visible share.
  setPageStep(0);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    // Qt's proposal is in sliderPosition(); putting the current value back vetoes it, and the
    // program sets the position itself if it wants to.
    proposal_ = sliderPosition();
    setSliderPosition(value());
    int code = -1;
    switch (action) {
      case SliderSingleStepSub:
        code = SB_LINEUP;
        break;
      case SliderSingleStepAdd:
        code = SB_LINEDOWN;
        break;
      case SliderPageStepSub:
        code = SB_PAGEUP;
        break;
      case SliderPageStepAdd:
        code = SB_PAGEDOWN;
        break;
      case SliderToMinimum:
        code = SB_TOP;
        break;
      case SliderToMaximum:
        code = SB_BOTTOM;
        break;
      case SliderMove:
        code = SB_THUMBTRACK;
        break;
      default:
        break;
    }
    if (code >= 0 && !Pumping()) send_(code, code == SB_THUMBTRACK ? proposal_ : 0);
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    if (Pumping()) return;
    send_(SB_THUMBPOSITION, proposal_);
    send_(SB_ENDSCROLL, 0);
  });
}

void ProgramScrollBar::Show(const pcore::ScrollBar& state) {
  const QSignalBlocker blocker(this);
  setRange(std::min(state.minimum, state.maximum), std::max(state.minimum, state.maximum));
  setValue(state.position);
  proposal_ = state.position;
}

MainFrame::MainFrame(pcore::Window& window) : window_(window.handle) {
  setObjectName("OrvanelMainWindow");
  setAttribute(Qt::WA_DeleteOnClose, false);
  body_ = new QWidget(this);
  setCentralWidget(body_);
  client_ = new ClientArea(window.handle, body_);
  const WORD handle = window.handle;
  const auto sender = [handle](UINT message) {
    return [handle, message](int code, int position) {
      SendMessage(WindowFromWord(handle), message, static_cast<WPARAM>(code),
                  MAKELPARAM(static_cast<WORD>(position), 0));
    };
  };
  horizontal_ = new ProgramScrollBar(Qt::Horizontal, body_, sender(WM_HSCROLL));
  horizontal_->setObjectName("horizontalScrollBar");
  vertical_ = new ProgramScrollBar(Qt::Vertical, body_, sender(WM_VSCROLL));
  vertical_->setObjectName("verticalScrollBar");
  horizontal_->Show(window.horizontal);
  vertical_->Show(window.vertical);
  setWindowTitle(QString::fromUtf8(window.text.c_str()));
  if (window.icon) setWindowIcon(ProgramIcon());
  if (window.menu) BuildMenuBar(window.menu);
  // Size the frame so that the client area starts as the core's.
  const int barWidth = vertical_->sizeHint().width();
  const int barHeight = horizontal_->sizeHint().height();
  resize(window.clientWidth + barWidth,
         window.clientHeight + barHeight + menuBar()->sizeHint().height());
}

ProgramScrollBar* MainFrame::Bar(int bar) const {
  return bar == SB_VERT ? vertical_ : horizontal_;
}

void MainFrame::BuildMenuBar(HMENU menu) {
  menuBar()->clear();
  pcore::Menu* bar = pcore::FindMenu(menu);
  if (!bar) return;
  const WORD handle = window_;
  for (pcore::MenuItem& top : bar->items) {
    if (!top.popup) continue;
    QMenu* popup = menuBar()->addMenu(QString::fromUtf8(top.text.c_str()));
    top.backend = popup->menuAction();
    for (pcore::MenuItem& item : pcore::FindMenu(top.popup)->items) {
      if (item.flags & MF_SEPARATOR) {
        popup->addSeparator();
        continue;
      }
      QAction* action = popup->addAction(QString::fromUtf8(item.text.c_str()));
      item.backend = action;
      const UINT id = item.id;
      connect(action, &QAction::triggered, this, [handle, id, action] {
        if (Pumping()) return;
        SendMessage(WindowFromWord(handle), WM_COMMAND, id, 0);
        // Qt toggles a checkable action on its own; the program's state is the one shown.
        pcore::Window* window = pcore::FindWindow(handle);
        if (!window) return;
        if (pcore::MenuItem* current = pcore::FindMenuItem(window->menu, id, MF_BYCOMMAND)) {
          if (current->backend == action) {
            static_cast<MainFrame*>(WidgetOf(handle))->ShowMenuItem(*current);
          }
        }
      });
      ShowMenuItem(item);
    }
    ShowMenuItem(top);
  }
}

void MainFrame::ShowMenuItem(pcore::MenuItem& item) {
  auto* action = static_cast<QAction*>(item.backend);
  if (!action) return;
  action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
  const bool checked = item.flags & MF_CHECKED;
  // Only a marked item is checkable, so unmarked items show no empty check box.
  action->setCheckable(checked);
  action->setChecked(checked);
}

QSize MainFrame::Layout() {
  const int barWidth = vertical_->sizeHint().width();
  const int barHeight = horizontal_->sizeHint().height();
  const int width = std::max(0, body_->width() - barWidth);
  const int height = std::max(0, body_->height() - barHeight);
  client_->setGeometry(0, 0, width, height);
  vertical_->setGeometry(width, 0, barWidth, height);
  horizontal_->setGeometry(0, height, width, barHeight);
  return QSize(width, height);
}

void MainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A new desktop palette is the system colour change the program repaints for.
  if (event->type() == QEvent::PaletteChange && !Pumping()) {
    PostMessage(WindowFromWord(window_), WM_SYSCOLORCHANGE, 0, 0);
  }
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // The program decides: the frame's close is a WM_CLOSE for its message loop.
  event->ignore();
  PostMessage(WindowFromWord(window_), WM_CLOSE, 0, 0);
}

void MainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The central widget gets its size from the layout only after this returns.
  QMetaObject::invokeMethod(
      this,
      [this] {
        const QSize size = Layout();
        pcore::Window* window = pcore::FindWindow(window_);
        if (!window) return;
        if (Pumping()) {
          window->pendingWidth = size.width();
          window->pendingHeight = size.height();
          return;
        }
        window->pendingWidth = window->pendingHeight = -1;
        pcore::ClientResized(*window, size.width(), size.height());
        client_->update();
      },
      Qt::QueuedConnection);
}

}  // namespace qtb
