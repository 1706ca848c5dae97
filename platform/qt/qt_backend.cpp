// Qt presentation of the core's windows, dialogs, message boxes, file dialogs and cursor.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/file_rules.h"
#include "platform/core/window_size.h"
#include "platform/cursor.h"
#include "platform/message_box.h"
#include "platform/qt/qt_help.h"
#include "platform/qt/qt_widgets.h"
#include "platform/scroll.h"
#include "platform/window.h"

namespace qtb {

namespace {

// A count rather than a flag, because code run from processEvents may pump again; only the
// outermost pump brings it back to zero.
int gPumping = 0;
// True while this code has a wait cursor on Qt's override stack, so that each push is matched by
// one pop.
bool gWaitCursor = false;

// The cast is unchecked: pass only a main window here, never a dialog or control. The result is
// null before BackendMainCreated and after BackendMainDestroyed, so callers test it.
MainFrame* FrameOf(pcore::Window& window) {
  return static_cast<MainFrame*>(window.backend);
}

}  // namespace

ProgramFileDialog::ProgramFileDialog(QWidget* parent, bool save, const OPENFILENAME& request)
    : QFileDialog(parent, QString::fromUtf8(request.lpstrTitle ? request.lpstrTitle : "")),
      flags_(request.Flags),
      extension_(request.lpstrDefExt ? request.lpstrDefExt : ""),
      filter_(request.lpstrFilter) {
  // The checks sit in accept(), which must be able to keep the dialog open, so Qt's own dialog is
  // used.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The replace question is asked here, in the program's words, when the request wants it.
  setOption(QFileDialog::DontConfirmOverwrite);
  setWindowIcon(ProgramIcon());
}

// Runs when the user confirms a choice. The name is completed first, then the folder, the file and
// the replace question are checked; each early return leaves the dialog open and chosen_ as it
// was.
void ProgramFileDialog::accept() {
  const QStringList typed = selectedFiles();
  if (typed.isEmpty() || QFileInfo(typed.first()).isDir()) {
    QFileDialog::accept();  // opens the folder
    return;
  }
  // The file type chosen gives a name typed without extension its own.
  const auto index = static_cast<DWORD>(nameFilters().indexOf(selectedNameFilter()) + 1);
  // The index counts from 1, as nFilterIndex does: the second filter gives 2, and a filter not in
  // the list gives -1 + 1 = 0. Without a default extension the name stays as typed.
  const std::string path =
      extension_.empty() ? typed.first().toStdString()
                         : pcore::WithTypedExtension(typed.first().toStdString(), filter_, index,
                                                     extension_, (flags_ & OFN_FILEMUSTEXIST) != 0);
  // Built from the completed path, so the checks below look at the name that will be handed back.
  const QFileInfo file(QString::fromStdString(path));
  // Tested before the file itself, so a wrong folder gets its own message even when the file must
  // exist too.
  if ((flags_ & OFN_PATHMUSTEXIST) && !file.dir().exists()) {
    // Refused as a missing file is: the dialog stays open.
    QMessageBox::warning(
        this, windowTitle(),
        file.absolutePath() + "\nFolder not found.\nPlease verify the correct path was given.");
    return;
  }
  if ((flags_ & OFN_FILEMUSTEXIST) && !file.isFile()) {
    QMessageBox::warning(this, windowTitle(),
                         QString::fromStdString(path) +
                             "\nFile not found.\nPlease verify the correct file name was given.");
    return;
  }
  confirmed_ = false;
  if (acceptMode() == AcceptSave && (flags_ & OFN_OVERWRITEPROMPT) && file.isFile()) {
    // No is the default button, so pressing Enter at once keeps the existing file.
    if (QMessageBox::warning(
            this, windowTitle(), QString::fromStdString(pcore::ReplaceQuestion(path)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      return;
    }
    confirmed_ = true;
  }
  chosen_ = path;
  // Checked here already: the file dialog's own checks would look for the name as typed.
  QDialog::accept();
}

bool Pumping() {
  return gPumping > 0;
}

namespace {
// Only has a meaning while Pumping() is true; outside a pump TakesInput accepts input without
// looking at it.
bool gModelessInput = false;
}  // namespace

// Outside a pump every dialog may act. During Pump none may, and during PumpForModeless only a
// window that still exists and is marked modeless.
bool TakesInput(WORD dialog) {
  if (!Pumping()) return true;
  const pcore::Window* window = pcore::FindWindow(dialog);
  return gModelessInput && window && window->modeless;
}

void PumpForModeless() {
  // Only a modeless dialog's controls act meanwhile: the rest of the program is in a command.
  ++gPumping;
  gModelessInput = true;
  // User input is delivered to all widgets here, so handlers that start program actions have to
  // ask TakesInput first.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  gModelessInput = false;
  --gPumping;
}

// Lets painting and other pending events through in the middle of a command. User input is not
// discarded: Qt keeps it queued for a later round that accepts it.
void Pump() {
  if (!QCoreApplication::instance()) return;
  ++gPumping;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  --gPumping;
}

// Built on first use and kept. If the icon is not found the static stays null, and the next call
// looks again.
QIcon ProgramIcon() {
  static QIcon icon;
  if (icon.isNull()) {
    if (const IconImage* image = FindIcon("TELK")) {
      // This QImage only refers to the resource's pixels, at 4 bytes each (a row of 32 pixels is
      // 128 bytes); copy() gives the picture its own memory.
      const QImage picture(reinterpret_cast<const uchar*>(image->Pixels), image->Width,
                           image->Height, image->Width * 4, QImage::Format_ARGB32);
      icon = QIcon(QPixmap::fromImage(picture.copy()));
    }
  }
  return icon;
}

// Null both for an unknown handle and for a window that has no widget at the moment.
QWidget* WidgetOf(WORD handle) {
  pcore::Window* window = pcore::FindWindow(handle);
  return window ? static_cast<QWidget*>(window->backend) : nullptr;
}

}  // namespace qtb

namespace pcore {

using qtb::FrameOf;

void BackendNote(const std::string&) {}

int BackendScreenBits() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 24;
}

// With one plane, BackendScreenBits alone is the whole colour depth.
int BackendScreenPlanes() {
  return 1;
}

// The window's backend pointer is the handle to this frame until BackendMainDestroyed clears it
// and schedules the deletion.
void BackendMainCreated(Window& window) {
  window.backend = new qtb::MainFrame(window);
}

void BackendMainDestroyed(Window& window) {
  auto* frame = FrameOf(window);
  window.backend = nullptr;
  // The items' backend pointers belong to the frame's menus and would dangle once it is deleted,
  // so they are cleared for the bar and for its popups.
  if (Menu* bar = FindMenu(window.menu)) {
    for (MenuItem& top : bar->items) {
      top.backend = nullptr;
      if (Menu* popup = FindMenu(top.popup)) {
        for (MenuItem& item : popup->items) item.backend = nullptr;
      }
    }
  }
  if (frame) {
    frame->hide();
    // Deferred until control is back in the event loop, because the destruction may have been
    // started from one of the frame's own events.
    frame->deleteLater();
  }
}

void BackendShow(Window& window, int showState) {
  auto* widget = static_cast<QWidget*>(window.backend);
  if (!widget) return;
  if (showState == SW_HIDE) {
    widget->hide();
  } else if (showState == SW_SHOWFULLSCREEN) {
    widget->showFullScreen();
  } else if (widget->isFullScreen()) {
    // Any state other than hidden or full screen takes a full-screen window back to its normal
    // size.
    widget->showNormal();
  } else {
    // Only a top-level window that is not visible yet is fitted to the screen; showing a visible
    // one again keeps the user's size.
    const bool first = !widget->isVisible() && !widget->parentWidget();
    widget->show();
    // The frame's decorations are known once it is shown: a first size that left no room for
    // them is made smaller by them, so the whole frame stays on the screen.
    const QScreen* screen = widget->screen();
    if (first && screen) {
      const QSize area = screen->availableGeometry().size();
      const QSize frameSize = widget->frameGeometry().size();
      // Negative differences become 0, so the window only ever shrinks. With an area of 1920 x
      // 1040 and a frame of 1936 x 1030, over is 16 x 0 and only the width is reduced.
      const QSize over = (frameSize - area).expandedTo(QSize(0, 0));
      if (!over.isNull()) widget->resize(widget->size() - over);
    }
  }
}

void BackendCaption(Window& window) {
  auto* widget = static_cast<QWidget*>(window.backend);
  if (!widget) return;
  widget->setWindowTitle(QString::fromUtf8(window.text.c_str()));
  // Shows the new title even when a long command keeps the event loop from running.
  qtb::Pump();
}

void BackendMenuItemChanged(Window& owner, MenuItem& item) {
  if (auto* frame = FrameOf(owner)) frame->ShowMenuItem(item);
}

void BackendMenuBarChanged(Window& window) {
  auto* frame = FrameOf(window);
  if (!frame) return;
  // Built again once the event that changed it is done: an item may be changing its own menu.
  const HMENU menu = window.menu;
  // The frame is the call's context object, so Qt drops the queued call if the frame is deleted
  // first. The menu is captured as a handle, not as a reference to the window.
  QMetaObject::invokeMethod(
      frame, [frame, menu] { frame->BuildMenuBar(menu); }, Qt::QueuedConnection);
}

void BackendScrollChanged(Window& window, int bar) {
  // For SB_CTL the window is itself a scroll bar control and is refreshed through its dialog;
  // otherwise the bar belongs to the main frame.
  if (bar == SB_CTL) {
    BackendControlChanged(window);
    return;
  }
  if (auto* frame = FrameOf(window))
    frame->Bar(bar)->Show(bar == SB_VERT ? window.vertical : window.horizontal);
}

void BackendControlChanged(Window& control) {
  // A control has no widget before its dialog is built or after it is destroyed; there is nothing
  // to refresh then.
  if (!control.backend) return;
  if (auto* dialog = static_cast<qtb::TemplateDialog*>(qtb::WidgetOf(control.parent))) {
    dialog->ShowControl(control);
  }
}

void BackendFocus(Window& window) {
  if (auto* widget = static_cast<QWidget*>(window.backend)) widget->setFocus();
}

void BackendPresent(Window& window) {
  auto* frame = FrameOf(window);
  // repaint() draws before it returns, where update() would wait for the event loop. A hidden
  // frame is skipped.
  if (frame && frame->isVisible()) frame->Client()->repaint();
}

// Waits until Qt has events and lets Qt deliver them straight to the widgets. False tells the
// caller that no message was filled in.
bool BackendNextInput(MSG*, bool*) {
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  return false;
}

void BackendRunDialog(Window& dialog) {
  // Copied because the window may be destroyed while the dialog runs; after exec() it is looked up
  // again by this handle and the reference is not used.
  const WORD handle = dialog.handle;
  QWidget* parent = qtb::WidgetOf(dialog.owner);
  auto* widget = new qtb::TemplateDialog(dialog, parent);
  FindWindow(handle)->backend = widget;
  if (parent && parent->isVisible()) {
    // The template's position counts from the owner's client area.
    const DialogTemplate& t = *dialog.dialogTemplate;
    QWidget* origin = parent;
    // The main frame's own origin lies above its menu bar, so the client widget is the one to
    // count from.
    if (auto* frame = dynamic_cast<qtb::MainFrame*>(parent)) origin = frame->Client();
    widget->move(origin->mapToGlobal(widget->ToPixels(t.X, t.Y, 0, 0).topLeft()));
  }
  // Blocks until BackendEndDialog calls done(). The widget outlives the loop and is deleted in
  // BackendDialogDestroyed.
  widget->exec();
  if (Window* still = FindWindow(handle); still && !still->ended) {
    // Qt ended the loop on its own (the application is going away): count it as Cancel.
    still->ended = true;
    still->result = IDCANCEL;
  }
}

void BackendShowModeless(Window& dialog) {
  QWidget* parent = qtb::WidgetOf(dialog.owner);
  auto* widget = new qtb::TemplateDialog(dialog, parent);
  // Unlike BackendRunDialog this returns while the dialog is still up, so the pointer has to be in
  // place before the dialog is shown.
  dialog.backend = widget;
  if (parent && parent->isVisible()) {
    const DialogTemplate& t = *dialog.dialogTemplate;
    QWidget* origin = parent;
    if (auto* frame = dynamic_cast<qtb::MainFrame*>(parent)) origin = frame->Client();
    widget->move(origin->mapToGlobal(widget->ToPixels(t.X, t.Y, 0, 0).topLeft()));
  }
  // Over everything else of the program, which takes no input while it is up.
  widget->setWindowModality(Qt::ApplicationModal);
  widget->show();
  // Gets the dialog drawn before the caller goes on with its work. Clicks on it are handled later,
  // through BackendPeekInput.
  qtb::Pump();
}

void BackendPeekInput() {
  if (QCoreApplication::instance()) qtb::PumpForModeless();
}

void BackendEndDialog(Window& dialog) {
  if (auto* widget = static_cast<QDialog*>(dialog.backend)) widget->done(dialog.result);
}

// The control widgets are children of the dialog widget and are deleted with it, so their pointers
// are cleared before the delete.
void BackendDialogDestroyed(Window& dialog) {
  auto* widget = static_cast<QDialog*>(dialog.backend);
  dialog.backend = nullptr;
  for (WORD control : dialog.controls) {
    if (Window* c = FindWindow(control)) c->backend = nullptr;
  }
  delete widget;
}

int BackendMessageBox(Window* owner, const std::string& text, const std::string& caption,
                      UINT type) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The second hex digit selects the icon and the lowest one the buttons: 0x0034 is the
  // exclamation icon (0x30) with Yes and No (0x04).
  switch (type & 0xF0) {
    case MB_ICONHAND:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONEXCLAMATION:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONASTERISK:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  const bool cancel = (type & 0x0F) == MB_OKCANCEL;
  QWidget* parent = owner ? static_cast<QWidget*>(owner->backend) : nullptr;
  if ((type & 0x0F) == MB_YESNO) {
    QMessageBox question(icon, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                         QMessageBox::Yes | QMessageBox::No, parent);
    question.setDefaultButton(QMessageBox::Yes);
    // Escape and closing the box press this button, which makes them count as No.
    question.setEscapeButton(QMessageBox::No);
    question.setWindowIcon(qtb::ProgramIcon());
    return question.exec() == QMessageBox::Yes ? IDYES : IDNO;
  }
  if ((type & 0x0F) == MB_YESNOCANCEL) {
    QMessageBox question(icon, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    question.setDefaultButton(QMessageBox::Yes);
    question.setEscapeButton(QMessageBox::Cancel);
    question.setWindowIcon(qtb::ProgramIcon());
    const int answer = question.exec();
    return answer == QMessageBox::Yes ? IDYES : answer == QMessageBox::No ? IDNO : IDCANCEL;
  }
  QMessageBox box(icon, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                  cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(cancel ? QMessageBox::Cancel : QMessageBox::Ok);
  box.setWindowIcon(qtb::ProgramIcon());
  // Without a Cancel button every way out answers IDOK; any button kind not handled above is shown
  // as plain OK too.
  return box.exec() == QMessageBox::Ok ? IDOK : (cancel ? IDCANCEL : IDOK);
}

// On false, request, path and confirmed are left unchanged.
bool BackendFileDialog(bool save, OPENFILENAME& request, std::string* path, bool* confirmed) {
  Window* owner = FindWindow(request.hwndOwner);
  qtb::ProgramFileDialog dialog(owner ? static_cast<QWidget*>(owner->backend) : nullptr, save,
                                request);
  QStringList filters;
  for (const FilterEntry& entry : ParseFilter(request.lpstrFilter)) {
    const QString description = QString::fromUtf8(entry.description.c_str());
    // Qt separates patterns by blanks, so "*.txt;*.log" becomes "*.txt *.log".
    const QString pattern = QString::fromUtf8(entry.pattern.c_str()).replace(';', ' ');
    // Qt reads the patterns from the parentheses. "Text files" gets " (*.txt)" appended, while a
    // description that already contains them is left alone.
    filters << (description.contains("(" + pattern + ")") ? description
                                                          : description + " (" + pattern + ")");
  }
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = static_cast<int>(request.nFilterIndex);
    // nFilterIndex counts from 1; 0 or a number past the end selects the first filter.
    dialog.selectNameFilter(filters.value(index >= 1 && index <= filters.size() ? index - 1 : 0));
  }
  if (request.lpstrInitialDir && *request.lpstrInitialDir) {
    dialog.setDirectory(QString::fromUtf8(request.lpstrInitialDir));
  }
  if (request.lpstrFile && *request.lpstrFile)
    dialog.selectFile(QString::fromUtf8(request.lpstrFile));
  // An empty path counts as cancelled, even if the dialog reports acceptance.
  if (dialog.exec() != QDialog::Accepted || dialog.Chosen().empty()) return false;
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  if (chosen >= 0) request.nFilterIndex = static_cast<DWORD>(chosen + 1);
  *path = dialog.Chosen();
  *confirmed = dialog.Confirmed();
  return true;
}

void BackendCursor(HCURSOR cursor) {
  if (!QCoreApplication::instance()) return;
  const bool wait = std::string(CursorName(cursor)) == IDC_WAIT;
  // Acts only on a change: asking for the wait cursor twice pushes it once, so a single restore is
  // enough.
  if (wait && !qtb::gWaitCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (!wait && qtb::gWaitCursor) {
    QApplication::restoreOverrideCursor();
  }
  qtb::gWaitCursor = wait;
  qtb::Pump();
}

void BackendScale(const std::vector<Rgb>& source, int sourceWidth, int sourceHeight,
                  std::vector<Rgb>& target, int targetWidth, int targetHeight) {
  // The pixel vectors are read and written as plain bytes below, which requires three bytes per
  // pixel without padding.
  static_assert(sizeof(Rgb) == 3);
  // The row length is given explicitly because the source rows are packed, while QImage would
  // otherwise expect rows aligned to 4 bytes.
  const QImage image(reinterpret_cast<const uchar*>(source.data()), sourceWidth, sourceHeight,
                     sourceWidth * 3, QImage::Format_RGB888);
  const QImage scaled =
      image.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB888);
  // Copied row by row because Qt pads its rows: 5 pixels take 15 bytes in target but 16 in scaled.
  // The target must already hold targetWidth x targetHeight pixels.
  for (int y = 0; y < targetHeight; ++y) {
    std::memcpy(&target[static_cast<std::size_t>(y) * targetWidth], scaled.constScanLine(y),
                static_cast<std::size_t>(targetWidth) * 3);
  }
}

bool BackendHelp(Window* owner, UINT command, const std::string& path) {
  return qtb::Help(owner ? static_cast<QWidget*>(owner->backend) : nullptr, command, path);
}

// The program's own store in the user's settings (on Linux ~/.config/Orvanel/Orvanel.conf).
bool BackendLoadValue(const std::string& key, std::string& value) {
  const QVariant stored = QSettings("Orvanel", "Orvanel").value(QString::fromStdString(key));
  // A key that was never stored leaves value untouched, so a caller can keep its default there.
  if (!stored.isValid()) return false;
  value = stored.toString().toStdString();
  return true;
}

void BackendStoreValue(const std::string& key, const std::string& value) {
  // The two names must match those in BackendLoadValue, or stored values would not be found again.
  QSettings("Orvanel", "Orvanel")
      .setValue(QString::fromStdString(key), QString::fromStdString(value));
}

}  // namespace pcore
