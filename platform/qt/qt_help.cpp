/*
 * Shows the program's help document in one window that is built on first demand and reused until
 * it is closed. A call either closes that window, refuses an unknown command, or makes sure the
 * window exists, loads the page into its browser and brings it to the front. The window pointer
 * decides whether the browser pointer may be used, so it is tested first.
 */
#include "platform/qt/qt_help.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/help.h"
#include "platform/qt/qt_widgets.h"

namespace qtb {

namespace {

// Turns null by itself when the window is destroyed, also when the user closes it.
QPointer<QWidget> gViewer;
// A child of the viewer, deleted with it and not cleared then: use it only while gViewer is set.
QTextBrowser* gBrowser = nullptr;

}  // namespace

QWidget* HelpViewer() {
  return gViewer.data();
}

// False means an unknown command, which changes nothing, or an empty path, where the window still
// opens with a message. HELP_QUIT gives true even with no viewer open.
bool Help(QWidget* /*owner*/, UINT command, const std::string& path) {
  if (command == HELP_QUIT) {
    if (gViewer) {
      gViewer->close();
      // Closing only queues the deletion (WA_DeleteOnClose); this destroys the window at once,
      // without waiting for the event loop.
      delete gViewer.data();
    }
    gBrowser = nullptr;
    return true;
  }
  if (command != HELP_INDEX) return false;
  if (!gViewer) {
    // A window of its own, not owned by the main window, so it stays while the program works.
    auto* viewer = new QWidget(nullptr, Qt::Window);
    viewer->setObjectName("helpViewer");
    viewer->setWindowTitle("Orvanel Help");
    viewer->setWindowIcon(ProgramIcon());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(viewer);
    layout->setContentsMargins(0, 0, 0, 0);
    gBrowser = new QTextBrowser(viewer);
    gBrowser->setOpenExternalLinks(false);
    // Back, Forward and Home through the pages visited, and a field that finds a word.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 0);
    auto* back = new QPushButton("&Back", viewer);
    auto* forward = new QPushButton("&Forward", viewer);
    auto* home = new QPushButton("&Home", viewer);
    auto* find = new QLineEdit(viewer);
    back->setObjectName("helpBack");
    forward->setObjectName("helpForward");
    home->setObjectName("helpHome");
    find->setObjectName("helpFind");
    find->setPlaceholderText("Find");
    find->setClearButtonEnabled(true);
    // There is no history yet; the availability signals switch both buttons from here on.
    back->setEnabled(false);
    forward->setEnabled(false);
    QTextBrowser* browser = gBrowser;
    QObject::connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    QObject::connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    QObject::connect(home, &QPushButton::clicked, browser, &QTextBrowser::home);
    QObject::connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    QObject::connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    QObject::connect(find, &QLineEdit::returnPressed, browser, [browser, find] {
      // The next place after the cursor, then again from the top.
      if (find->text().isEmpty() || browser->find(find->text())) return;
      browser->moveCursor(QTextCursor::Start);
      browser->find(find->text());
    });
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(home);
    bar->addWidget(find, 1);
    layout->addLayout(bar);
    layout->addWidget(gBrowser);
    viewer->resize(560, 480);
    gViewer = viewer;
  }
  if (path.empty()) {
    gBrowser->setPlainText("The help document was not found.");
  } else {
    const QUrl index = QUrl::fromLocalFile(QString::fromUtf8(path.c_str()));
    if (gBrowser->source() == index) {
      gBrowser->home();
      // Setting the same address again would not reread the file. The reload does, and it also
      // replaces a "not found" text left by an earlier call.
      gBrowser->reload();
    } else {
      gBrowser->setSource(index, QTextDocument::HtmlResource);
    }
  }
  gViewer->show();
  gViewer->raise();
  gViewer->activateWindow();
  return !path.empty();
}

}  // namespace qtb
