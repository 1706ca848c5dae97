// Message boxes: the backend asks, the transcript records the answer.
#include <string>

#include "platform/core/backend.h"
#include "platform/core/model.h"
#include "platform/message_box.h"

using namespace pcore;

namespace {

// Shows a message box through the backend and records title, text, icon, buttons and answer in a
// single note, with IconWord supplying the word for the icon bits.
std::string IconWord(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND:
      return "error";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "exclamation";
    case MB_ICONASTERISK:
      return "information";
    default:
      return "none";
  }
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = text ? text : "";
  // Only a null caption becomes "Error"; an empty one stays empty.
  const std::string title = caption ? caption : "Error";
  const int answer = BackendMessageBox(FindWindow(owner), body, title, type);
  // Written after the call because the note ends with the answer. The low four bits of type choose
  // the buttons, and values not listed are noted as "OK".
  BackendNote("messagebox " + title + "|" + body + "|" + IconWord(type) + "|" +
              ((type & 0x0F) == MB_OKCANCEL      ? "OK+Cancel"
               : (type & 0x0F) == MB_YESNO       ? "Yes+No"
               : (type & 0x0F) == MB_YESNOCANCEL ? "Yes+No+Cancel"
                                                 : "OK") +
              " -> " + std::to_string(answer));
  return answer;
}
