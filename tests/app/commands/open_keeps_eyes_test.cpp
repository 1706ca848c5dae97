// Opening never costs what is open: a failed, refused or declined open of any kind leaves both
// eyes and the menus as they were; files of both eyes open wherever a picture opens, their
// width limit applying to each eye's view.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/commands/program.h"
#include "codecs/codec.h"
#include "commands_fixture.h"
#include "image/image_store.h"
#include "platform/core/model.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "res/dialog_ids.h"
#include "res/menu_ids.h"
#include "support/bytes.h"

namespace {

using testsupport::WriteTga24;

bool HavePillow() {
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

// Runs a Python statement with Pillow's Image imported.
void Pillow(const std::string& code) {
  const std::string command = "/usr/bin/python3 -c \"from PIL import Image; " + code + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << code;
}

// A picture of Pillow's of width x height, red on the left half and blue on the right.
std::string HalvesPicture(const std::string& path, int width, int height,
                          const std::string& format) {
  return "im = Image.new('RGB', (" + std::to_string(width) + ", " + std::to_string(height) +
         "), (0, 0, 250)); im.paste((250, 0, 0), (0, 0, " + std::to_string(width / 2) + ", " +
         std::to_string(height) + ")); im.save('" + path + "', '" + format + "')";
}

std::string MpoOf(const std::string& path, int width, int height) {
  const std::string size = "(" + std::to_string(width) + ", " + std::to_string(height) + ")";
  return "Image.new('RGB', " + size + ", (250, 0, 0)).save('" + path +
         "', 'MPO', save_all=True, append_images=[Image.new('RGB', " + size + ", (0, 0, 250))])";
}

// Files dropped on the main window, their message delivered at once.
void Drop(const std::vector<std::string>& paths) {
  ASSERT_TRUE(pcore::DropFiles(*pcore::FindWindow(MainWindow), paths));
  MSG message;
  while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
}

// What an open may change.
struct Eyes {
  std::string paths[2];
  MemHandle pixels[2];
  int widths[2];
  bool loaded[2];
  unsigned menus[5];
  bool operator==(const Eyes&) const = default;
};

Eyes EyesNow() {
  Eyes eyes{};
  for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
    eyes.paths[slot] = ImageSlots[slot].Path;
    eyes.pixels[slot] = ImageSlots[slot].Pixels;
    eyes.widths[slot] = ImageSlots[slot].Descriptor.Width;
    eyes.loaded[slot] = ImageSlots[slot].Loaded;
  }
  const UINT items[] = {IDM_SAVE, IDM_VIEW_LEFT, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH, IDM_GENERATE};
  for (int i = 0; i < 5; ++i) eyes.menus[i] = GetMenuState(GetMenu(MainWindow), items[i], 0);
  return eyes;
}

void PrintTo(const Eyes& eyes, std::ostream* out) {
  *out << eyes.paths[0] << " " << eyes.widths[0] << " | " << eyes.paths[1] << " " << eyes.widths[1]
       << " | menus";
  for (unsigned m : eyes.menus) *out << " " << m;
}

// Blue and red of the slot's top-left pixel.
std::pair<int, int> FirstPixel(std::uint8_t slot) {
  CurrentSlot = slot;
  std::vector<std::uint8_t> row(ImageSlots[slot].Stride + 4u);
  GetRow(row.data(), 0);
  return {row[0], row[2]};
}

TEST_F(CommandsTest, EveryFailedOrDeclinedOpenLeavesBothEyesAndTheMenusAsTheyWere) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  const std::string left = folder.Path("left.tga"), right = folder.Path("right.tga");
  WriteTga24(left, 30, 20, 1);
  WriteTga24(right, 30, 20, 2);
  const std::string garbage = folder.Path("garbage.tga"), four = folder.Path("four.bmp");
  testsupport::WriteFileBytes(garbage, {1, 2, 3});
  testsupport::WriteBmp4(four, 8, 4);
  const std::string narrow = folder.Path("narrow.tga");
  WriteTga24(narrow, 1, 10);
  const std::string wide = folder.Path("wide.png"), wideViews = folder.Path("views.png");
  Pillow(HalvesPicture(wide, 2000, 100, "PNG"));
  Pillow(HalvesPicture(wideViews, 4200, 100, "PNG"));
  const std::string wideMpo = folder.Path("wide.mpo"), single = folder.Path("single.mpo");
  Pillow(MpoOf(wideMpo, 2000, 1500));
  Pillow("Image.new('RGB', (20, 10)).save('" + single + "', 'MPO')");
  const std::string cmyk = folder.Path("cmyk.jpg");
  Pillow("Image.new('CMYK', (20, 10), (0, 200, 0, 0)).save('" + cmyk + "')");
  const std::string cut = folder.Path("cut.jps");
  Pillow(HalvesPicture(cut, 40, 20, "JPEG"));
  testsupport::Bytes bytes = testsupport::ReadFileBytes(cut);
  bytes.resize(bytes.size() / 2);
  testsupport::WriteFileBytes(cut, bytes);

