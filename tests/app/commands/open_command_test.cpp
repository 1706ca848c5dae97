// The Open command: its steps, messages and menu states, and the Open dialog's request.
#include <cstring>

#include "app/commands/commands.h"
#include "app/commands/file_dialogs.h"
#include "app/engine/dispatch.h"
#include "app/frame.h"
#include "codecs/codec.h"
#include "codecs/png.h"
#include "commands_fixture.h"
#include "display/quantize.h"
#include "display/view.h"
#include "image/image_store.h"
#include "image/memory.h"
#include "image/result.h"
#include "platform/platform.h"
#include "res/menu_ids.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::WriteTga24;

// What an Open command does once a file is chosen, for slot 201 + s.
std::vector<std::string> AfterChoice(int viewItem) {
  // Seven lines, in the order they are logged. The view item is the one that varies: 201 for the
  // left eye, 202 for the right. The other eye's view item is unchecked but not grayed, as its
  // picture stays open.
  return {"menu 103 grayed",    "menu " + std::to_string(viewItem) + " grayed",
          "menu 203 grayed",    "menu 201 unchecked",
          "menu 202 unchecked", "menu 203 unchecked",
          "menu 302 grayed"};
}

// Takes the lines by value, so calls can be nested and the caller's list stays whole. rfind with
// position 0 matches at the start of a line alone, so a prefix found further in removes nothing.
std::vector<std::string> Without(std::vector<std::string> lines, const std::string& prefix) {
  std::erase_if(lines, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return lines;
}

// The left open is compared with the whole log, line by line, because the order of the steps
// matters; the right open then checks just the menu lines, the final caption and the slot state.
TEST_F(CommandsTest, OpenLeftThenRightEnablesGenerate) {
  const std::string left = folder.Path("left.tga"), right = folder.Path("right.tga");
  WriteTga24(left, 30, 25, 1);
  WriteTga24(right, 20, 40, 2);
  RunProgram([&] {
    Mark();
    OpenFile(IDM_OPEN_LEFT, left);
    std::vector<std::string> expected = {"open Open Image File -> " + left};
    for (const std::string& line : AfterChoice(201)) expected.push_back(line);
    // The empty string holds a place for the message box, whose text comes from Box and not from a
    // literal.
    for (const char* line :
         {"cursor IDC_WAIT", "cursor IDC_ARROW", "", "menu 201 enabled", "caption Orvanel"}) {
      expected.push_back(line);
    }
    // Index 10 is the placeholder: one "open" line, seven from AfterChoice and two cursor lines
    // come before it. A step added to or taken from those lists moves this index.
    expected[10] = Box("Open Image", "Image read successfully", "information");
    // The places and recent files it keeps are another test's.
    EXPECT_THAT(Without(Without(Since(), "caption Orvanel - Loading"), "store "),
                ElementsAreArray(expected));
    // With one eye filled there is nothing to pair it with, so Generate stays grayed.
    EXPECT_EQ(MenuState(IDM_GENERATE), MF_GRAYED);
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, left.c_str());
    EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.Width, 30);

    Mark();
    OpenFile(IDM_OPEN_RIGHT, right);
    // The filter "menu 20" takes in 201, 202 and 203 but leaves out 103 and 302. No "menu 201
    // grayed" appears, so the left view stays available while the right eye loads.
    EXPECT_THAT(Since("menu 20"),
                ElementsAre("menu 202 grayed", "menu 203 grayed", "menu 201 unchecked",
                            "menu 202 unchecked", "menu 203 unchecked", "menu 202 enabled"));
    // The open first grays 302, so the last line about it is what counts: it is enabled again now
    // that both eyes are loaded.
    EXPECT_EQ(Since("menu 302").back(), "menu 302 enabled");
    EXPECT_EQ(MenuState(IDM_VIEW_LEFT), MF_ENABLED);
    EXPECT_EQ(MenuState(IDM_VIEW_RIGHT), MF_ENABLED);
    EXPECT_EQ(MenuState(IDM_GENERATE), MF_ENABLED);
    EXPECT_EQ(CurrentSlot, SLOT_RIGHT);
    EXPECT_EQ(Since("caption").back(), "caption Orvanel");
  });
}

