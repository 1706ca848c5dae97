// Nothing is lost unasked: an anaglyph generated and not saved since is offered for saving
// before the window closes or a new eye makes it unavailable.
#include <string>

#include "app/commands/commands.h"
#include "platform/message_box.h"

bool AnaglyphUnsaved = false;

bool AnaglyphMayGo(HWND window, const char* before) {
  if (!AnaglyphUnsaved) return true;
  const std::string question = std::string("Save the anaglyph before ") + before + "?";
  switch (MessageBox(window, question.c_str(), "Save Anaglyph", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      SaveCommand(window);
      // A cancelled or failed save keeps the anaglyph, and so does whatever was to come.
      return !AnaglyphUnsaved;
    case IDNO:
      return true;
    default:
      return false;
  }
}