  struct Case {
    const char* name;
    std::function<void()> open;
    std::string shown;  // a part of the one message box; empty: none
  };
  const std::vector<Case> cases = {
      {"garbage", [&] { OpenFile(IDM_OPEN_LEFT, garbage); }, "Not a file of this format"},
      {"four bits", [&] { OpenFile(IDM_OPEN_RIGHT, four); }, "< 256 Colors"},
      {"reduced declined",
       [&] {
         headless::AnswerMessageBox(IDNO);
         OpenFile(IDM_OPEN_LEFT, wide);
       },
       "Open it reduced to 1024 x 51?"},
      {"cmyk", [&] { OpenFile(IDM_OPEN_RIGHT, cmyk); }, "CMYK JPEG files are not read"},
      {"stereo too small",
       [&] {
         headless::AnswerFileDialog(narrow);
         headless::ScriptDialog({headless::Enter()});
         Command(IDM_OPEN_STEREO);
       },
       "too small to hold two views"},
      {"stereo views declined",
       [&] {
         headless::AnswerFileDialog(wideViews);
         headless::ScriptDialog({headless::Enter()});
         headless::AnswerMessageBox(IDNO);
         Command(IDM_OPEN_STEREO);
       },
       "views.png holds two views of 2100 x 100 pixels. Open it reduced to 1024 x 49?"},
      {"mpo declined",
       [&] {
         headless::AnswerMessageBox(IDNO);
         OpenFile(IDM_OPEN_LEFT, wideMpo);
       },
       "wide.mpo is 2000 x 1500 pixels. Open it reduced to 1024 x 768?"},
      {"mpo of one picture", [&] { OpenFile(IDM_OPEN_RIGHT, single); }, "one picture, not two"},
      {"jps cut short", [&] { OpenFile(IDM_OPEN_LEFT, cut); }, "Error"},
      {"drop of a good and a bad file",
       [&] {
         Drop({left, garbage});
       },
       "Not a file of this format"},
  };
  RunProgram([&] {
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    Command(IDM_GENERATE);
    headless::AnswerFileDialog(folder.Path("saved.tga"));
    Command(IDM_SAVE);  // so that no open asks about it
    Command(IDM_VIEW_ANAGLYPH);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Eyes before = EyesNow();
      Mark();
      c.open();
      EXPECT_EQ(EyesNow(), before);
      const std::vector<std::string> boxes = Since("messagebox");
      if (c.shown.empty()) {
        EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
      } else {
        EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const std::string& box) {
          return box.find(c.shown) != std::string::npos;
        })) << testing::PrintToString(boxes);
      }
      EXPECT_EQ(FirstPixel(SLOT_LEFT).first, 1);
      EXPECT_EQ(FirstPixel(SLOT_RIGHT).first, 2);
      EXPECT_EQ(ImageWidthLimit(), MAX_IMAGE_WIDTH);
    }
  });
}

