// The dialog templates and the icon, as the dialogs and the window find them by name.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

// Declared by hand so that the topic test below can walk the whole table by index;
// FindDialogTemplate only answers for a name already known. The extern is needed because a const
// at namespace scope otherwise has internal linkage in C++.
extern const DialogTemplate kDialogTemplates[];
extern const int kDialogTemplateCount;

namespace {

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
    SCOPED_TRACE(c.name);
    const DialogTemplate* t = FindDialogTemplate(c.name);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->Caption, c.caption);
    // The four dialogs share one style value, so it stands here and not in the Case rows.
    EXPECT_EQ(t->Style, 0x80C80080u);
    EXPECT_EQ((std::vector<int>{t->X, t->Y, t->Width, t->Height}),
              (std::vector<int>{c.x, c.y, c.width, c.height}));
    EXPECT_EQ(t->Count, c.count);
  }
  // Lookup ignores case and both spellings give the very same entry. Two null results would also
  // compare equal, but the loop above has already asserted that this name is found.
  EXPECT_EQ(FindDialogTemplate("settingsdlgbox"), FindDialogTemplate("SettingsDlgBox"));
  EXPECT_EQ(FindDialogTemplate("Nope"), nullptr);
}

TEST(ResourcesTest, SettingsKeepsTheOffsetBarBeforeTheDefaultsButton) {
  const DialogTemplate* t = FindDialogTemplate("SettingsDlgBox");
  // Two controls carry id 120, so they are told apart by class name and remembered by index; -1
  // means not found.
  int bar = -1, button = -1;
  for (int i = 0; i < t->Count; ++i) {
    if (t->Items[i].Id != 120) continue;
    (std::strcmp(t->Items[i].ClassName, "scrollbar") == 0 ? bar : button) = i;
  }
  ASSERT_GE(bar, 0);
  ASSERT_GE(button, 0);
  // With a shared id, a search from the front that stops at its first match gets the scroll bar,
  // so the order of the two in the template matters.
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
      // The low four bits of a button's style hold its kind and the rest are independent flags,
      // hence the mask: 0x50010001 & 0x0F is 1, which is BS_DEFPUSHBUTTON.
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
  // Each label stands directly before its field, so labels are items 0, 2 and 4 and fields 1, 3
  // and 5. Reordering the template breaks these indices.
  const DialogTemplate* t = FindDialogTemplate("BatchDlgBox");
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
  // The sample points are given on a grid of 48 and scaled to the real width. Multiplying first
  // keeps the fraction: at width 32, 32 * 13 / 48 is 8 and 32 * 35 / 48 is 23.
  const std::uint32_t left = at(icon->Width * 13 / 48, icon->Height / 2 + 2);
  const std::uint32_t right = at(icon->Width * 35 / 48, icon->Height / 2 + 2);
  // A pixel holds alpha in its top byte, then red, green and blue, so red is found by shifting 16
  // bits and blue is the lowest byte.
  EXPECT_GT((left >> 16) & 0xFF, 0xA0u);  // red
  EXPECT_LT(left & 0xFF, 0x60u);
  EXPECT_GT(right & 0xFF, 0xA0u);  // blue
  EXPECT_LT((right >> 16) & 0xFF, 0x60u);
  EXPECT_EQ(at(0, 0) >> 24, 0u);  // transparent corner
}

TEST(ResourcesTest, HelpDocumentSpeaksOfThisSystemsPathsAndKeys) {
  std::ifstream file(ORVANEL_SOURCE_DIR "/res/help/orvanel.hlp");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that can't be opened gives an empty string, which would pass the check for absent drive
  // letters below.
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

// The headings (<h2>) of the help document, their markup removed.
std::vector<std::string> HelpHeadings(const std::string& help) {
  std::vector<std::string> headings;
  // The search resumes at the closing tag just handled. If a heading is never closed, end is npos:
  // substr takes the rest of the document and the next find ends the loop.
  for (std::size_t at = help.find("<h2>"); at != std::string::npos; at = help.find("<h2>", at)) {
    const std::size_t end = help.find("</h2>", at);
    std::string text;
    bool inTag = false;
    for (char c : help.substr(at + 4, end - at - 4)) {
      // The order of these three lines drops both brackets: '<' switches copying off before the
      // append, '>' switches it on after. "Open <i>x</i>" becomes "Open x".
      if (c == '<') inTag = true;
      if (!inTag) text += c;
      if (c == '>') inTag = false;
    }
    headings.push_back(text);
    at = end;
  }
  return headings;
}

TEST(ResourcesTest, HelpHasATopicForEveryCommandAndDialog) {
  std::ifstream file(ORVANEL_SOURCE_DIR "/res/help/orvanel.hlp");
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<std::string> headings = HelpHeadings(help);
  // A name need only occur somewhere within a heading, with the same case, so one heading can
  // serve several commands.
  const auto hasTopic = [&](const std::string& name) {
    return std::any_of(headings.begin(), headings.end(), [&](const std::string& heading) {
      return heading.find(name) != std::string::npos;
    });
  };
  HMENU menu = LoadMenu(nullptr, "MainMenu");
  ASSERT_NE(menu, nullptr);
  for (int top = 0; top < GetMenuItemCount(menu); ++top) {
    HMENU popup = GetSubMenu(menu, top);
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      const UINT id = GetMenuItemID(popup, i);
      // Entries with these ids are passed over and need no topic.
      if (id == 0xFFFF || id == 0) continue;
      char text[128] = "";
      GetMenuString(popup, id, text, sizeof text, MF_BYCOMMAND);
      std::string name;
      // The '&' marks the mnemonic letter and is not part of the name as the help writes it: "Save
      // &As..." ends up as "Save As" once the dots go too.
      for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '&') name += *c;
      }
      // The size test comes first because size() - 3 is unsigned and would wrap for a shorter
      // name.
      if (name.size() > 3 && name.compare(name.size() - 3, 3, "...") == 0)
        name.resize(name.size() - 3);
      EXPECT_TRUE(hasTopic(name)) << name;
    }
  }
  // A dialog added to the table needs a heading containing its exact caption, or this fails.
  for (int i = 0; i < kDialogTemplateCount; ++i) {
    EXPECT_TRUE(hasTopic(kDialogTemplates[i].Caption)) << kDialogTemplates[i].Caption;
  }
  // Today's files and limits, not those of the first version.
  for (const char* word : {"PNG", "JPEG", "WebP", "MPO", "JPS", "Open it reduced to", "Dubois",
                           "ghost", "calibration", "Align"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(help.find("up to\n1024 pixels wide"), std::string::npos);
}

}  // namespace
