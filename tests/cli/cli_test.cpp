/*
 * Runs orvanel-cli as a separate process and judges it by its exit code, its two output streams
 * and the files it leaves: 0 means success, 2 a usage error and 1 a job that failed. Input
 * pictures come from the pair tool, or are built here byte by byte where a header has to be
 * unusual. Where pixels matter, the eyes and the result are decoded and compared with
 * ReferenceRow, applied row by row in Expected. Failure tests also make sure that no output
 * appears or that an earlier one is unchanged. What needs a terminal or a memory limit goes
 * through a shell command.
 */
#include <filesystem>

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"
#include "cli_runner.h"
#include "support/reference_rule.h"

namespace {

// An empty part is found in any text, so a case with an empty message would check nothing.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The anaglyph the pixel rule gives for two decoded eyes under settings.
std::vector<std::uint8_t> Expected(const Picture& left, const Picture& right,
                                   const ConversionSettingsRecord& settings) {
  // The anaglyph covers only the area both eyes have: 64 x 40 and 50 x 60 give 50 x 40.
  const int width = std::min(left.descriptor.Width, right.descriptor.Width);
  const int height = std::min(left.descriptor.Height, right.descriptor.Height);
  std::vector<std::uint8_t> out;
  for (int r = 0; r < height; ++r) {
    // Each eye is stepped by its own width, since the wider one has pixels beyond the common area
    // that must be skipped.
    const auto row = ReferenceRow(settings, &left.pixels[r * left.descriptor.Width * 3u],
                                  &right.pixels[r * right.descriptor.Width * 3u], width);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST_F(CliTest, VersionAndHelp) {
  RunResult r = Cli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("orvanel-cli ") + ORVANEL_VERSION_TEXT + "\n");
  r = Cli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.out, "convert") && Contains(r.out, "info")) << r.out;
  r = Cli({"convert", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.out, "--weights")) << r.out;
  // Every format convert writes, named where OUTPUT is described.
  for (const char* extension : {".tga", ".bmp", ".gif", ".pcx"}) {
    // Searches only from the first OUTPUT onwards, so an extension named earlier in the help does
    // not count. Without that word substr throws, which fails the test too.
    EXPECT_TRUE(Contains(r.out.substr(r.out.find("OUTPUT")), extension)) << extension << r.out;
  }
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndSayWhy) {
  // The eyes exist and are readable, so exit code 2 can only come from the arguments and not from
  // a job that was started.
  MakePair(8, 8);
  const std::string l = PathOf("left.tga"), rt = PathOf("right.tga"), out = PathOf("out.tga");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // Each message is a part of the text that must reach stderr, mostly the option or file at fault.
  // Where a range is tested, the value lies just outside it: --offset 51 is refused here, while 50
  // is converted in the next test.
  const Case cases[] = {
      {{}, "subcommand"},
      {{"paint"}, "unknown command \"paint\""},
      {{"convert", l}, "OUTPUT"},
      {{"convert", l, rt, PathOf("out.xyz")}, "unknown image format \".xyz\""},
      {{"convert", l, rt, PathOf("out")}, "no extension"},
      {{"convert", PathOf("left.psd"), rt, out}, "left.psd"},
      {{"convert", l, rt, out, "--left", "x"}, "--left"},
      {{"convert", l, rt, out, "--right", ""}, "--right"},
      {{"convert", l, rt, out, "--weights", "0,0,0"}, "--weights"},
      {{"convert", l, rt, out, "--weights", "30,59"}, "--weights"},
      {{"convert", l, rt, out, "--weights", "101,0,0"}, "--weights"},
      {{"convert", l, rt, out, "--intensity", "201,100"}, "--intensity"},
      {{"convert", l, rt, out, "--offset", "51"}, "--offset"},
      {{"convert", l, rt, out, "--offset", "x"}, "--offset"},
      {{"convert", l, rt, out, "--colors", "65536"}, "--colors"},
      // GIF output holds 256 colours at most (or is not built yet): either way a usage error.
      {{"convert", l, rt, PathOf("out.gif"), "--colors", "16m"}, "GIF"},
      {{"info", PathOf("a.tga"), PathOf("b.heic")}, "b.heic"},
      {{"convert", l, rt, out, "--quality", "0"}, "--quality"},
      {{"convert", l, rt, out, "--quality", "101"}, "--quality"},
      {{"convert", l, rt, out, "--resize", "0x0"}, "--resize"},
      {{"convert", l, rt, out, "--resize", "1024"}, "--resize"},
      {{"convert", l, rt, out, "--resize", "16384x0"}, "--resize"},
      {{"convert", l, rt, out, "--resize", "-5x10"}, "--resize"},
  };
  for (const Case& c : cases) {
    const RunResult r = Cli(c.arguments);
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << shown << "\n" << r.err;
    // The complaint goes to stderr alone, so a script that reads stdout gets nothing.
    EXPECT_EQ(r.out, "") << shown;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliTest, ConvertWritesThePixelRulesAnaglyph) {
  MakePair(120, 90);
  Picture left, right;
  ASSERT_TRUE(Decode(PathOf("left.tga"), left));
  ASSERT_TRUE(Decode(PathOf("right.tga"), right));
  struct Case {
    std::vector<std::string> options;
    ConversionSettingsRecord settings;
    const char* output;
  };
  // The record must say the same as the options beside it. Red counts 1, green 2 and blue 4, so gb
  // is 6, none is 0 and rgb is 7; then come the weights, the two intensities, a 1 that is 0 in the
  // 256-colour test, and the offset. The cases also cover a capital channel letter and extensions
  // in mixed case.
  const Case cases[] = {
      {{}, {1, 4, 30, 59, 11, 100, 100, 1, 0}, "default.tga"},
      {{"--left", "gb", "--right", "R", "--weights", "20,30,50", "--intensity", "150,80",
        "--offset", "-7"},
       {6, 1, 20, 30, 50, 150, 80, 1, -7},
       "options.TGA"},
      {{"--left", "none", "--right", "rgb", "--offset", "50", "-q"},
       {0, 7, 30, 59, 11, 100, 100, 1, 50},
       "grey.Bmp"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"convert", PathOf("left.tga"), PathOf("right.tga"),
                                          PathOf(c.output)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const RunResult r = Cli(arguments);
    ASSERT_EQ(r.exitCode, 0) << c.output << ": " << r.err;
    // Not a terminal: no progress, and nothing else either.
    EXPECT_EQ(r.err, "") << c.output;
    EXPECT_EQ(r.out, "") << c.output;
    Picture anaglyph;
    ASSERT_TRUE(Decode(PathOf(c.output), anaglyph)) << c.output;
    EXPECT_EQ(anaglyph.descriptor.Width, 120);
    EXPECT_EQ(anaglyph.descriptor.Height, 90);
    EXPECT_EQ(anaglyph.descriptor.BitsPerPixel, 24);
    // Expected starts from the decoded eyes and the record, so an option that is read wrongly
    // shows up as different pixels.
    EXPECT_EQ(anaglyph.pixels, Expected(left, right, c.settings)) << c.output;
  }
}

TEST_F(CliTest, TwoHundredFiftySixColoursUseTheGridPalette) {
  MakePair(40, 30);
  Picture left, right;
  ASSERT_TRUE(Decode(PathOf("left.tga"), left));
  ASSERT_TRUE(Decode(PathOf("right.tga"), right));
  // Repeats the options of the command below: green is 2, the right eye keeps its default blue, 4,
  // and the weights keep theirs.
  const ConversionSettingsRecord settings = {2, 4, 30, 59, 11, 100, 120, 0, 3};
  for (const char* output : {"grid.tga", "grid.bmp"}) {
    const RunResult r =
        Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf(output), "--colors", "256",
             "--left", "g", "--intensity", "100,120", "--offset", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture anaglyph;
    ASSERT_TRUE(Decode(PathOf(output), anaglyph));
    EXPECT_EQ(anaglyph.descriptor.BitsPerPixel, 8) << output;
    // The palette depends on the channels of both eyes, so it is built from the same masks that
    // GridIndex gets below. With other masks the index would point to the wrong entry.
    ImageDescriptor grid{};
    BuildGridPalette(grid, settings.LeftMask, settings.RightMask);
    const auto full = Expected(left, right, settings);
    for (std::size_t p = 0; p < full.size(); p += 3) {
      // The reference pixel in full colour picks its grid entry, and the decoded file must show
      // that colour. Colours are compared, not indices, since Decode has already looked them up.
      const PaletteEntry& e =
          grid.Palette[GridIndex(&full[p], settings.LeftMask, settings.RightMask)];
      ASSERT_EQ(anaglyph.pixels[p], e.Blue) << output << " pixel " << p / 3;
      ASSERT_EQ(anaglyph.pixels[p + 1], e.Green) << output << " pixel " << p / 3;
      ASSERT_EQ(anaglyph.pixels[p + 2], e.Red) << output << " pixel " << p / 3;
    }
  }
}

TEST_F(CliTest, EyesOfDifferentSizesAndFormats) {
  MakePair(64, 40);
  // Converting the left eye with itself is a quick way to a 64 x 40 bitmap. Its colours do not
  // matter, as only sizes are checked here.
  ASSERT_EQ(Cli({"convert", PathOf("left.tga"), PathOf("left.tga"), PathOf("left.bmp")}).exitCode,
            0);
  // The tool is called directly because MakePair would overwrite left.tga and right.tga.
  const RunResult pair = Shell(Quote(ORVANEL_PAIR_TOOL) + " " + Quote(PathOf("small.tga")) + " " +
                               Quote(PathOf("small-right.tga")) + " 50 60");
  ASSERT_EQ(pair.exitCode, 0);
  const RunResult r =
      Cli({"convert", PathOf("left.bmp"), PathOf("small-right.tga"), PathOf("mixed.tga")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Picture out;
  ASSERT_TRUE(Decode(PathOf("mixed.tga"), out));
  // Width comes from one eye and height from the other, so taking the size of either eye whole
  // would fail.
  EXPECT_EQ(out.descriptor.Width, 50);
  EXPECT_EQ(out.descriptor.Height, 40);
}

TEST_F(CliTest, InfoPrintsOneLineAFile) {
  MakePair(33, 17);
  // Makes an 8-bit bitmap, so that the two lines below differ in format and in depth.
  ASSERT_EQ(
      Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("a.bmp"), "--colors", "256"})
          .exitCode,
      0);
  RunResult r = Cli({"info", PathOf("left.tga"), PathOf("a.bmp")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The whole of stdout is compared, which also fixes the order of the lines to that of the
  // arguments.
  EXPECT_EQ(r.out,
            PathOf("left.tga") + ": TGA 33x17 24-bit\n" + PathOf("a.bmp") + ": BMP 33x17 8-bit\n");
  // A file that cannot be read fails the run but not the other lines.
  r = Cli({"info", PathOf("missing.tga"), PathOf("left.tga")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, PathOf("left.tga") + ": TGA 33x17 24-bit\n");
  EXPECT_TRUE(Contains(r.err, PathOf("missing.tga"))) << r.err;
  EXPECT_TRUE(Contains(r.err, "cannot open")) << r.err;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a program is started on it.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A 4-bit bitmap of 2 x 2 pixels: header, 16-entry colour table, two rows of 4 bytes.
std::vector<std::uint8_t> FourBitBitmap() {
  std::vector<std::uint8_t> b(54 + 64 + 8, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The header is consistent: 126 bytes in all, with the pixels at 54 + 64 = 118. Only the depth
  // of 4 bits is left as a reason to refuse the picture.
  WriteLE32(&b[2], static_cast<std::uint32_t>(b.size()));
  WriteLE32(&b[10], 54 + 64);
  WriteLE32(&b[14], 40);
  WriteLE32(&b[18], 2);
  WriteLE32(&b[22], 2);
  WriteLE16(&b[26], 1);
  WriteLE16(&b[28], 4);
  return b;
}

// A 24-bit Targa header for width x height and as many pixel bytes as given.
std::vector<std::uint8_t> Targa(std::uint16_t width, std::uint16_t height, std::size_t pixelBytes) {
  // The pixel bytes need not fit the header, which is how a cut file is made. For 16 x 16, 16 * 3
  // * 10 = 480 bytes hold ten of the sixteen rows.
  std::vector<std::uint8_t> t(18 + pixelBytes, 0x40);
  std::fill_n(t.begin(), 18, 0);
  // Type 2 is uncompressed true colour. The 0x20 further down puts the top row first.
  t[2] = 2;
  WriteLE16(&t[12], width);
  WriteLE16(&t[14], height);
  t[16] = 24;
  t[17] = 0x20;
  return t;
}

TEST_F(CliTest, FailedJobsExitWithOneNamingTheFileAndTheCause) {
  MakePair(16, 16);
  WriteBytes(PathOf("four.bmp"), FourBitBitmap());
  WriteBytes(PathOf("cut.tga"), Targa(16, 16, 16 * 3 * 10));
  // All 49152 pixel bytes are there, so the width is the only thing wrong with this file.
  WriteBytes(PathOf("wide.tga"), Targa(16384, 1, 16384 * 3));
  WriteBytes(PathOf("junk.bmp"), {'J', 'U', 'N', 'K'});
  const std::string l = PathOf("left.tga"), rt = PathOf("right.tga"), out = PathOf("out.tga");
  struct Case {
    std::vector<std::string> arguments;
    std::string file;
    const char* cause;
  };
  // One file is at fault in each case, and the message must name that one, whether it is an eye or
  // the output. For the name of 5000 letters only its beginning is given, as the check needs no
  // more.
  const Case cases[] = {
      {{"convert", PathOf("nothing.tga"), rt, out},
       PathOf("nothing.tga"),
       "Error getting information"},
      {{"convert", l, PathOf("four.bmp"), out},
       PathOf("four.bmp"),
       "Error - Image is < 256 Colors!"},
      {{"convert", l, PathOf("cut.tga"), out}, PathOf("cut.tga"), "Error reading file"},
      {{"convert", PathOf("wide.tga"), rt, out},
       PathOf("wide.tga"),
       "Error reading file (the picture is 16384 pixels wide; at most 16383 are read)"},
      {{"convert", PathOf("junk.bmp"), rt, out}, PathOf("junk.bmp"), "Error getting information"},
      {{"convert", l, rt, PathOf("no/such/folder/out.tga")},
       PathOf("no/such/folder/out.tga"),
       "Error saving anaglyph!"},
      {{"convert", l, rt, dir.string() + "/" + std::string(5000, 'x') + ".tga"},
       dir.string() + "/xxx",
       "longer than"},
  };
  for (const Case& c : cases) {
    const RunResult r = Cli(c.arguments);
    EXPECT_EQ(r.exitCode, 1) << c.file << "\n" << r.err;
    // The name must follow the program's own directly, and at most its first 200 characters are
    // compared.
    EXPECT_TRUE(Contains(r.err, "orvanel-cli: " + c.file.substr(0, 200))) << r.err;
    EXPECT_TRUE(Contains(r.err, c.cause)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(CliTest, FailedJobLeavesAnEarlierOutputAlone) {
  MakePair(16, 16);
  // The header is whole but only 20 of 768 pixel bytes follow, so the job fails while loading an
  // eye, after its information was read.
  WriteBytes(PathOf("cut.tga"), Targa(16, 16, 20));
  WriteBytes(PathOf("out.tga"), {1, 2, 3});
  EXPECT_EQ(Cli({"convert", PathOf("left.tga"), PathOf("cut.tga"), PathOf("out.tga")}).exitCode, 1);
  // Had the output been opened before both eyes were loaded, these three bytes would be gone.
  EXPECT_EQ(ReadText(PathOf("out.tga")), std::string("\x01\x02\x03"));
}

// A file name reaches the terminal only with its control characters escaped, as `ls -b` shows
// them, so that no name can forge a line or clear the screen.
TEST_F(CliTest, ControlCharactersOfNamesAreEscaped) {
  MakePair(8, 8);
  struct Case {
    std::string name, shown;
  };
  // Characters with a letter escape use it, others become three octal digits, so 0x7f is shown as
  // \177. The backslash is doubled, or a name that really contains a backslash and an n would look
  // like one with a line break.
  const Case cases[] = {
      {"a\nAll files converted\n.tga", "a\\nAll files converted\\n.tga"},
      {"\033[2J\033[H.tga", "\\033[2J\\033[H.tga"},
      {"t\tb\b\r\x7f.tga", "t\\tb\\b\\r\\177.tga"},
      {"back\\slash.tga", "back\\\\slash.tga"},
      // Printable UTF-8 stays; a stray byte and a C1 control (U+009B, a terminal's CSI) do not.
      {"caf\xc3\xa9\xff\xc2\x9b.tga", "caf\xc3\xa9\\377\\302\\233.tga"},
  };
  for (const Case& c : cases) {
    std::filesystem::copy_file(PathOf("left.tga"), PathOf(c.name),
                               std::filesystem::copy_options::overwrite_existing);
    // Three paths print a name, and each must escape it: the line of info on stdout, the error of
    // a failed job, and the usage error for an unknown extension.
    RunResult r = Cli({"info", PathOf(c.name)});
    EXPECT_EQ(r.out, PathOf(c.shown) + ": TGA 8x8 24-bit\n") << c.shown;
    r = Cli({"convert", PathOf("missing" + c.name), PathOf("right.tga"), PathOf("out.tga")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.err, "orvanel-cli: " + PathOf("missing" + c.shown) + ": Error getting"))
        << r.err;
    // The line break at the end of the message is the only one, even for a name that contains two.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find('\033'), std::string::npos) << c.shown;
    r = Cli({"convert", PathOf(c.name), PathOf("right.tga"), PathOf(c.name + ".xyz")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Contains(r.err, PathOf(c.shown + ".xyz"))) << r.err;
  }
}

// Progress shows on a terminal only; `script` gives the program one.
TEST_F(CliTest, ProgressOnATerminalUnlessQuiet) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  MakePair(30, 50);
  // Quoted twice: the paths for the shell that script starts, then the whole command for the shell
  // that starts script.
  const std::string convert = Quote(ORVANEL_CLI) + " convert " + Quote(PathOf("left.tga")) + " " +
                              Quote(PathOf("right.tga")) + " " + Quote(PathOf("out.tga"));
  // With -e script returns the exit code of the command, and without it a failed conversion would
  // go unnoticed. The terminal carries both streams, so the progress arrives in r.out although it
  // is no part of the result.
  RunResult r = Shell("script -qec " + Quote(convert) + " /dev/null");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The eyes have 50 rows, so each row is 2 percent and 40% falls exactly on a row.
  EXPECT_TRUE(Contains(r.out, "Orvanel - Loading " + PathOf("left.tga") + ": 40%")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Orvanel - Generating Glyph: 100%")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Orvanel - Writing " + PathOf("out.tga") + ": 100%")) << r.out;
  r = Shell("script -qec " + Quote(convert + " --quiet") + " /dev/null");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Contains(r.out, "Orvanel")) << r.out;
}

}  // namespace

namespace {

TEST_F(CliTest, HugeHeaderIsRefusedWithItsWidthEvenUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  // Skips before any file is made or program run.
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
  // 21844 x 65535 would be 4 GB an eye; the width is refused before any of it is reserved.
  MakePair(8, 8);
  // Low bytes come first: 0x54, 0x55 is 0x5554 = 21844 for the width, and 0xFF, 0xFF is 65535 for
  // the height. No pixels follow the header.
  std::vector<std::uint8_t> header = {0, 0, 2, 0,    0,    0,    0,    0,  0,
                                      0, 0, 0, 0x54, 0x55, 0xFF, 0xFF, 24, 0x20};
  std::ofstream(PathOf("wide.tga"), std::ios::binary)
      .write(reinterpret_cast<const char*>(header.data()),
             static_cast<std::streamsize>(header.size()));
  // The limit counts in units of 1024 bytes, about 400 MB, far below the size the header claims.
  // It holds for this shell and the program it starts, not for the test itself.
  const RunResult r =
      Shell("ulimit -v 400000; " +
            testsupport::CommandLine(ORVANEL_CLI, {"convert", PathOf("wide.tga"),
                                                   PathOf("right.tga"), PathOf("out.tga")}));
  EXPECT_EQ(r.exitCode, 1);
  // The text stops before the limit's number, so the test does not depend on its value.
  EXPECT_TRUE(Contains(
      r.err,
      PathOf("wide.tga") + ": Error reading file (the picture is 21844 pixels wide; at most "))
      << r.err;
  // A message about allocating would mean that memory was asked for before the width was checked.
  EXPECT_FALSE(Contains(r.err, "allocating")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.tga")));
}

}  // namespace
