/*
 * Queues the file dialog's answer before sending the menu command that asks for it, drives a whole
 * open and generate sequence on top of that, and spells message boxes as the transcript does, so
 * tests can compare complete strings.
 */
#include "commands_fixture.h"

#include "anaglyph/conversion.h"
#include "app/engine/dispatch.h"
#include "app/frame.h"
#include "codecs/gif_work_blocks.h"
#include "display/view.h"
#include "image/caption.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

void CommandsTest::OpenFile(WPARAM command, const std::string& path) {
  headless::AnswerFileDialog(path);
  Command(command);
}

void CommandsTest::OpenBothAndGenerate() {
  const std::string left = folder.Path("l.tga"), right = folder.Path("r.tga");
  testsupport::WriteTga24(left, 12, 9, 3);
  testsupport::WriteTga24(right, 12, 9, 4);
  OpenFile(IDM_OPEN_LEFT, left);
  OpenFile(IDM_OPEN_RIGHT, right);
  Command(IDM_GENERATE);
  // A failure here leaves only this helper; the calling test runs on.
  ASSERT_EQ(MenuState(IDM_SAVE), MF_ENABLED);
}

std::string Box(const std::string& caption, const std::string& text, const std::string& icon) {
  return "messagebox " + caption + "|" + text + "|" + icon + "|OK -> 1";
}

std::string ErrorBox(const std::string& text) {
  return Box("Error", text, "error");
}
