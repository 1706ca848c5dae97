#include "app/pending_commands.h"

LRESULT OpenCommand(HWND /*window*/, std::uint8_t /*slot*/) {
  return 0;
}
LRESULT SaveCommand(HWND /*window*/) {
  return 0;
}
LRESULT SettingsCommand(HWND /*window*/) {
  return 0;
}
LRESULT BatchCommand(HWND /*window*/) {
  return 0;
}
LRESULT CalculatorCommand(HWND /*window*/) {
  return 0;
}