TEST_F(CommandsTest, StereoFilesOpenWhenEachViewFitsAndWiderViewsAreOfferedReduced) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  const std::string png = folder.Path("sbs.png"), jps = folder.Path("camera.jps");
  const std::string mpo = folder.Path("camera.mpo"), views = folder.Path("views.png");
  Pillow(HalvesPicture(png, 1280, 480, "PNG"));
  Pillow(HalvesPicture(jps, 1280, 480, "JPEG"));
  Pillow(MpoOf(mpo, 2000, 1500));
  Pillow(HalvesPicture(views, 4096, 100, "PNG"));
  struct Case {
    std::string path;
    bool layoutDialog;
    const char* question;  // answered Yes; nullptr: none asked
    int width, height;
    int leftRed;  // red of the left eye's first pixel: which view it got
  };
  const Case cases[] = {
      {png, true, nullptr, 640, 480, 250},
      {jps, true, nullptr, 640, 480, 0},  // the right eye's view on the left half
      {mpo, false, "camera.mpo is 2000 x 1500 pixels. Open it reduced to 1024 x 768?", 1024, 768,
       250},
      {views, true, "views.png holds two views of 2048 x 100 pixels. Open it reduced to 1024 x 50?",
       1024, 50, 250},
  };
  RunProgram([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      Mark();
      headless::AnswerFileDialog(c.path);
      if (c.layoutDialog) headless::ScriptDialog({headless::Enter()});
      if (c.question != nullptr) headless::AnswerMessageBox(IDYES);
      Command(IDM_OPEN_STEREO);
      const std::vector<std::string> lines = Since();
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "dialog StereoLayoutDlgBox"),
                c.layoutDialog ? 1 : 0);
      std::vector<std::string> expected;
      if (c.question != nullptr) {
        expected.push_back(std::string("messagebox Open Image|") + c.question +
                           "|question|Yes+No -> 6");
      }
      expected.push_back(Box("Open Image", "Image read successfully", "information"));
      EXPECT_EQ(Since("messagebox"), expected);
      for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
        EXPECT_TRUE(ImageSlots[slot].Loaded);
        EXPECT_EQ(ImageSlots[slot].Descriptor.Width, c.width);
        EXPECT_EQ(ImageSlots[slot].Descriptor.Height, c.height);
      }
      // The red half or the blue one (a JPEG's blue keeps a little red).
      EXPECT_EQ(FirstPixel(SLOT_LEFT).second > 125, c.leftRed > 125);
      EXPECT_EQ(FirstPixel(SLOT_RIGHT).second > 125, c.leftRed < 125);
      EXPECT_EQ(MenuState(IDM_GENERATE), MF_ENABLED);
      EXPECT_EQ(ImageWidthLimit(), MAX_IMAGE_WIDTH);
    }
  });
}

TEST_F(CommandsTest, StereoCameraFilesOpenedOrDroppedFillBothEyes) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3";
  const std::string mpo = folder.Path("camera.mpo"), jps = folder.Path("camera.JPS");
  Pillow(MpoOf(mpo, 48, 32));
  Pillow(HalvesPicture(jps, 64, 20, "JPEG"));
  struct Case {
    const char* name;
    std::function<void()> open;
    int width, leftRed;
  };
  const Case cases[] = {
      {"mpo into the right eye", [&] { OpenFile(IDM_OPEN_RIGHT, mpo); }, 48, 250},
      {"jps into the left eye", [&] { OpenFile(IDM_OPEN_LEFT, jps); }, 32, 0},
      {"dropped mpo", [&] { Drop({mpo}); }, 48, 250},
  };
  RunProgram([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Mark();
      c.open();
      EXPECT_THAT(
          Since("messagebox"),
          testing::ElementsAre(Box("Open Image", "Image read successfully", "information")));
      EXPECT_FALSE(Since("dialog").size());  // its own layout: nothing to ask
      for (std::uint8_t slot : {SLOT_LEFT, SLOT_RIGHT}) {
        EXPECT_TRUE(ImageSlots[slot].Loaded);
        EXPECT_EQ(ImageSlots[slot].Descriptor.Width, c.width);
      }
      // The red half or the blue one (a JPEG's blue keeps a little red).
      EXPECT_EQ(FirstPixel(SLOT_LEFT).second > 125, c.leftRed > 125);
      EXPECT_EQ(FirstPixel(SLOT_RIGHT).second > 125, c.leftRed < 125);
      EXPECT_EQ(MenuState(IDM_GENERATE), MF_ENABLED);
    }
  });
}

}  // namespace

