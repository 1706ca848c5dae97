// The dialog templates and the icon, as the dialogs and the window find them by name.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace {

// The lookup must succeed before the fields are compared, since t is dereferenced right after; on
// a miss, ASSERT_NE leaves the whole test and the later cases do not run.
TEST(ResourcesTest, DialogTemplatesHaveTheirCaptionsPlacesAndControls) {
  struct Case {
    const char* name;
    const char* caption;
    int x, y, width, height, count;
  };
  for (const Case c : {Case{"SettingsDlgBox", "Conversion Settings", 5, 26, 242, 182, 35},
                       Case{"BatchDlgBox", "Batch Process", 21, 19, 142, 124, 9},
                       Case{"CalcDlgBox", "Viewpoint Calculator", 4, 14, 216, 133, 32},
                       Case{"AboutDlgBox", "About Orvanel", 20, 20, 164, 68, 6}}) {
    // The expectations below do not print which template they looked at, so the trace adds its
    // name to each failure.
    SCOPED_TRACE(c.name);
    const DialogTemplate* t = FindDialogTemplate(c.name);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Caption, c.caption);
    EXPECT_EQ(t->Style, 0x80C80080u);
    EXPECT_EQ((std::vector<int>{t->X, t->Y, t->Width, t->Height}),
              (std::vector<int>{c.x, c.y, c.width, c.height}));
    EXPECT_EQ(t->Count, c.count);
  }
  // Names are matched without regard to case: both spellings must answer the very same pointer,
  // not merely equal contents.
  EXPECT_EQ(FindDialogTemplate("settingsdlgbox"), FindDialogTemplate("SettingsDlgBox"));
  EXPECT_EQ(FindDialogTemplate("Nope"), nullptr);
}

TEST(ResourcesTest, SettingsKeepsTheOffsetBarBeforeTheDefaultsButton) {
  const DialogTemplate* t = FindDialogTemplate("SettingsDlgBox");
  int bar = -1, button = -1;
  for (int i = 0; i < t->Count; ++i) {
    // The scroll bar and the button share id 120, so the class name tells them apart; an item with
    // that id that is not a scroll bar counts as the button. The index stays -1 when none is
    // found.
    if (t->Items[i].Id != 120) continue;
    (std::strcmp(t->Items[i].ClassName, "scrollbar") == 0 ? bar : button) = i;
  }
  ASSERT_GE(bar, 0);
  ASSERT_GE(button, 0);
  EXPECT_LT(bar, button);
  EXPECT_STREQ(t->Items[button].Text, "Defaults");
  EXPECT_EQ((std::vector<int>{t->Items[bar].X, t->Items[bar].Y, t->Items[bar].Width,
                              t->Items[bar].Height}),
            (std::vector<int>{66, 161, 103, 9}));
  // The default button of every dialog is id 1.
  for (const char* name : {"SettingsDlgBox", "BatchDlgBox", "CalcDlgBox", "AboutDlgBox"}) {
    const DialogTemplate* d = FindDialogTemplate(name);
    int defaults = 0;
    for (int i = 0; i < d->Count; ++i) {
      // The low four bits of a button's style hold its kind; without the mask other style bits
      // would spoil the comparison.
      if (std::strcmp(d->Items[i].ClassName, "button") == 0 &&
          (d->Items[i].Style & 0x0F) == BS_DEFPUSHBUTTON) {
        EXPECT_EQ(d->Items[i].Id, 1) << name;
        ++defaults;
      }
    }
    EXPECT_EQ(defaults, 1) << name;
  }
}

TEST(ResourcesTest, BatchTextsShowTheExamplePatterns) {
  const DialogTemplate* t = FindDialogTemplate("BatchDlgBox");
  // Items are taken by position: labels at 0, 2 and 4, each followed by its pattern field at 1, 3
  // and 5.
  EXPECT_STREQ(t->Items[0].Text, "Left Eye Images (i.e. \"C:\\LEFT*.TGA\"):");
  EXPECT_STREQ(t->Items[2].Text, "Right Eye Images (i.e. \"C:\\RGHT*.TGA\"):");
  EXPECT_STREQ(t->Items[4].Text, "Anaglyph Images (i.e. \"C:\\GLYF*.TGA\"):");
  // The pattern fields scroll, so a pattern as long as a slot path fits.
  for (int i : {1, 3, 5}) EXPECT_TRUE(t->Items[i].Style & ES_AUTOHSCROLL) << i;
}

TEST(ResourcesTest, IconHasRedAndBlueLenses) {
  const IconImage* icon = FindIcon("TELK");
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(LoadIcon(nullptr, "TELK"), nullptr);
  EXPECT_EQ(LoadIcon(nullptr, "NONE"), nullptr);
  const auto at = [&](int x, int y) { return icon->Pixels[y * icon->Width + x]; };
  // The sample points scale with the icon: a 48-pixel width gives columns 13 and 35, a 32-pixel
  // width gives 8 and 23, both two rows below the middle.
  const std::uint32_t left = at(icon->Width * 13 / 48, icon->Height / 2 + 2);
  const std::uint32_t right = at(icon->Width * 35 / 48, icon->Height / 2 + 2);
  EXPECT_GT((left >> 16) & 0xFF, 0xA0u);  // red
  EXPECT_LT(left & 0xFF, 0x60u);
  EXPECT_GT(right & 0xFF, 0xA0u);  // blue
  EXPECT_LT((right >> 16) & 0xFF, 0x60u);
  EXPECT_EQ(at(0, 0) >> 24, 0u);  // transparent corner
}

TEST(ResourcesTest, HelpDocumentSpeaksOfThisSystemsPathsAndKeys) {
  std::ifstream file(ORVANEL_SOURCE_DIR "/res/help/orvanel.hlp");
  // The parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An unopened file would give an empty string, in which the drive-letter search finds nothing
  // and passes, so emptiness is ruled out first.
  ASSERT_FALSE(help.empty());
  EXPECT_NE(help.find("/home/me/left*.tga"), std::string::npos);
  EXPECT_EQ(help.find(":\\"), std::string::npos);  // no drive letters
  // Every key of the accelerator table is explained.
  const AcceleratorTable* keys = FindAcceleratorTable("MainMenu");
  ASSERT_NE(keys, nullptr);
  for (int i = 0; i < keys->Count; ++i) {
    EXPECT_NE(help.find(keys->Items[i].Key), std::string::npos) << keys->Items[i].Key;
  }
}

}  // namespace