TEST_F(CommandsTest, CancelledOpenChangesNothing) {
  const std::string left = folder.Path("left.tga"), right = folder.Path("right.tga");
  WriteTga24(left, 8, 8);
  WriteTga24(right, 8, 8);
  RunProgram([&] {
    OpenFile(IDM_OPEN_LEFT, left);
    OpenFile(IDM_OPEN_RIGHT, right);
    // The anaglyph made here is what enables Save, and being unsaved it makes each open below ask
    // first.
    Command(IDM_GENERATE);
    ASSERT_EQ(MenuState(IDM_SAVE), MF_ENABLED);
    // Viewing the left eye makes it the current slot, where opening the right picture had left the
    // right one. The checks after the cancelled opens can then tell whether either of them moved
    // it.
    Command(IDM_VIEW_LEFT);
    ASSERT_EQ(MenuState(IDM_VIEW_LEFT), MF_CHECKED);

    Mark();
    // The answer is set before the command, since the dialog runs and ends inside it.
    headless::CancelFileDialog();
    EXPECT_EQ(Command(IDM_OPEN_RIGHT), 0);
    // A name the dialog refuses (the file must exist) is a cancel too.
    OpenFile(IDM_OPEN_LEFT, folder.Path("missing.tga"));
    // The anaglyph is not saved: each open asks first (No goes on).
    const std::string ask =
        "messagebox Save Anaglyph|Save the anaglyph before opening another picture?|question|"
        "Yes+No+Cancel -> 7";
    // The entire log is compared, so a cancelled open may log the question, the dialog and the
    // plain caption, but no menu or cursor line. The 7 in the question is IDNO.
    EXPECT_THAT(Since(),
                ElementsAre(ask, "open Open Image File -> cancel", "caption Orvanel", ask,
                            "open Open Image File -> " + folder.Path("missing.tga") + " refused",
                            "caption Orvanel"));
    EXPECT_NE(ImageSlots[SLOT_LEFT].Pixels, MemHandle{});
    EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
    EXPECT_TRUE(ImageSlots[SLOT_RIGHT].Loaded);
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, left.c_str());
    EXPECT_EQ(CurrentSlot, SLOT_LEFT);
    EXPECT_EQ(MenuState(IDM_VIEW_LEFT), MF_CHECKED);
    // MF_ENABLED is 0, so equality means that the state holds neither a grayed nor a checked flag.
    // View Anaglyph being among them shows that the anaglyph outlives the cancelled opens.
    for (UINT item : {IDM_SAVE, IDM_VIEW_RIGHT, IDM_VIEW_ANAGLYPH, IDM_GENERATE}) {
      EXPECT_EQ(MenuState(item), MF_ENABLED) << item;
    }
  });
}

TEST_F(CommandsTest, DroppedPicturesOpenAsTheOpenCommandOpensThem) {
  for (const char* name : {"x.tga", "a.tga", "b.tga", "c.tga"}) WriteTga24(folder.Path(name), 4, 4);
  std::filesystem::create_directory(folder.Path("folder.tga"));
  // Only regular files count; one picture fills the empty left eye, two go to left and right
  // in name order, one more goes to the right as the left holds an opened picture.
  headless::UserDropFiles({folder.Path("folder.tga"), folder.Path("missing.tga")});
  headless::UserDropFiles({folder.Path("x.tga")});
  // Given as b, a to show the sorting: a.tga must replace x.tga in the left eye and b.tga go to
  // the right.
  headless::UserDropFiles({folder.Path("b.tga"), folder.Path("a.tga")});
  headless::UserDropFiles({folder.Path("c.tga")});
  // The drops are made before the program runs and handled during the run, so the mark here covers
  // all of them.
  Mark();
  RunProgram();
  std::vector<std::string> opened;
  for (const std::string& line : Since()) {
    // The caption at 100% gives one entry for each finished load. The five characters after the
    // last slash are the whole name, which is why the test's files have names such as "x.tga".
    if (line.rfind("caption Orvanel - Loading", 0) == 0 && line.find("100%") != std::string::npos) {
      opened.push_back(line.substr(line.rfind('/') + 1, 5));
    } else if (line == "menu 201 enabled" || line == "menu 202 enabled" ||
               line == "menu 302 enabled") {
      // Skips the five characters of "menu " and keeps the item number: "menu 201 enabled" becomes
      // "201".
      opened.push_back(line.substr(5, 3));
    }
  }
  // 302 is missing after x.tga and a.tga because the right eye is still empty then; it first
  // appears once b.tga fills it. The folder and the missing file leave no entry.
  EXPECT_THAT(opened, ElementsAre("x.tga", "201", "a.tga", "201", "b.tga", "202", "302", "c.tga",
                                  "202", "302"));
  EXPECT_THAT(Since("messagebox"),
              testing::Each(Box("Open Image", "Image read successfully", "information")));
}

