// The main frame: menu bar from the menu resource, the client area showing the framebuffer the
// program paints, and two scroll bars that only report.
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QUrl>
#include <QWheelEvent>

#include "platform/core/window_size.h"
#include "platform/menu.h"
#include "platform/qt/qt_widgets.h"
#include "platform/resources.h"
#include "platform/scroll.h"
#include "platform/window.h"

namespace qtb {

namespace {

// The key of a command in the accelerator table of the menu's name, or nullptr.
const char* KeyOf(const std::string& menu, UINT id) {
  const AcceleratorTable* table = FindAcceleratorTable(menu.c_str());
  for (int i = 0; table && i < table->Count; ++i) {
    if (table->Items[i].Id == id) return table->Items[i].Key;
  }
  return nullptr;
}

void SendScroll(WORD window, UINT message, WPARAM code, int position = 0) {
  SendMessage(WindowFromWord(window), message, code, MAKELPARAM(static_cast<WORD>(position), 0));
}

}  // namespace

ClientArea::ClientArea(WORD window, QWidget* parent) : QWidget(parent), window_(window) {
  setObjectName("clientArea");
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The keys that scroll the view come here.
  setFocusPolicy(Qt::StrongFocus);
}

void ClientArea::wheelEvent(QWheelEvent* event) {
  // A sideways wheel, or Shift with the wheel, scrolls across.
  const bool across = event->angleDelta().x() != 0 || (event->modifiers() & Qt::ShiftModifier);
  const int notches = WheelNotches(event, across ? &acrossWheel_ : &downWheel_, across);
  if (Pumping()) return;
  for (int i = 0; i < std::abs(notches); ++i) {
    SendScroll(window_, across ? WM_HSCROLL : WM_VSCROLL, notches > 0 ? SB_PAGEUP : SB_PAGEDOWN);
  }
}

void ClientArea::keyPressEvent(QKeyEvent* event) {
  pcore::Window* window = pcore::FindWindow(window_);
  if (!window || Pumping()) {
    QWidget::keyPressEvent(event);
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    case Qt::Key_Up:
      SendScroll(window_, WM_VSCROLL, SB_LINEUP);
      break;
    case Qt::Key_Down:
      SendScroll(window_, WM_VSCROLL, SB_LINEDOWN);
      break;
    case Qt::Key_Left:
      SendScroll(window_, WM_HSCROLL, SB_LINELEFT);
      break;
    case Qt::Key_Right:
      SendScroll(window_, WM_HSCROLL, SB_LINERIGHT);
      break;
    case Qt::Key_PageUp:
      SendScroll(window_, shift ? WM_HSCROLL : WM_VSCROLL, SB_PAGEUP);
      break;
    case Qt::Key_PageDown:
      SendScroll(window_, shift ? WM_HSCROLL : WM_VSCROLL, SB_PAGEDOWN);
      break;
    case Qt::Key_Home:
      SendScroll(window_, shift ? WM_HSCROLL : WM_VSCROLL, SB_TOP);
      break;
    case Qt::Key_End: {
      // SB_BOTTOM leaves the view where it is; the thumb put at the end of the range reaches
      // the last row (or column).
      const pcore::ScrollBar& bar = shift ? window->horizontal : window->vertical;
      SendScroll(window_, shift ? WM_HSCROLL : WM_VSCROLL, SB_THUMBPOSITION,
                 std::max(bar.minimum, bar.maximum));
      SendScroll(window_, shift ? WM_HSCROLL : WM_VSCROLL, SB_ENDSCROLL);
      break;
    }
    case Qt::Key_Escape:
      PostMessage(WindowFromWord(window_), WM_KEYDOWN, VK_ESCAPE, 0);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void ClientArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || Pumping()) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  PostMessage(
      WindowFromWord(window_), WM_LBUTTONDOWN, 0,
      MAKELPARAM(static_cast<WORD>(std::max(0, at.x())), static_cast<WORD>(std::max(0, at.y()))));
  event->accept();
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

int WheelNotches(QWheelEvent* event, int* accumulated, bool horizontal) {
  const QPoint delta = event->angleDelta();
  if (horizontal) {
    *accumulated += delta.x() != 0 ? delta.x() : delta.y();
  } else {
    *accumulated += delta.y();
  }
  event->accept();
  const int notches = *accumulated / 120;
  *accumulated -= notches * 120;
  return notches;
}

ProgramScrollBar::ProgramScrollBar(Qt::Orientation orientation, QWidget* parent,
                                   std::function<void(int, int)> send)
    : QScrollBar(orientation, parent), send_(std::move(send)) {
  // The "Scroll here" menu would move the bar without an action.
  setContextMenuPolicy(Qt::PreventContextMenu);
  setSingleStep(1);
  // No page size: the thumb keeps a fixed small size unless the owner gives a visible share.
  setPageStep(0);
  // The thumb follows a drag by itself, but the value is the program's: it changes only by
  // SetScrollPos.
  setTracking(false);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    // Putting the current value back vetoes Qt's own move; the program sets the position
    // itself if it wants to.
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
      default:  // SliderMove after a drag: sliderReleased has reported it
        break;
    }
    if (code >= 0 && !Pumping()) send_(code, 0);
  });
  connect(this, &QAbstractSlider::sliderPressed, this, [this] { tracked_ = sliderPosition(); });
  connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) {
    tracked_ = position;
    if (!Pumping()) send_(SB_THUMBTRACK, position);
  });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] {
    if (Pumping()) return;
    send_(SB_THUMBPOSITION, tracked_);
    send_(SB_ENDSCROLL, 0);
  });
}

