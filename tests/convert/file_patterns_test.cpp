/*
 * Checks how file names are matched against wildcard patterns, put in order, listed from a folder,
 * and split to give the text the first star took. The string functions run over tables of plain
 * names, while ListMatches works on real files in a temporary folder, where matching and ordering
 * show together. Matching ignores case in all of them, and the listed names come back without
 * their directory.
 */
#include "convert/file_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/picture_files.h"

namespace {

TEST(MatchesPattern, WildcardsAndCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // A star may take nothing, as in L.TGA, while a question mark takes exactly one character, so
  // L10.TGA fails L?.TGA. A trailing ".*" also accepts a name with no dot, such as README. The
  // rows of a's need backtracking: each star must be able to give characters back until the final
  // b is reached or proved absent.
  const Case cases[] = {
      {"L1.TGA", "L*.TGA", true},
      {"l1.tga", "L*.TGA", true},
      {"L1.TGA", "l?.tga", true},
      {"L10.TGA", "L?.TGA", false},
      {"LEFT.TGA", "L*.BMP", false},
      {"L.TGA", "L*.TGA", true},
      {"README", "*.*", true},
      {"README", "READ*.*", true},
      {"README", "*.TGA", false},
      {"a.b.tga", "*.tga", true},
      {"abc", "a*b*c", true},
      {"abxc", "a*b*c", true},
      {"acb", "a*b*c", false},
      {"", "*", true},
      {"x", "", false},
      {"photo.tga", "photo.tga", true},
      {"aaaaaaaaab", "*a*a*a*b", true},
      {"aaaaaaaaaa", "*a*a*a*b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(NaturalNameLess, DigitRunsByValue) {
  EXPECT_TRUE(NaturalNameLess("L2.TGA", "L10.TGA"));
  EXPECT_FALSE(NaturalNameLess("L10.TGA", "L2.TGA"));
  EXPECT_TRUE(NaturalNameLess("L9", "L10"));
  EXPECT_TRUE(NaturalNameLess("a2b3", "a2b10"));
  EXPECT_TRUE(NaturalNameLess("left", "RIGHT"));  // letters without regard to case
  EXPECT_TRUE(NaturalNameLess("L1", "L1a"));
  // Equal values or letters equal but for case still give one strict order.
  EXPECT_NE(NaturalNameLess("L01", "L1"), NaturalNameLess("L1", "L01"));
  // Exactly one direction may be true. If both were false the names would count as equal, and if
  // both were true the order would be no valid one for sorting.
  EXPECT_NE(NaturalNameLess("a", "A"), NaturalNameLess("A", "a"));
  EXPECT_FALSE(NaturalNameLess("L1", "L1"));
}

TEST(ListMatches, RegularVisibleFilesInNameOrder) {
  testsupport::TempDir folder;
  for (const char* name : {"L10.tga", "L2.TGA", "l1.tga", ".L3.tga", "R1.tga", "L4.bmp"}) {
    testsupport::WriteFileBytes(folder.Path(name), {1});
  }
  std::filesystem::create_directory(folder.Path("L5.tga"));
  // A link to a regular file is listed under its own name, while the directory L5.tga is left out
  // although its name matches.
  std::filesystem::create_symlink(folder.Path("L10.tga"), folder.Path("L11.tga"));

  // Plain byte order would put L10.tga before L2.TGA and l1.tga last; this order needs both the
  // digit rule and the case rule.
  const std::vector<std::string> expected{"l1.tga", "L2.TGA", "L10.tga", "L11.tga"};
  EXPECT_EQ(ListMatches(folder.Dir() + "L*.TGA"), expected);
  EXPECT_EQ(ListMatches(folder.Dir() + "*.bmp"), std::vector<std::string>{"L4.bmp"});
  EXPECT_TRUE(ListMatches(folder.Dir() + "nothing*.tga").empty());
  EXPECT_TRUE(ListMatches(folder.Dir() + "missing/L*.tga").empty());
  EXPECT_TRUE(ListMatches(folder.Dir()).empty());
}

TEST(ListMatches, PatternWithoutDirectorySearchesTheWorkingDirectory) {
  testsupport::TempDir folder;
  testsupport::WriteFileBytes(folder.Path("P1.tga"), {1});
  // The working directory belongs to the whole process, so it is saved here and restored before
  // the result is checked; otherwise later tests would run inside the temporary folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Dir());
  const std::vector<std::string> names = ListMatches("p*.TGA");
  std::filesystem::current_path(previous);
  EXPECT_EQ(names, std::vector<std::string>{"P1.tga"});
}

TEST(StarText, TheTextOfTheFirstStar) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matched;
    const char* text;
  };
  // In "?*.*" on a1.b2.tga the question mark takes a, the first star takes 1 and the second takes
  // b2.tga. For L7_x_y.tga the first star likewise stops at 7, not 7_x.
  const Case cases[] = {
      {"IMG_003_L.jpg", "IMG_*_L.jpg", true, "003"},
      {"img_003_l.JPG", "IMG_*_L.jpg", true, "003"},
      {"IMG__L.jpg", "IMG_*_L.jpg", true, ""},
      {"a1.b2.tga", "?*.*", true, "1"},  // the first "*", as little as the rest allows
      {"L7.tga", "L*_*.tga", false, ""},
      {"L7_x_y.tga", "L*_*.tga", true, "7"},
      {"L7", "L*.*", true, "7"},  // "NAME.*" taking a name without extension
      {"L7.tga", "L*.*", true, "7"},
      {"IMG_003_R.jpg", "IMG_*_L.jpg", false, ""},
      {"L1.tga", "L1.tga", false, ""},  // no "*"
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(StarText(c.name, c.pattern, text), c.matched) << c.name << " " << c.pattern;
    // The text is compared only after a match, so the table makes no demand on what a failed call
    // leaves in it.
    if (c.matched) {
      EXPECT_EQ(text, c.text) << c.name << " " << c.pattern;
    }
  }
}

}  // namespace