TEST_F(CommandsTest, FourBitImageIsRefused) {
  const std::string path = folder.Path("sixteen.bmp");
  testsupport::WriteBmp4(path, 8, 4);
  RunProgram([&] {
    Mark();
    OpenFile(IDM_OPEN_LEFT, path);
    EXPECT_THAT(Since("messagebox"), ElementsAre(ErrorBox("Error - Image is < 256 Colors!")));
    // The refusal comes before the wait cursor is set, so no cursor line is logged at all.
    EXPECT_THAT(Since("cursor"), ElementsAre());
    EXPECT_EQ(MenuState(IDM_VIEW_LEFT), MF_GRAYED);
    EXPECT_EQ(Since("caption").back(), "caption Orvanel");
    // The slot is as it was: empty.
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, MemHandle{});
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.BitsPerPixel, 0);
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, "");
    EXPECT_FALSE(ImageSlots[SLOT_LEFT].Loaded);
  });
}

TEST_F(CommandsTest, OpenFailures) {
  const std::string garbage = folder.Path("garbage.tga");
  testsupport::WriteFileBytes(garbage, {1, 2, 3});
  const std::string cut = folder.Path("cut.tga");
  WriteTga24(cut, 10, 10);
  // Keeps the 18-byte Targa header and 30 bytes of pixels, which is one row of 10 pixels at 3
  // bytes each. The header can still be read, and decoding fails for want of the other nine rows.
  std::filesystem::resize_file(cut, 18 + 30);
  const std::string good = folder.Path("good.tga");
  WriteTga24(good, 10, 10);
  const std::string wide = folder.Path("wide.tga");
  // One pixel over the limit of 1024, so it tests the exact boundary.
  WriteTga24(wide, 1025, 1);
  RunProgram([&] {
    Mark();
    OpenFile(IDM_OPEN_RIGHT, garbage);
    // Each failure's cause comes on a second line under the message.
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(ErrorBox("Error getting information\nNot a file of this format, or a "
                                     "kind of it that is not read.")));
    EXPECT_STREQ(ImageSlots[SLOT_RIGHT].Path, "");

    // A failed decoding puts the cursor back before its message and leaves the slot empty.
    Mark();
    OpenFile(IDM_OPEN_RIGHT, cut);
    EXPECT_THAT(Without(Since(), "caption Orvanel - "),
                testing::IsSupersetOf({"cursor IDC_WAIT", "cursor IDC_ARROW"}));
    const std::vector<std::string> tail = Without(Since(), "caption Orvanel - ");
    // The box is looked up by its full text so that the line just before it can be checked: the
    // arrow must be back before the user is held at the message.
    const auto box = std::find(
        tail.begin(), tail.end(),
        ErrorBox("Error reading file\nThe file ends early or its pixel data is damaged."));
    // Ends the program's steps here if the box is absent, as the next check reads the element
    // before it.
    ASSERT_NE(box, tail.end());
    EXPECT_EQ(*(box - 1), "cursor IDC_ARROW");
    EXPECT_EQ(tail.back(), "caption Orvanel");
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Pixels, MemHandle{});
    EXPECT_STREQ(ImageSlots[SLOT_RIGHT].Path, "");
    EXPECT_EQ(MenuState(IDM_VIEW_RIGHT), MF_GRAYED);

    Mark();
    OpenFile(IDM_OPEN_RIGHT, wide);
    EXPECT_THAT(
        Since("messagebox"),
        ElementsAre(ErrorBox(
            "Error reading file\nThe picture is 1025 pixels wide; at most 1024 are read.")));

    Mark();
    // Makes the first allocation from here on fail. The file itself is sound, so memory is the one
    // cause of the error; the 0 after the open ends the failing, so that it touches nothing else.
    FailNthAlloc(1);
    OpenFile(IDM_OPEN_RIGHT, good);
    FailNthAlloc(0);
    EXPECT_THAT(Since("messagebox"), ElementsAre(ErrorBox("Error allocating memory")));
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Pixels, MemHandle{});
    // The picture is 10 wide, so a width of 0 shows that the failed open leaves no header data in
    // the slot.
    EXPECT_EQ(ImageSlots[SLOT_RIGHT].Descriptor.Width, 0);
  });
}

