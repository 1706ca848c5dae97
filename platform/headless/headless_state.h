// The headless backend's script and records.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/model.h"
#include "platform/headless/script.h"

namespace headless {

// Holds what a test has queued for the program and what the backend has recorded, so that
// script.cpp and backend.cpp meet in one object.
struct UserInput {
  enum class Kind { Command, Scroll, Resize, Close, SysColorChange, Drop, Click, Key } kind;
  // Their meaning depends on kind: Scroll has 1 for vertical in a, the code in b and the position
  // in c; Resize has width and height in a and b.
  int a = 0, b = 0, c = 0;
  std::vector<std::string> paths{};
};

struct FileAnswer {
  std::string path;
  int filterIndex = 0;  // 0: the request's own
};

struct HeadlessState {
  int bits = 24, planes = 1;
  std::deque<int> messageBoxAnswers;
  // nullopt is a cancelled dialog.
  std::deque<std::optional<FileAnswer>> fileAnswers;
  std::deque<std::vector<DialogAction>> dialogScripts;
  std::map<WORD, std::vector<DialogAction>> modelessActions;  // of dialogs open without a loop
  std::deque<UserInput> input;
  std::vector<std::string> transcript;
  std::map<int, ControlState> lastDialog;
  bool helpOpen = false;
  std::map<std::string, std::string> storedValues;
  int showState = 0;
};

HeadlessState& H();
ControlState StateOf(const pcore::Window& control);

}  // namespace headless
