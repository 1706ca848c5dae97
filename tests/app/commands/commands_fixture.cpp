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

void CommandsTest::OpenFile(WPARAM command, const std::string& path) {
  headless::AnswerFileDialog(path);
  Command(command);
}

std::string Box(const std::string& caption, const std::string& text, const std::string& icon) {
  return "messagebox " + caption + "|" + text + "|" + icon + "|OK -> 1";
}

std::string ErrorBox(const std::string& text) {
  return Box("Error", text, "error");
}