TEST_F(CommandsTest, PaletteScreenReducesTheColoursForDisplay) {
  const std::string path = folder.Path("eight.tga");
  WriteTga24(path, 40, 30, 7);
  // Set before the program runs, because the display depth must be 8 by the time its steps begin,
  // as the assertion on DisplayBits checks.
  headless::SetScreenDepth(8);
  RunProgram([&] {
    ASSERT_EQ(DisplayBits, 8);
    Mark();
    OpenFile(IDM_OPEN_LEFT, path);
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(Box("Open Image", "Image read successfully", "information")));
    // The slot's palette is the reduction's, not the grey ramp the 24-bit header gave.
    const ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
    PaletteEntry reduced[PALETTE_ENTRIES] = {};
    std::int16_t colors = 256;
    // GetRow reads from the current slot, so this must be set before the reduction is repeated on
    // the slot's pixels. Equal palettes then mean that the open ran the same reduction.
    CurrentSlot = SLOT_LEFT;
    ASSERT_EQ(QuantizeImage(d.Width, d.Height, colors, reduced, GetRow), 0);
    for (int i = 0; i < colors; ++i) {
      EXPECT_EQ(d.Palette[i].Red, reduced[i].Red) << i;
      EXPECT_EQ(d.Palette[i].Green, reduced[i].Green) << i;
      EXPECT_EQ(d.Palette[i].Blue, reduced[i].Blue) << i;
    }
    // In a grey ramp entry 40 would be 40, 40, 40; this rules the ramp out directly, apart from
    // the comparison above.
    EXPECT_FALSE(d.Palette[40].Red == 40 && d.Palette[40].Green == 40 && d.Palette[40].Blue == 40);
    EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
  });
}

TEST_F(CommandsTest, DialogRequestsFollowTheLastFileType) {
  const std::string bitmap = folder.Path("photo.bmp");
  testsupport::WriteBmp24(bitmap, 6, 6);
  // The upper-case extension shows that the type is recognised whatever its case.
  const std::string targa = folder.Path("photo.TGA");
  WriteTga24(targa, 6, 6);
  RunProgram([&] {
    OPENFILENAME request = FileDialogRequest(MainWindow, false);
    EXPECT_EQ(request.nFilterIndex, 1u);
    EXPECT_STREQ(request.lpstrTitle, "Open Image File");
    EXPECT_EQ(request.Flags, 6148u);
    EXPECT_STREQ(request.lpstrDefExt, "TGA");
    EXPECT_STREQ(request.lpstrFile, "");
    EXPECT_EQ(request.nMaxFile, PATH_SIZE);
    // The two original entries first, so CurrentFilterIndex still selects them.
    const char filter[] =
        "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0"
        "Pictures (*.PNG;*.JPG;*.JPEG;*.WEBP)\0*.PNG;*.JPG;*.JPEG;*.WEBP\0All Files (*.*)\0*.*\0";
    // The filter holds zero bytes between its parts, so a string comparison would stop after the
    // first name. sizeof also counts the literal's own final zero, which with the written one
    // makes the double zero that ends the list.
    EXPECT_EQ(std::memcmp(request.lpstrFilter, filter, sizeof filter), 0);
    const char saveFilter[] =
        "TGA Files (*.TGA)\0*.TGA\0BMP Files (*.BMP)\0*.BMP\0PNG Files (*.PNG)\0*.PNG\0"
        "JPEG Files (*.JPG)\0*.JPG;*.JPEG\0";
    EXPECT_EQ(
        std::memcmp(FileDialogRequest(MainWindow, true).lpstrFilter, saveFilter, sizeof saveFilter),
        0);

    // Opening a bitmap moves both dialogs to entry 2. TGA and BMP hold the same places in the two
    // filters, so one index serves both.
    OpenFile(IDM_OPEN_LEFT, bitmap);
    EXPECT_EQ(FileDialogRequest(MainWindow, false).nFilterIndex, 2u);
    request = FileDialogRequest(MainWindow, true);
    EXPECT_EQ(request.nFilterIndex, 2u);
    EXPECT_STREQ(request.lpstrTitle, "Save Anaglyph As");
    EXPECT_EQ(request.Flags,
              static_cast<DWORD>(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT));

    // The index is 2 by now, so finding 1 afterwards shows that this open set it.
    OpenFile(IDM_OPEN_LEFT, targa);
    EXPECT_EQ(FileDialogRequest(MainWindow, false).nFilterIndex, 1u);
  });
}

