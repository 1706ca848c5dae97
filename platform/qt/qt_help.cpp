#include "platform/qt/qt_help.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/help.h"
#include "platform/qt/qt_widgets.h"

namespace qtb {

namespace {

QPointer<QWidget> gViewer;
QTextBrowser* gBrowser = nullptr;

}  // namespace

QWidget* HelpViewer() {
  return gViewer.data();
}

bool Help(QWidget* /*owner*/, UINT command, const std::string& path) {
  if (command == HELP_QUIT) {
    if (gViewer) {
      gViewer->close();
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