namespace {

// Nothing lost unasked: before a new eye or the end, an anaglyph not saved is offered for
// saving; Cancel, or a Save dialog cancelled, stops what was to come.
TEST_F(CommandsTest, AnUnsavedAnaglyphIsOfferedForSavingBeforeItIsLost) {
  const std::string left = folder.Path("left.tga"), right = folder.Path("right.tga");
  WriteTga24(left, 8, 6, 1);
  WriteTga24(right, 8, 6, 2);
  const std::string beforeOpen =
      "messagebox Save Anaglyph|Save the anaglyph before opening another picture?|question|"
      "Yes+No+Cancel -> ";
  const std::string beforeClose =
      "messagebox Save Anaglyph|Save the anaglyph before closing?|question|Yes+No+Cancel -> ";
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> boxes;  // the questions and messages, in order
    bool opened;                     // the right eye is now right2.tga / the window closed
    bool unsaved;                    // the anaglyph is still to be saved
  };
  const std::string right2 = folder.Path("right2.tga"), saved = folder.Path("saved.tga");
  WriteTga24(right2, 8, 6, 3);
  const Case cases[] = {
      {"cancel",
       [&] {
         headless::AnswerMessageBox(IDCANCEL);
         Command(IDM_OPEN_RIGHT);  // no file dialog comes
       },
       {beforeOpen + "2"},
       false,
       true},
      {"yes, the Save dialog cancelled",
       [&] {
         headless::AnswerMessageBox(IDYES);
         headless::CancelFileDialog();
         Command(IDM_OPEN_RIGHT);
       },
       {beforeOpen + "6"},
       false,
       true},
      {"yes and saved",
       [&] {
         headless::AnswerMessageBox(IDYES);
         headless::AnswerFileDialog(saved);
         OpenFile(IDM_OPEN_RIGHT, right2);
       },
       {beforeOpen + "6", Box("Save Anaglyph", "Anaglyph saved!", "information"),
        Box("Open Image", "Image read successfully", "information")},
       true,
       false},
      {"no",
       [&] { OpenFile(IDM_OPEN_RIGHT, right2); },
       {beforeOpen + "7", Box("Open Image", "Image read successfully", "information")},
       true,
       false},
      {"stereo open, cancel",
       [&] {
         headless::AnswerMessageBox(IDCANCEL);
         Command(IDM_OPEN_STEREO);
       },
       {beforeOpen + "2"},
       false,
       true},
      {"dropped, cancel",
       [&] {
         headless::AnswerMessageBox(IDCANCEL);
         Drop({right2});
       },
       {beforeOpen + "2"},
       false,
       true},
      {"closed, cancel",
       [&] {
         headless::AnswerMessageBox(IDCANCEL);
         SendMessage(MainWindow, WM_CLOSE, 0, 0);
       },
       {beforeClose + "2"},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunProgram([&] {
      OpenFile(IDM_OPEN_LEFT, left);
      OpenFile(IDM_OPEN_RIGHT, right);
      Command(IDM_GENERATE);
      Mark();
      c.act();
      EXPECT_EQ(Since("messagebox"), c.boxes);
      EXPECT_EQ(Since("open ").empty(), !c.opened);
      EXPECT_EQ(std::string(ImageSlots[SLOT_RIGHT].Path) == right2, c.opened);
      EXPECT_EQ(AnaglyphUnsaved, c.unsaved);
      EXPECT_EQ(MenuState(IDM_SAVE), c.unsaved ? MF_ENABLED : MF_GRAYED);
      EXPECT_NE(pcore::FindWindow(MainWindow), nullptr);
    });
  }
  // Once saved, nothing is asked; closing with an anaglyph not saved asks, No closes.
  RunProgram([&] {
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    Command(IDM_GENERATE);
    headless::AnswerFileDialog(saved);
    Command(IDM_SAVE);
    Mark();
    OpenFile(IDM_OPEN_RIGHT, right2);
    EXPECT_THAT(Since("messagebox"),
                testing::ElementsAre(Box("Open Image", "Image read successfully", "information")));
    Command(IDM_GENERATE);
    Mark();
    headless::AnswerMessageBox(IDNO);
    SendMessage(MainWindow, WM_CLOSE, 0, 0);
    EXPECT_THAT(Since("messagebox"), testing::ElementsAre(beforeClose + "7"));
    EXPECT_EQ(pcore::FindWindow(MainWindow), nullptr);
  });
}

}  // namespace

