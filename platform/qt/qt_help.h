// The help viewer: a window of the program's own showing the help document (HTML).
#pragma once

#include <QWidget>
#include <string>

#include "platform/types.h"

namespace qtb {

// HELP_INDEX opens or raises the viewer at the document's start; HELP_QUIT closes it.
bool Help(QWidget* owner, UINT command, const std::string& path);
// The viewer's window while it is open (tests).
QWidget* HelpViewer();

}  // namespace qtb