TEST_F(CommandsTest, OpenKeepsPathsAsLongAsASlotDoes) {
  // Grows by 61 characters at a time until folder and subfolders reach at least 400, well past the
  // 260 of MAX_PATH. Each folder name is 60 long, short enough for common file systems.
  std::string deep;
  while (folder.Dir().size() + deep.size() < 400) deep += std::string(60, 'd') + "/";
  std::filesystem::create_directories(folder.Path(deep));
  const std::string path = folder.Path(deep) + "deep.tga";
  WriteTga24(path, 4, 4);
  RunProgram([&] {
    Mark();
    OpenFile(IDM_OPEN_LEFT, path);
    EXPECT_THAT(Since("messagebox"),
                ElementsAre(Box("Open Image", "Image read successfully", "information")));
    // Compares the whole path, so one cut short on its way from the dialog to the slot would fail
    // here.
    EXPECT_STREQ(ImageSlots[SLOT_LEFT].Path, path.c_str());
  });
}

// A PNG wider than the desktop's 1024 pixels is offered reduced: Yes opens it 1024 wide with
// its aspect ratio, No opens nothing; a Targa file of that width keeps the original refusal.
TEST_F(CommandsTest, WidePictureOfTodaysFormatsIsOfferedReduced) {
  const std::string png = folder.Path("wide.png");
  {
    // Our own writer makes the file: stripes of 4 pixels, so the reduction shows.
    static std::uint16_t width = 2048;
    // The row callback below captures nothing; it can use width because that is static.
    ImageDescriptor d{};
    d.Width = width;
    d.Height = 100;
    d.BitsPerPixel = 24;
    d.Source = [](std::uint8_t* row, std::uint16_t) -> std::int16_t {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t v = (x / 4) % 2 == 0 ? 0 : 200;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
      return 0;
    };
    // The picture is wider than the normal limit, so the limit is raised for the writing and put
    // back before the program runs. The open must meet the normal one to make its offer.
    SetImageWidthLimit(LARGE_IMAGE_WIDTH);
    ASSERT_EQ(SavePng(d, png.c_str()), IMG_OK);
    SetImageWidthLimit(MAX_IMAGE_WIDTH);
  }
  // Both sides are halved: 2048 to 1024 and 100 to 50. The answer's number is added by each check,
  // 7 for No and 6 for Yes.
  const std::string question =
      "messagebox Open Image|wide.png is 2048 x 100 pixels. Open it reduced to 1024 x 50?|"
      "question|Yes+No -> ";
  RunProgram([&] {
    Mark();
    headless::AnswerMessageBox(IDNO);
    OpenFile(IDM_OPEN_LEFT, png);
    // The question is the one box shown: declining brings neither an error nor a success message.
    EXPECT_THAT(Since("messagebox"), ElementsAre(question + "7"));
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
    EXPECT_FALSE(ImageSlots[SLOT_LEFT].Loaded);

    Mark();
    headless::AnswerMessageBox(IDYES);
    OpenFile(IDM_OPEN_LEFT, png);
    EXPECT_THAT(
        Since("messagebox"),
        ElementsAre(question + "6", Box("Open Image", "Image read successfully", "information")));
    EXPECT_TRUE(ImageSlots[SLOT_LEFT].Loaded);
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.Width, 1024);
    EXPECT_EQ(ImageSlots[SLOT_LEFT].Descriptor.Height, 50);
    // Area averaging: each pair of pixels of a stripe stays the stripe's grey.
    std::vector<std::uint8_t> row(SlotStride(1024) + 4);
    CurrentSlot = SLOT_LEFT;
    GetRow(row.data(), 10);
    EXPECT_EQ(row[0], 0);
    // Reduced pixel 3 covers source pixels 6 and 7, both in the stripe from 4 to 7 whose grey is
    // 200. Pixel 0 covers 0 and 1, in the black stripe. The index is 3 bytes times pixel 3.
    EXPECT_EQ(row[3 * 3], 200);
    // Reading the wide file must not leave a raised limit behind, or the Targa file below would no
    // longer be refused.
    EXPECT_EQ(ImageWidthLimit(), MAX_IMAGE_WIDTH);
    // A PNG leaves the dialog's file type alone, unlike a bitmap, which selects its own entry.
    EXPECT_EQ(CurrentFilterIndex, FILTER_TGA);

    const std::string tga = folder.Path("wide.tga");
    WriteTga24(tga, 1025, 2);
    Mark();
    OpenFile(IDM_OPEN_RIGHT, tga);
    const std::vector<std::string> boxes = Since("messagebox");
    // A single box means that no reduced size was offered before the error; it also makes reading
    // boxes[0] valid.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Error"), std::string::npos) << boxes[0];
  });
}

}  // namespace
