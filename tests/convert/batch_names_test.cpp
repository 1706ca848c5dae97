/*
 * Checks how an output pattern and a counter become a numbered file name. The path is split into
 * directory, name and extension; up to four characters of the name are kept, ending at the first
 * star; then come the counter and the extension as typed.
 */
#include "convert/batch_names.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitPath, DirectoryNameExtension) {
  const PathParts parts = SplitPath("/out/dir/GLYF*.TGA");
  EXPECT_EQ(parts.Directory, "/out/dir/");
  EXPECT_EQ(parts.Name, "GLYF*");
  EXPECT_EQ(parts.Extension, ".TGA");

  const PathParts bare = SplitPath("glyph");
  EXPECT_EQ(bare.Directory, "");
  EXPECT_EQ(bare.Name, "glyph");
  EXPECT_EQ(bare.Extension, "");

  // The dot in the directory must not start the extension, and of the dots in the name the last
  // one counts.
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
  // The counter is padded to four digits but not cut: 3 gives 0003, and 10000 keeps its five.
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
}

}  // namespace
