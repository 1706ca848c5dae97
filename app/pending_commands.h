// Stand-ins for the Open, Save, Settings, Batch and Calculator commands until app/commands/
// provides them.
#pragma once

#include <cstdint>

#include "platform/types.h"

LRESULT OpenCommand(HWND window, std::uint8_t slot);
LRESULT SaveCommand(HWND window);
LRESULT SettingsCommand(HWND window);
LRESULT BatchCommand(HWND window);
LRESULT CalculatorCommand(HWND window);
