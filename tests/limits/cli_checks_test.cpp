// Arguments that are no numbers, outputs that are inputs, and names that would reorder a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_runner.h"

namespace fs = std::filesystem;

namespace {

using CliChecks = CliTest;

// Text such as nan or inf parses as a floating-point value in the standard library, so a range
// check alone can let it through. The cases try both list options and single-value options, in
// more than one letter case.
TEST_F(CliChecks, NotANumberIsAUsageErrorEverywhere) {
  MakePair(8, 8);
  // With the bad entry added this makes 18 values, nan leading in one case and -nan closing the
  // other, so both ends of the list are checked.
  const std::string zeros17 = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
  const std::vector<std::vector<std::string>> cases = {
      {"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("o.tga"), "--matrix",
       "nan," + zeros17},
      {"convert", PathOf("left.tga"), PathOf("right.tga"), PathOf("o.tga"), "--matrix",
       zeros17 + ",-nan"},
      {"viewpoint", "--camera", "nan,0,0", "--focus", "1,0,1"},
      {"viewpoint", "--camera", "0,0,0", "--focus", "1,inf,1"},
      {"viewpoint", "--camera", "0,0,0", "--focus", "1,0,1", "--distance", "nan"},
      {"viewpoint", "--camera", "0,0,0", "--focus", "1,0,1", "--angle", "NaN"},
  };
  for (const auto& arguments : cases) {
    const RunResult r = Cli(arguments);
    // Exit code 2 marks a usage error; the tests below expect 1 for a well-formed command that
    // fails on a file.
    EXPECT_EQ(r.exitCode, 2) << arguments.back() << ": " << r.out << r.err;
    EXPECT_NE(r.err.find("is not a finite number"), std::string::npos) << r.err;
    // Nothing computed from the bad number may reach standard output.
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  }
}

TEST_F(CliChecks, ConvertRefusesAnOutputThatIsOneOfItsInputs) {
  MakePair(8, 8);
  const std::string left = ReadText(PathOf("left.tga"));
  const std::string right = ReadText(PathOf("right.tga"));
  // A hard link is a second name for the same file, so comparing path text, even after normalising
  // it, can't reveal the clash.
  fs::create_hard_link(PathOf("right.tga"), PathOf("also-right.tga"));
  for (const std::string& output :
       {PathOf("left.tga"), dir.string() + "/./right.tga", PathOf("also-right.tga")}) {
    const RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), output});
    EXPECT_EQ(r.exitCode, 1) << output;
    EXPECT_NE(r.err.find("the anaglyph would replace an input file"), std::string::npos) << r.err;
    // Both inputs are read back because a refusal that came after the output was opened could
    // already have emptied one.
    EXPECT_EQ(ReadText(PathOf("left.tga")), left);
    EXPECT_EQ(ReadText(PathOf("right.tga")), right);
  }
}

TEST_F(CliChecks, BidirectionalControlsInNamesAreEscaped) {
  // Shown is the UTF-8 form in octal: U+202E is the bytes E2 80 AE, printed as \342\200\256.
  // U+2013 starts with the same E2 80 yet stays as it is, so the choice must depend on the whole
  // character.
  const struct {
    const char* Character;
    const char* Shown;
  } cases[] = {
      {"\u202E", "\\342\\200\\256"}, {"\u202A", "\\342\\200\\252"}, {"\u2066", "\\342\\201\\246"},
      {"\u2069", "\\342\\201\\251"}, {"\u200F", "\\342\\200\\217"}, {"\u00E9", "\u00E9"},
      {"\u2013", "\u2013"},
  };
  for (const auto& c : cases) {
    // No such file is made, so info fails and has to quote the name in its error.
    const std::string name = PathOf(std::string("x") + c.Character + "agt.tga");
    const RunResult r = Cli({"info", name});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(std::string("x") + c.Shown + "agt.tga"), std::string::npos) << r.err;
  }
}

}  // namespace
