// Menus: the bar built from "MainMenu" and item states read back exactly as set.
#include <gtest/gtest.h>

#include "platform/headless/script.h"
#include "platform/platform.h"

namespace {

// Each test starts from a reset headless backend and a newly loaded menu, so no test builds on
// states or transcript lines left by another.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    menu = LoadMenu(nullptr, "MainMenu");
    ASSERT_NE(menu, nullptr);
  }
  HMENU menu = nullptr;
};

// flags says how item is read: as a position or as a command id. The std::string result makes
// EXPECT_EQ compare contents, not pointers. The buffer holds 63 characters and the terminator.
std::string ItemText(HMENU menu, UINT item, UINT flags) {
  char text[64];
  GetMenuString(menu, item, text, sizeof text, flags);
  return text;
}

TEST_F(MenuTest, BarHoldsThePopupsWithTheirItemsInOrder) {
  struct Expected {
    const char* popup;
    std::vector<std::pair<UINT, const char*>> items;  // 0xFFFF: separator
  };
  const std::vector<Expected> bar = {
      {"&File",
       {{101, "Open &Left Eye Image..."},
        {102, "Open &Right Eye Image"},
        {104, "Open Stereo &File..."},
        {0xFFFF, ""},
        {103, "&Save Anaglyph"},
        {0xFFFF, ""},
        {109, "E&xit"}}},
      {"&View",
       {{201, "View &Left Eye Image"},
        {202, "View &Right Eye Image"},
        {203, "View &Anaglyph"},
        {0xFFFF, ""},
        {211, "Zoom &In"},
        {212, "Zoom &Out"},
        {213, "Actual &Size"},
        {214, "&Fit to Window"},
        {0xFFFF, ""},
        {215, "Live &Preview"}}},
      {"&Convert",
       {{301, "&Settings..."},
        {304, "&Mode..."},
        {306, "Glasses &Calibration..."},
        {302, "&Generate Anaglyph"},
        {0xFFFF, ""},
        {305, "&Viewpoint Calculator..."},
        {0xFFFF, ""},
        {303, "&Batch Process..."}}},
      {"&Help", {{901, "&Index"}, {0xFFFF, ""}, {999, "&About..."}}},
  };
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(bar[p].popup);
    EXPECT_EQ(ItemText(menu, p, MF_BYPOSITION), bar[p].popup);
    HMENU popup = GetSubMenu(menu, p);
    ASSERT_NE(popup, nullptr);
    // Must stop the test on a mismatch: the loop below indexes items with positions taken from the
    // popup's own count.
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(bar[p].items.size()));
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      EXPECT_EQ(GetMenuItemID(popup, i), bar[p].items[i].first);
      EXPECT_EQ(ItemText(popup, i, MF_BYPOSITION), bar[p].items[i].second);
      if (bar[p].items[i].first == 0xFFFF) {
        EXPECT_EQ(GetMenuState(popup, i, MF_BYPOSITION), MF_SEPARATOR);
      }
    }
  }
}

TEST_F(MenuTest, InitialStatesGrayOnlySaveViewsAndGenerate) {
  for (UINT id : {101, 102, 109, 301, 304, 305, 303, 901, 999}) {
    // MF_ENABLED is 0, so equality also proves that the item carries no check mark.
    EXPECT_EQ(GetMenuState(menu, id, MF_BYCOMMAND), MF_ENABLED) << id;
  }
  for (UINT id : {103, 201, 202, 203, 302}) {
    EXPECT_EQ(GetMenuState(menu, id, MF_BYCOMMAND), MF_GRAYED) << id;
  }
}

TEST_F(MenuTest, StatesReadBackExactlyAsSetAndAreRecorded) {
  // Each call returns the previous value of the state it changes and nothing else: 0 here although
  // 201 is grayed, and MF_GRAYED from EnableMenuItem below although 201 is checked by then.
  EXPECT_EQ(CheckMenuItem(menu, 201, MF_BYCOMMAND | MF_CHECKED), 0);
  EXPECT_EQ(GetMenuState(menu, 201, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
  EXPECT_EQ(EnableMenuItem(menu, 201, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, 201, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(menu, 201, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu, 201, MF_BYCOMMAND), MF_ENABLED);
  // MF_DISABLED and MF_GRAYED are different flags, and the one that was set must come back.
  EnableMenuItem(menu, 109, MF_BYCOMMAND | MF_DISABLED);
  EXPECT_EQ(GetMenuState(menu, 109, MF_BYCOMMAND), MF_DISABLED);
  EXPECT_EQ(headless::TranscriptOf("menu"),
            (std::vector<std::string>{"menu 201 checked", "menu 201 enabled", "menu 201 unchecked",
                                      "menu 109 disabled"}));
}

TEST_F(MenuTest, UnknownItemsAndMenus) {
  // An unknown id gives 0xFFFF from the query but -1 from the two setters. The setters get no
  // MF_BYCOMMAND because that flag is 0.
  EXPECT_EQ(GetMenuState(menu, 777, MF_BYCOMMAND), 0xFFFF);
  EXPECT_EQ(EnableMenuItem(menu, 777, MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(menu, 777, MF_CHECKED), -1);
  EXPECT_EQ(LoadMenu(nullptr, "NoSuchMenu"), nullptr);
  // Neither the failed calls nor the successful load in SetUp may leave a transcript line.
  EXPECT_TRUE(headless::Transcript().empty());
}

}  // namespace