void ProgramScrollBar::Show(const pcore::ScrollBar& state) {
  const QSignalBlocker blocker(this);
  // A position set while the user drags (the program answering SB_THUMBTRACK) must not pull
  // the thumb away from the mouse: the release reports where the user let go.
  const bool dragging = isSliderDown();
  const int dragged = sliderPosition();
  setRange(std::min(state.minimum, state.maximum), std::max(state.minimum, state.maximum));
  setValue(state.position);
  if (dragging) setSliderPosition(dragged);
}

void ProgramScrollBar::paintEvent(QPaintEvent* event) {
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QStylePainter painter(this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = rect().adjusted(1, 1, -1, -1);
  focus.backgroundColor = palette().color(QPalette::Window);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  // Styles that draw no focus frame for a bar still get one.
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProgramScrollBar::focusInEvent(QFocusEvent* event) {
  QScrollBar::focusInEvent(event);
  update();
}

void ProgramScrollBar::focusOutEvent(QFocusEvent* event) {
  QScrollBar::focusOutEvent(event);
  update();
}

void ProgramScrollBar::keyPressEvent(QKeyEvent* event) {
  // Left and up go towards the start, as the bar's arrows do.
  int code = -1;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      code = SB_LINEUP;
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      code = SB_LINEDOWN;
      break;
    case Qt::Key_PageUp:
      code = SB_PAGEUP;
      break;
    case Qt::Key_PageDown:
      code = SB_PAGEDOWN;
      break;
    case Qt::Key_Home:
      code = SB_TOP;
      break;
    case Qt::Key_End:
      code = SB_BOTTOM;
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  event->accept();
  if (!Pumping()) send_(code, 0);
}

void ProgramScrollBar::wheelEvent(QWheelEvent* event) {
  const int notches = WheelNotches(event, &wheel_, orientation() == Qt::Horizontal);
  if (Pumping()) return;
  // Away from the user is up (or left). A notch is a page in the main window, lines in a
  // dialog.
  for (int i = 0; i < std::abs(notches); ++i) {
    if (wheelPages_) {
      send_(notches > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
    } else {
      for (int line = 0; line < QApplication::wheelScrollLines(); ++line)
        send_(notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
  }
}

MainFrame::MainFrame(pcore::Window& window) : window_(window.handle) {
  setObjectName("OrvanelMainWindow");
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Files dropped on the window reach the program when it accepts them (DragAcceptFiles).
  setAcceptDrops(true);
  body_ = new QWidget(this);
  setCentralWidget(body_);
  client_ = new ClientArea(window.handle, body_);
  // The keys that scroll the view work from the start, without a click into it first.
  setFocusProxy(client_);
  client_->setFocus();
  const WORD handle = window.handle;
  const auto sender = [handle](UINT message) {
    return [handle, message](int code, int position) {
      SendMessage(WindowFromWord(handle), message, static_cast<WPARAM>(code),
                  MAKELPARAM(static_cast<WORD>(position), 0));
    };
  };
  horizontal_ = new ProgramScrollBar(Qt::Horizontal, body_, sender(WM_HSCROLL));
  horizontal_->setObjectName("horizontalScrollBar");
  horizontal_->SetWheelPages(true);
  vertical_ = new ProgramScrollBar(Qt::Vertical, body_, sender(WM_VSCROLL));
  vertical_->setObjectName("verticalScrollBar");
  vertical_->SetWheelPages(true);
  // The window's own bars take no focus; the keys reach the view through the client area.
  horizontal_->setFocusPolicy(Qt::NoFocus);
  vertical_->setFocusPolicy(Qt::NoFocus);
  horizontal_->Show(window.horizontal);
  vertical_->Show(window.vertical);
  setWindowTitle(QString::fromUtf8(window.text.c_str()));
  if (window.icon) setWindowIcon(ProgramIcon());
  if (window.menu) BuildMenuBar(window.menu);
  // Size the frame so that the client area starts as the core's.
  const int barWidth = vertical_->sizeHint().width();
  const int barHeight = horizontal_->sizeHint().height();
  QSize wanted(window.clientWidth + barWidth,
               window.clientHeight + barHeight + menuBar()->sizeHint().height());
  // A large scale factor or a small screen: the first size fits what the screen offers, the
  // frame's decorations included once they are known; the client area is then smaller.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize decorations = frameGeometry().size() - geometry().size();
    wanted = wanted.boundedTo(screen->availableGeometry().size() - decorations);
  }
  resize(wanted);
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
      if (const char* key = KeyOf(bar->name, item.id)) action->setShortcut(QKeySequence(key));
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
  // The thumbs show the visible share: the ranges run to image extent - client extent.
  horizontal_->setPageStep(width);
  vertical_->setPageStep(height);
  return QSize(width, height);
}

void MainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A new desktop palette is the system colour change the program repaints for.
  if (event->type() == QEvent::PaletteChange && !Pumping()) {
    PostMessage(WindowFromWord(window_), WM_SYSCOLORCHANGE, 0, 0);
  }
}

namespace {

// The local files of a drag, in the order given.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toUtf8().toStdString());
  }
  return paths;
}

}  // namespace

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
  pcore::Window* window = pcore::FindWindow(window_);
  if (window && window->acceptsFiles && !LocalFiles(event->mimeData()).empty() && !Pumping()) {
    event->acceptProposedAction();
  }
}

void MainFrame::dropEvent(QDropEvent* event) {
  pcore::Window* window = pcore::FindWindow(window_);
  if (window && !Pumping() && pcore::DropFiles(*window, LocalFiles(event->mimeData()))) {
    event->acceptProposedAction();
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
