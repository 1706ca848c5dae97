/*
 * Checks how output patterns become file paths. SplitPath cuts a path into folder, name and
 * extension. BatchOutputPath keeps a short start of the name, as measured by KeptNameLength, and
 * puts the counter after it, while NamedOutputPath keeps the whole name and also fills in
 * placeholders.
 */
#include "convert/batch_names.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitPath, DirectoryNameExtension) {
  // The folder keeps its slash and the extension its dot, so the three parts joined give the path
  // again.
  const PathParts parts = SplitPath("/out/dir/GLYF*.TGA");
  EXPECT_EQ(parts.Directory, "/out/dir/");
  EXPECT_EQ(parts.Name, "GLYF*");
  EXPECT_EQ(parts.Extension, ".TGA");

  const PathParts bare = SplitPath("glyph");
  EXPECT_EQ(bare.Directory, "");
  EXPECT_EQ(bare.Name, "glyph");
  EXPECT_EQ(bare.Extension, "");

  // The extension starts at the last dot of the file name; a dot in the folder does not count.
  const PathParts dotted = SplitPath("/a.b/c.d.jpeg");
  EXPECT_EQ(dotted.Directory, "/a.b/");
  EXPECT_EQ(dotted.Name, "c.d");
  EXPECT_EQ(dotted.Extension, ".jpeg");
}

TEST(BatchOutputPath, NumberedNames) {
  struct Case {
    const char* pattern;
    std::uint32_t counter;
    const char* path;
  };
  // The counter is padded to four digits but never cut, so 10000 takes five. Text after the first
  // "*" is dropped, and without a "*" the name is cut to four characters: ANAGLYPH with 0 gives
  // ANAG0000.
  const Case cases[] = {
      {"/out/GLYF*.TGA", 3, "/out/GLYF0003.TGA"},
      {"/out/ANAGLYPH.BMP", 0, "/out/ANAG0000.BMP"},
      {"/out/*.TGA", 0, "/out/0000.TGA"},
      {"/out/AB*.TGA", 10, "/out/AB0010.TGA"},
      {"/out/G*.TGA", 10000, "/out/G10000.TGA"},
      {"/out/G*.bmp", 1, "/out/G0001.bmp"},  // the extension as typed
      {"/out/G*", 2, "/out/G0002"},          // no extension: none added
      {"/out/A?*.tga", 0, "/out/A?0000.tga"},
      {"/out/AB*CD*.tga", 0, "/out/AB0000.tga"},  // only the first "*" counts
      {"/out/ABCDEF*.tga", 7, "/out/ABCD0007.tga"},
      {"G*.TGA", 5, "G0005.TGA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatchOutputPath(c.pattern, c.counter), c.path) << c.pattern;
  }
}

TEST(KeptNameLength, UpToTheFirstStarAtMostFour) {
  EXPECT_EQ(KeptNameLength("GLYF*"), 4u);
  EXPECT_EQ(KeptNameLength("G*"), 1u);
  EXPECT_EQ(KeptNameLength("*"), 0u);
  EXPECT_EQ(KeptNameLength("AB"), 2u);
  EXPECT_EQ(KeptNameLength("ANAGLYPH"), 4u);
  EXPECT_EQ(KeptNameLength(""), 0u);
  // Four characters, not four bytes: "\xC3\xA9" is one.
  EXPECT_EQ(KeptNameLength("\xC3\xA9t\xC3\xA9s*"), 6u);
  EXPECT_EQ(KeptNameLength("abc\xE2\x82\xAC*"), 6u);
  EXPECT_EQ(KeptNameLength("abc\xC3\xA9"), 5u);
}

TEST(NamedOutputPath, TheWholeNameAroundTheNumber) {
  struct Case {
    const char* pattern;
    std::uint32_t number;
    const char* name;
    const char* path;
  };
  // "*" and "{n}" stand for the number in the file name, and "{name}" works in the folder too. A
  // number is appended when the file name holds none of them, so "{name}/G.tga" becomes
  // d/G0005.tga, while "{name}.jpg" gets no number.
  const Case cases[] = {
      {"out/anaglyph_*.jpg", 0, "x", "out/anaglyph_0000.jpg"},
      {"out/*_anaglyph.jpg", 12, "x", "out/0012_anaglyph.jpg"},
      {"out/{name}.jpg", 3, "IMG_003", "out/IMG_003.jpg"},
      {"out/{name}_{n}.png", 3, "a", "out/a_0003.png"},
      {"out/\xC3\xA9t\xC3\xA9_*.png", 1, "", "out/\xC3\xA9t\xC3\xA9_0001.png"},
      {"out/anaglyph.bmp", 2, "x", "out/anaglyph0002.bmp"},  // nothing numbers it: appended
      {"out/G*", 2, "x", "out/G0002"},
      {"o*t/G_*.tga", 5, "x", "o*t/G_0005.tga"},  // the folder's "*" is a name's
      {"{name}/G*.tga", 5, "d", "d/G0005.tga"},
      {"{name}/G.tga", 5, "d", "d/G0005.tga"},
      {"out/{name}.tga", 5, "a*{n}", "out/a*{n}.tga"},  // put-in text is not read again
      {"out/G*.tga", 12345, "x", "out/G12345.tga"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamedOutputPath(c.pattern, c.number, c.name), c.path) << c.pattern;
  }
}

}  // namespace
