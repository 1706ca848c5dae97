/*
 * Feeds manifest text to ReadManifest through string streams and checks the jobs, line numbers and
 * problem text that come back. Three tab-separated fields make a left and right pair, two a stereo
 * file. Blank lines and comment lines give no job.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "convert/manifest.h"

namespace {

TEST(ReadManifest, PairsStereoFilesCommentsAndLineEnds) {
  std::istringstream in(
      "# left\tright\toutput\n"
      "L/a.jpg\tR/a.jpg\tout/a.png\r\n"
      "\n"
      "S/b.mpo\tout/b.png\n"
      "L/c d.jpg\tR/c#.jpg\tout/c.png");  // no end of line after the last
  std::vector<PairJob> jobs;
  std::vector<std::size_t> lines;
  std::string problem;
  ASSERT_TRUE(ReadManifest(in, jobs, problem, &lines)) << problem;
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(lines, (std::vector<std::size_t>{2, 4, 5}));
  EXPECT_EQ(jobs[0].Left, "L/a.jpg");
  EXPECT_EQ(jobs[0].Right, "R/a.jpg");
  EXPECT_EQ(jobs[0].Output, "out/a.png");
  EXPECT_FALSE(jobs[0].Stereo);
  EXPECT_EQ(jobs[0].PairText, "Left: L/a.jpg   Right: R/a.jpg   Anaglyph Generated!");
  EXPECT_TRUE(jobs[1].Stereo);
  EXPECT_EQ(jobs[1].Left, "S/b.mpo");
  EXPECT_EQ(jobs[1].Output, "out/b.png");
  // Only a "#" at the start of a line makes a comment; inside a field it is plain text.
  EXPECT_EQ(jobs[2].Right, "R/c#.jpg");
  // Its lines read back as the same jobs.
  std::istringstream again(ManifestLine(jobs[0]) + "\n" + ManifestLine(jobs[1]) + "\n");
  std::vector<PairJob> read;
  ASSERT_TRUE(ReadManifest(again, read, problem));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Right, "R/a.jpg");
  EXPECT_TRUE(read[1].Stereo);
}

TEST(ReadManifest, BadLinesNameTheirNumber) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // Only tabs separate fields, so "a b c" is one field. A trailing tab opens a third, empty field,
  // so "a", "b" and a tab is not taken for a stereo line.
  const Case cases[] = {
      {"a\tb\tc\n#\nonly one\n",
       "line 3: 1 field, not LEFT<TAB>RIGHT<TAB>OUTPUT or "
       "STEREO<TAB>OUTPUT"},
      {"a\tb\tc\td\n", "line 1: 4 fields, not LEFT<TAB>RIGHT<TAB>OUTPUT or STEREO<TAB>OUTPUT"},
      {"\n\na\t\tc\n", "line 3: an empty field"},
      {"a\tb\t\n", "line 1: an empty field"},
      {"a b c\n", "line 1: 1 field, not LEFT<TAB>RIGHT<TAB>OUTPUT or STEREO<TAB>OUTPUT"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    std::vector<PairJob> jobs;
    std::string problem;
    EXPECT_FALSE(ReadManifest(in, jobs, problem)) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

}  // namespace