namespace {

// The File menu's item texts between Open Stereo File and Exit that are recent files.
std::vector<std::string> RecentItems() {
  std::vector<std::string> items;
  HMENU file = GetSubMenu(GetMenu(MainWindow), 0);
  for (int i = 0; i < GetMenuItemCount(file); ++i) {
    const UINT id = GetMenuItemID(file, i);
    if (id < IDM_RECENT_FIRST || id >= IDM_RECENT_FIRST + RECENT_FILE_COUNT) continue;
    char text[256] = "";
    GetMenuString(file, id, text, sizeof text, MF_BYCOMMAND);
    items.emplace_back(text);
  }
  return items;
}

// Each file dialog starts where the last file chosen in it was, with that file's type; the
// recent files (eyes and files of both eyes) are listed in the File menu across runs and open
// again as they were opened.
TEST_F(CommandsTest, FileDialogsAndTheRecentFilesRememberTheirPlaces) {
  testsupport::TempDir other;
  const std::string left = folder.Path("left.tga"), bitmap = other.Path("right.bmp");
  const std::string pair = folder.Path("pair.tga");
  WriteTga24(left, 8, 6, 1);
  testsupport::WriteBmp24(bitmap, 8, 6, 2);
  WriteTga24(pair, 16, 6, 3);
  RunProgram([&] {
    EXPECT_TRUE(RecentItems().empty());
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, bitmap);
    headless::AnswerFileDialog(pair);
    headless::ScriptDialog({headless::Click(IDC_STEREO_SBSR), headless::Enter()});
    Command(IDM_OPEN_STEREO);
    OpenFile(IDM_OPEN_LEFT, left);  // again: it moves to the top, not listed twice
    EXPECT_EQ(RecentItems(), (std::vector<std::string>{
                                 "&1 Left: " + folder.Root().filename().string() + "/left.tga",
                                 "&2 Stereo: " + folder.Root().filename().string() + "/pair.tga",
                                 "&3 Right: " + other.Root().filename().string() + "/right.bmp"}));
    const OPENFILENAME open = FileDialogRequest(MainWindow, false);
    ASSERT_NE(open.lpstrInitialDir, nullptr);
    EXPECT_EQ(std::string(open.lpstrInitialDir), folder.Path(""));
    EXPECT_EQ(open.nFilterIndex, 1u);
  });
  // The next run: the same list; each dialog where it was left.
  RunProgram([&] {
    EXPECT_EQ(RecentItems().size(), 3u);
    OpenFile(IDM_OPEN_RIGHT, bitmap);
    const OPENFILENAME open = FileDialogRequest(MainWindow, false);
    EXPECT_EQ(std::string(open.lpstrInitialDir), other.Path(""));
    EXPECT_EQ(open.nFilterIndex, 2u);  // the file's type: BMP Files
    // The recent stereo file opens in the layout it was opened with, without the dialog.
    Mark();
    Command(IDM_RECENT_FIRST + 2);
    EXPECT_TRUE(Since("dialog").empty());
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, pair.c_str());
    EXPECT_EQ(FirstPixel(SLOT_LEFT).first, 8 + 3);  // the right half: blue x + seed
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, 8);
    // A recent eye opens into its eye.
    Command(IDM_RECENT_FIRST + 2);
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, left.c_str());
    EXPECT_STREQ(ImageSlots[SLOT_RIGHT].Path, pair.c_str());
  });
}

}  // namespace
