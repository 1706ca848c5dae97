// orvanel-cli batch and viewpoint, run as a user would run them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/picture_files.h"
#include "support/tools.h"

namespace {

using testsupport::FileDepth;
using testsupport::TempDir;
using testsupport::WriteTga24;

using Outcome = testsupport::RunResult;

// Fixture that runs the built command-line program as a child process and judges it by exit code,
// standard output, standard error and the files left in the output folder. Each test gets its own
// temporary folder. The folder strings end in a separator, so tests form paths and patterns by
// plain concatenation, as in left + "*.tga". The derived fixtures below reuse these folders and
// add their own pictures or manifest.
class CliBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    left = folder.Sub("L");
    right = folder.Sub("R");
    out = folder.Sub("A");
  }

  Outcome Cli(const std::vector<std::string>& arguments) const {
    return testsupport::RunCaptured(testsupport::CommandLine(ORVANEL_CLI, arguments), folder.Dir());
  }

  TempDir folder;
  std::string left, right, out;
};

// The notice of patterns whose names share no text at their "*" ("L1" and "R1").
std::string ByOrder(const std::string& leftPattern, const std::string& rightPattern) {
  // This must match the program's text to the letter, because tests compare it as the start, or
  // the whole, of standard error. It comes before the other messages of a run, so expectations put
  // it first. Patterns that do share text at their "*" must not produce it.
  return "orvanel-cli: " + leftPattern + " and " + rightPattern +
         ": no text their * matched is on both sides, pairs are formed in name order\n";
}

TEST_F(CliBatchTest, OneLineAPairThenAllFilesConverted) {
  // The numbers 1, 2 and 10 show that names sort by numeric value: L10 comes after L2 and so meets
  // R3. Plain text order would put L10 before L2 and change the pairs expected below.
  for (int i : {1, 2, 10}) WriteTga24(left + "L" + std::to_string(i) + ".tga", 6, 4, 1);
  for (int i = 1; i <= 5; ++i) WriteTga24(right + "R" + std::to_string(i) + ".tga", 6, 4, 2);
  // The right pattern ends in ".TGA" while the files end in ".tga", so the run also depends on
  // matching without regard to case.
  const Outcome r = Cli({"batch", left + "*.tga", right + "*.TGA", out + "GLYF*.tga"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Left: L1.tga   Right: R1.tga   Anaglyph Generated!\n"
            "Left: L2.tga   Right: R2.tga   Anaglyph Generated!\n"
            "Left: L10.tga   Right: R3.tga   Anaglyph Generated!\n"
            "All files converted\n");
  // The two right pictures without a partner are named.
  EXPECT_EQ(r.err,
            ByOrder(left + "*.tga", right + "*.TGA") +
                "orvanel-cli: 3 left and 5 right pictures: 3 pairs converted, R4.tga, R5.tga left "
                "over\n");
  // The "*" of the output pattern becomes the pair's position, counted from 0 and padded to four
  // digits. It is not the number in the input's name: the pair of L10 is written as GLYF0002.
  EXPECT_EQ(TempDir::Files(out),
            (std::vector<std::string>{"GLYF0000.tga", "GLYF0001.tga", "GLYF0002.tga"}));
  EXPECT_EQ(FileDepth(out + "GLYF0000.tga"), 24);
}

// Pairs that differ in size and content, so that a pair written under another's number shows.
void WritePairs(const std::string& left, const std::string& right, int count) {
  // Width repeats after seven pairs but height does not: pairs 0 and 7 are both 5 wide, yet 3 and
  // 10 high. The two eyes of a pair share one size, and the right one's content value is shifted
  // by 90 so that the eyes differ.
  for (int i = 0; i < count; ++i) {
    const auto width = static_cast<std::uint16_t>(5 + i % 7),
               height = static_cast<std::uint16_t>(3 + i);
    WriteTga24(left + "L" + std::to_string(i) + ".tga", width, height,
               static_cast<std::uint8_t>(i));
    WriteTga24(right + "R" + std::to_string(i) + ".tga", width, height,
               static_cast<std::uint8_t>(90 + i));
  }
}

// Every file of the folder with its bytes.
std::vector<std::pair<std::string, testsupport::Bytes>> Contents(const std::string& dir) {
  // Comparing two of these lists checks the number of files, their names and their bytes in one
  // step. It relies on TempDir::Files returning names in sorted order, and on dir ending in a
  // separator.
  std::vector<std::pair<std::string, testsupport::Bytes>> all;
  for (const std::string& name : TempDir::Files(dir)) {
    all.emplace_back(name, testsupport::ReadFileBytes(dir + name));
  }
  return all;
}

TEST_F(CliBatchTest, JobsWriteWhatTheSerialRunWritesAndPrintInPairOrder) {
  WritePairs(left, right, 13);
  const std::string parallel = folder.Sub("P");
  // The run with one job is the reference for exit code, printed lines and files. The parallel
  // runs write to a folder of their own so that these files stay as they are.
  const Outcome serial = Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga", "-j", "1"});
  ASSERT_EQ(serial.exitCode, 0) << serial.err;
  // With 13 pairs, these are fewer jobs than pairs, exactly one job a pair, and more jobs than
  // there is work for.
  for (const char* jobs : {"4", "13", "64"}) {
    const Outcome r =
        Cli({"batch", left + "*.tga", right + "*.tga", parallel + "G*.tga", "--jobs", jobs});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Equality with the serial text demands that lines appear in pair order even when a later pair
    // finishes first. The output folders may differ because the lines name only the input files.
    EXPECT_EQ(r.out, serial.out) << jobs;
    EXPECT_EQ(r.err, ByOrder(left + "*.tga", right + "*.tga"));
    EXPECT_EQ(Contents(parallel), Contents(out)) << jobs;
  }
  EXPECT_EQ(TempDir::Files(out).size(), 13u);
}

TEST_F(CliBatchTest, JobsReportTheFirstFailureAsTheSerialRunDoes) {
  WritePairs(left, right, 9);
  // Three bytes are too short for a Targa header, so pair 3 fails on its left picture and, below,
  // pair 6 on its right one. With several jobs, pair 6 may be found bad before pair 3.
  testsupport::WriteFileBytes(left + "L3.tga", {1, 2, 3});
  testsupport::WriteFileBytes(right + "R6.tga", {1, 2, 3});
  const Outcome serial = Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga", "-j", "1"});
  EXPECT_EQ(serial.exitCode, 1);
  // Searching backwards from position 0 can only match at the very start, so this is a "starts
  // with" test. The detail that follows the message is left open here.
  EXPECT_EQ(serial.err.rfind(ByOrder(left + "*.tga", right + "*.tga") + "orvanel-cli: " + left +
                                 "L3.tga: Error getting information",
                             0),
            0u)
      << serial.err;
  const Outcome r = Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga", "-j", "3"});
  EXPECT_EQ(r.exitCode, 1);
  // Both streams must equal the serial run's: the lines of the pairs before pair 3, and the
  // failure of L3 alone. A report of R6, or a line for a pair after the failure, would break the
  // equality.
  EXPECT_EQ(r.out, serial.out);
  EXPECT_EQ(r.err, serial.err);
  EXPECT_EQ(r.out.find("All files converted"), std::string::npos);
}

TEST_F(CliBatchTest, FourShardsWriteExactlyTheFilesOfTheWholeBatch) {
  WritePairs(left, right, 11);
  const std::string sharded = folder.Sub("S");
  const Outcome whole = Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  std::string lines;
  // Shards count from 1 and take every fourth pair: of pairs 0 to 10, shard 1 gets 0, 4 and 8,
  // shard 2 gets 1, 5 and 9, shard 3 gets 2, 6 and 10, and shard 4 gets 3 and 7. The job count
  // alternates between 3 and 1, so sharding is tried together with both ways of running.
  for (int k = 1; k <= 4; ++k) {
    const Outcome r = Cli({"batch", left + "*.tga", right + "*.tga", sharded + "G*.tga", "--shard",
                           std::to_string(k) + "/4", "--jobs", k % 2 == 0 ? "1" : "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    lines += r.out;
  }
  // This holds only if a shard numbers its outputs by position in the whole batch. Were each shard
  // to count from 0, all four would write G0000.tga over one another.
  EXPECT_EQ(Contents(sharded), Contents(out));
  // Shard 2 of 4 converts pairs 1, 5 and 9.
  EXPECT_NE(lines.find("Left: L1.tga   Right: R1.tga   Anaglyph Generated!\n"
                       "Left: L5.tga   Right: R5.tga   Anaglyph Generated!\n"
                       "Left: L9.tga   Right: R9.tga   Anaglyph Generated!\n"
                       "All files converted\n"),
            std::string::npos)
      << lines;
  // A shard beyond the pairs has nothing to do.
  const Outcome empty =
      Cli({"batch", left + "*.tga", right + "*.tga", sharded + "G*.tga", "--shard", "20/20"});
  // Shard 20 of 20 would start at pair 19, but the last pair is 10. An empty share counts as
  // success, unlike a pattern that matches no file, so a script may use more shards than pairs.
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "All files converted\n");
}

// A numbered sequence with a right eye missing: every later pair keeps its own partner.
class CliPairingTest : public CliBatchTest {
 protected:
  // The base must run first, since it sets the folders used here. Left pictures 1 to 5 are
  // written, right ones without 3, and each pair has its own size, from 5 by 4 up to 9 by 8, so a
  // shifted partner would show as a mismatch.
  void SetUp() override {
    CliBatchTest::SetUp();
    single = folder.Sub("single");
    for (int i : {1, 2, 3, 4, 5}) {
      const auto width = static_cast<std::uint16_t>(4 + i),
                 height = static_cast<std::uint16_t>(3 + i);
      WriteTga24(left + Name(i, 'L'), width, height, static_cast<std::uint8_t>(i));
      if (i != 3)
        WriteTga24(right + Name(i, 'R'), width, height, static_cast<std::uint8_t>(50 + i));
    }
  }
  // Only single digits give the intended three-digit number: 3 becomes "IMG_003_L.tga".
  static std::string Name(int i, char eye) {
    return "IMG_00" + std::to_string(i) + "_" + eye + ".tga";
  }
  // The anaglyph convert makes of pair i alone.
  testsupport::Bytes Single(int i) const {
    // The reference goes to a folder apart from the batch output, so making it does not disturb
    // the listings of that folder.
    const std::string path = single + std::to_string(i) + ".tga";
    const Outcome r = Cli({"convert", left + Name(i, 'L'), right + Name(i, 'R'), path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::ReadFileBytes(path);
  }
  std::string single;
};

TEST_F(CliPairingTest, AMissingPartnerIsNamedAndFailsTheRun) {
  // The text matched at "*", such as "001", decides which pictures belong together. The right
  // pattern is written in another case than the files and must still match them.
  const std::vector<std::string> batch{"batch", left + "IMG_*_L.tga", right + "img_*_r.TGA",
                                       out + "anaglyph_*.tga"};
  const Outcome r = Cli(batch);
  EXPECT_EQ(r.exitCode, 1);
  // Because some names do share their text, pairing goes by name and the notice about name order
  // must be absent. The gap is found before any conversion, hence no printed line and no output
  // file.
  EXPECT_EQ(r.err, "orvanel-cli: IMG_003_L.tga has no right eye\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(TempDir::Files(out).empty());

  // Going on converts the others, each under its left picture's number, and still fails.
  std::vector<std::string> keepGoing = batch;
  keepGoing.insert(keepGoing.end(), {"-k", "--jobs", "3"});
  // A right picture numbered 9 has no left one, so the next run has an unmatched picture on each
  // side and must report both.
  WriteTga24(right + Name(9, 'R'), 4, 4);
  const Outcome k = Cli(keepGoing);
  EXPECT_EQ(k.exitCode, 1);
  EXPECT_EQ(k.err,
            "orvanel-cli: IMG_003_L.tga has no right eye\n"
            "orvanel-cli: IMG_009_R.tga has no left eye\n");
  // The closing "All files converted" line is missing because the run ends in failure, although
  // the pairs it could form were converted.
  EXPECT_EQ(k.out,
            "Left: IMG_001_L.tga   Right: IMG_001_R.tga   Anaglyph Generated!\n"
            "Left: IMG_002_L.tga   Right: IMG_002_R.tga   Anaglyph Generated!\n"
            "Left: IMG_004_L.tga   Right: IMG_004_R.tga   Anaglyph Generated!\n"
            "Left: IMG_005_L.tga   Right: IMG_005_R.tga   Anaglyph Generated!\n");
  // Output numbers follow the left pictures, including the one without a partner: picture 3 would
  // be number 2, so 0002 is skipped and picture 4 becomes 0003. Right picture 9 has no left one
  // and takes no number.
  EXPECT_EQ(TempDir::Files(out),
            (std::vector<std::string>{"anaglyph_0000.tga", "anaglyph_0001.tga", "anaglyph_0003.tga",
                                      "anaglyph_0004.tga"}));
  // Picture i is left picture i - 1 counted from 0, so IMG_004 is checked against
  // anaglyph_0003.tga.
  for (int i : {1, 2, 4, 5}) {
    EXPECT_EQ(testsupport::ReadFileBytes(out + "anaglyph_000" + std::to_string(i - 1) + ".tga"),
              Single(i))
        << i;
  }
}

TEST_F(CliPairingTest, OutputNamesKeepThePatternAndTakeTheMatchedText) {
  // This fills the gap left by SetUp with the values its loop would have used for 3: width 4 + 3,
  // height 3 + 3 and content 50 + 3.
  WriteTga24(right + Name(3, 'R'), 7, 6, 53);
  const Outcome r =
      Cli({"batch", left + "IMG_*_L.tga", right + "IMG_*_R.tga", out + "{name}_anaglyph.tga"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Every name has a partner and the names share their text, so nothing may appear on standard
  // error.
  EXPECT_EQ(r.err, "");
  // {name} stands for the text matched by "*" in the input patterns, here "001" to "005", where a
  // "*" in the output pattern would give a counted number.
  EXPECT_EQ(TempDir::Files(out),
            (std::vector<std::string>{"001_anaglyph.tga", "002_anaglyph.tga", "003_anaglyph.tga",
                                      "004_anaglyph.tga", "005_anaglyph.tga"}));
  EXPECT_EQ(testsupport::ReadFileBytes(out + "003_anaglyph.tga"), Single(3));

  const std::string numbered = folder.Sub("N");
  const Outcome n = Cli({"batch", left + "IMG_*_L.tga", right + "IMG_*_R.tga",
                         numbered + "*_\xC3\xA9t\xC3\xA9.tga", "--shard", "2/2"});
  EXPECT_EQ(n.exitCode, 0) << n.err;
  // The escapes are the UTF-8 bytes of an accented letter, which must reach the file name
  // unchanged. Shard 2 of 2 takes positions 1 and 3 of the five pairs, and the numbers stay those
  // of the whole batch.
  EXPECT_EQ(TempDir::Files(numbered),
            (std::vector<std::string>{"0001_\xC3\xA9t\xC3\xA9.tga", "0003_\xC3\xA9t\xC3\xA9.tga"}));
}

// Batches listed in a manifest, one pair a line.
class CliManifestTest : public CliBatchTest {
 protected:
  // The base sets the folders that Line builds its paths from, so it runs first. The manifest
  // starts with a "#" line, which is skipped as a comment, followed by one line a pair. The stream
  // closes at the end of this method, so the file is complete before a test reads it.
  void SetUp() override {
    CliBatchTest::SetUp();
    WritePairs(left, right, PAIRS);
    std::ofstream list(folder.Dir() + "pairs.tsv");
    list << "# left\tright\toutput\n";
    for (int i = 0; i < PAIRS; ++i) list << Line(i) << "\n";
  }
  std::string Line(int i) const {
    // One output of another format: each line's extension chooses its own.
    const std::string name = "G" + std::to_string(i) + (i == 5 ? ".bmp" : ".tga");
    // The fields are separated by tabs and hold full paths. There is no line end here, so the same
    // text serves for writing the manifest and for comparing with the failures file.
    return left + "L" + std::to_string(i) + ".tga\t" + right + "R" + std::to_string(i) + ".tga\t" +
           out + name;
  }
  std::string Output(int i) const {
    // This must build the same name as Line does, including the ".bmp" of pair 5; otherwise tests
    // would look for a file the manifest never asked for.
    return out + "G" + std::to_string(i) + (i == 5 ? ".bmp" : ".tga");
  }
  // The anaglyph convert makes of pair i alone.
  testsupport::Bytes Single(int i) const {
    // The reference takes the same extension as the batch output, because the extension chooses
    // the format. With a fixed ".tga", pair 5 would compare a Targa file with a bitmap.
    const std::string path =
        folder.Sub("single") + "G" + std::to_string(i) + (i == 5 ? ".bmp" : ".tga");
    const Outcome r = Cli({"convert", left + "L" + std::to_string(i) + ".tga",
                           right + "R" + std::to_string(i) + ".tga", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::ReadFileBytes(path);
  }
  static constexpr int PAIRS = 12;
  static constexpr char NOT_TARGA[] = "not a Targa file of a kind that is read";
};

TEST_F(CliManifestTest, KeepGoingConvertsTheOthersAndListsTheFailures) {
  // One failure is on a left picture and one on a right picture, so the messages below must name
  // the file at fault and not just the pair.
  testsupport::WriteFileBytes(left + "L3.tga", {1, 2, 3});
  testsupport::WriteFileBytes(right + "R7.tga", {1, 2, 3});
  const std::string failures = folder.Dir() + "failed.tsv";
  const Outcome r = Cli({"batch", "--manifest", folder.Dir() + "pairs.tsv", "-k", "--failures",
                         failures, "--jobs", "3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find("All files converted"), std::string::npos);
  // Each message gives the whole pair and its output first, then the unreadable file and the
  // reason. Pair 3 comes before pair 7 although three jobs share the work.
  EXPECT_EQ(r.err, "orvanel-cli: " + left + "L3.tga + " + right + "R3.tga -> " + Output(3) + ": " +
                       left + "L3.tga: Error getting information (" + NOT_TARGA + ")\n" +
                       "orvanel-cli: " + left + "L7.tga + " + right + "R7.tga -> " + Output(7) +
                       ": " + right + "R7.tga: Error getting information (" + NOT_TARGA + ")\n");
  // The failed lines come back exactly as they stood in the manifest, tabs and full paths
  // included, which is what lets the file serve as input later.
  EXPECT_EQ(testsupport::ReadText(failures), Line(3) + "\n" + Line(7) + "\n");
  // Ten of the twelve outputs exist: a failed pair leaves no file behind, and the failures did not
  // stop the others.
  EXPECT_EQ(TempDir::Files(out).size(), static_cast<std::size_t>(PAIRS - 2));
  for (int i = 0; i < PAIRS; ++i) {
    if (i != 3 && i != 7) {
      EXPECT_EQ(testsupport::ReadFileBytes(Output(i)), Single(i)) << i;
    }
  }

  // Without -k the first failure ends the run; the failures file is a manifest to run again.
  const Outcome first = Cli({"batch", "--manifest", failures, "--failures", failures, "-j", "1"});
  EXPECT_EQ(first.exitCode, 1);
  // The failures file was both input and output of this run, so its lines had to be read before it
  // was rewritten. Only pair 3 is listed, since the run ended there and pair 7 was never recorded
  // as failed.
  EXPECT_EQ(testsupport::ReadText(failures), Line(3) + "\n");
  // Writing the pictures again repairs L3 and R7. It also gives the other inputs a new
  // modification time, so the test expects no particular number of skipped pairs afterwards.
  WritePairs(left, right, PAIRS);
  const Outcome again =
      Cli({"batch", "--manifest", folder.Dir() + "pairs.tsv", "--failures", failures, "--resume"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // A run without failures empties the list, so lines of an earlier run do not linger and get
  // repeated.
  EXPECT_EQ(testsupport::ReadText(failures), "");
  EXPECT_EQ(testsupport::ReadFileBytes(Output(3)), Single(3));
}

TEST_F(CliManifestTest, ShardsTakeEveryNthPairAndReadStandardInput) {
  const Outcome whole = Cli({"batch", "--manifest", folder.Dir() + "pairs.tsv"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(whole.err, "");
  const std::vector<std::pair<std::string, testsupport::Bytes>> expected = Contents(out);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(PAIRS));
  // The manifest names its outputs by full path, so the shards must write to the same folder as
  // the whole run. It is emptied first so that an output of that run cannot stand in for one a
  // shard failed to write. Creating "A" again gives the same path, and the manifest stays valid.
  std::filesystem::remove_all(out);
  out = folder.Sub("A");
  std::string lines;
  for (int k = 1; k <= 4; ++k) {
    // The manifest name "-" means standard input. The braces make the program and its input
    // redirection one shell command, and the shell needs the ";" before the closing brace.
    const Outcome r = testsupport::RunCaptured(
        "{ " +
            testsupport::CommandLine(
                ORVANEL_CLI, {"batch", "--manifest", "-", "--shard", std::to_string(k) + "/4"}) +
            " < " + testsupport::Quote(folder.Dir() + "pairs.tsv") + "; }",
        folder.Dir());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    lines += r.out;
    if (k == 2) {
      EXPECT_EQ(r.out, "Left: " + left + "L1.tga   Right: " + right +
                           "R1.tga   Anaglyph Generated!\n" + "Left: " + left +
                           "L5.tga   Right: " + right + "R5.tga   Anaglyph Generated!\n" +
                           "Left: " + left + "L9.tga   Right: " + right +
                           "R9.tga   Anaglyph Generated!\n" + "All files converted\n");
    }
  }
  EXPECT_EQ(Contents(out), expected);
}

TEST_F(CliManifestTest, BadManifestsAreUsageErrorsNamingTheLine) {
  struct Case {
    std::string text;
    std::vector<std::string> extra;
    std::string message;
  };
  const Case cases[] = {
      {"# one\n" + Line(0) + "\n" + left + "L1.tga\n", {}, "line 3: 1 field"},
      {Line(0) + "\n" + left + "L1.tga\t" + right + "R1.tga\t" + out + "G1.xyz\n",
       {},
       "line 2: " + out + "G1.xyz: unknown image format"},
      {Line(0) + "\n" + left + "L1.tga\t" + out + "G1.tga\n", {}, "line 2: "},  // no layout
      {Line(0) + "\n", {left + "L*.tga"}, "takes no patterns"},
      {Line(0) + "\n#\n" + Line(0) + "\n",
       {},
       "two pairs would write " + out + "G0.tga (lines 1 and 3)"},
  };
  for (const Case& c : cases) {
    testsupport::WriteFileBytes(folder.Dir() + "bad.tsv",
                                testsupport::Bytes(c.text.begin(), c.text.end()));
    std::vector<std::string> arguments{"batch", "--manifest", folder.Dir() + "bad.tsv"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const Outcome r = Cli(arguments);
    // Exit code 2 marks a wrong call or manifest, where 1 marks a run that started properly but
    // failed on its pictures.
    EXPECT_EQ(r.exitCode, 2) << c.text << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Most cases begin with a good line, yet nothing is written: the whole manifest is checked
    // before the first pair is converted.
    EXPECT_TRUE(TempDir::Files(out).empty()) << c.text;
  }
  const Outcome missing = Cli({"batch", "--manifest", folder.Dir() + "none.tsv"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find(folder.Dir() + "none.tsv: cannot be opened"), std::string::npos);
}

// Sets the file's modification time seconds from now.
void Touch(const std::string& path, int seconds) {
  // Negative values lie in the past. The time comes from the clock of file_time_type itself, so it
  // can be handed to last_write_time without conversion.
  const auto when = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds);
  std::filesystem::last_write_time(path, when);
}

TEST_F(CliManifestTest, ResumeConvertsOnlyMissingAndOutdatedOutputs) {
  const std::string manifest = folder.Dir() + "pairs.tsv";
  ASSERT_EQ(Cli({"batch", "--manifest", manifest}).exitCode, 0);
  // Setting inputs 100 seconds back and outputs 10 seconds back leaves each output clearly newer.
  // Without this, files written moments apart could carry equal times and the result would depend
  // on the file system's resolution.
  for (int i = 0; i < PAIRS; ++i) {
    Touch(left + "L" + std::to_string(i) + ".tga", -100);
    Touch(right + "R" + std::to_string(i) + ".tga", -100);
    Touch(Output(i), -10);
  }
  std::filesystem::remove(Output(2));
  Touch(left + "L6.tga", 0);  // newer than its output
  // Either eye can make an output outdated: pair 6 has a newer left picture, pair 9 a newer right
  // one, and pair 2 has no output at all.
  Touch(right + "R9.tga", 0);
  const Outcome r = Cli({"batch", "--manifest", manifest, "--resume", "--jobs", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Left: " + left + "L2.tga   Right: " + right + "R2.tga   Anaglyph Generated!\n" +
                       "Left: " + left + "L6.tga   Right: " + right +
                       "R6.tga   Anaglyph Generated!\n" + "Left: " + left + "L9.tga   Right: " +
                       right + "R9.tga   Anaglyph Generated!\n" + "All files converted\n");
  // Twelve pairs less the three converted leave nine. A skipped pair gets no line on standard
  // output, only this count on standard error.
  EXPECT_EQ(r.err, "orvanel-cli: 9 pairs were converted before, skipped\n");
}

// Killed in the middle of a batch, then resumed: every output whole, nothing else left.
TEST_F(CliBatchTest, ResumeAfterKillFinishesWithNothingPartial) {
  // Many pairs of large pictures keep the batch running long enough to be killed partway; small
  // ones could all be finished before the signal arrives.
  constexpr int PAIRS = 24;
  for (int i = 0; i < PAIRS; ++i) {
    WriteTga24(left + "P" + std::to_string(i) + "_L.tga", 900, 700, static_cast<std::uint8_t>(i));
    WriteTga24(right + "P" + std::to_string(i) + "_R.tga", 900, 700,
               static_cast<std::uint8_t>(90 + i));
  }
  const std::string whole = folder.Sub("whole");
  const std::vector<std::string> batch{"batch", left + "P*_L.tga", right + "P*_R.tga", "--jobs",
                                       "2"};
  std::vector<std::string> run = batch;
  // An uninterrupted run into its own folder supplies the names and bytes that the interrupted and
  // resumed one must reach. The output pattern may follow the options, which is why it can be
  // appended.
  run.push_back(whole + "{name}.png");
  ASSERT_EQ(Cli(run).exitCode, 0);

  const std::string output = out + "{name}.png";
  // The process is started by hand because Cli waits for the program to finish, while this test
  // needs its process id to end it midway.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<std::string> arguments{ORVANEL_CLI, batch[0], batch[1], batch[2],
                                       output,      "--jobs", "2"};
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, which must not change or go away before
    // execv. The list has to end in a null pointer.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit leaves at once, so the copy of the test program does not
    // run exit handlers or flush buffers that belong to the parent.
    _exit(127);
  }
  // Killed once a few pairs are written, while others are being written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The 60-second limit keeps the test from hanging if the child never writes three files, for
  // example because it could not start.
  while (TempDir::Files(out).size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // SIGKILL cannot be caught, so the program gets no chance to tidy up; whatever it leaves behind
  // must already be in order.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const std::size_t written = TempDir::Files(out).size();
  // If all 24 were written there would be nothing to resume, and the rest of the test would prove
  // nothing.
  EXPECT_LT(written, static_cast<std::size_t>(PAIRS)) << "the batch ended before it was killed";

  run = batch;
  run.insert(run.end(), {output, "--resume"});
  const Outcome resumed = Cli(run);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  // The number of skipped pairs must equal the files found after the kill, so a file under its
  // final name counts as finished. The text stops at "pair" so that it fits both the singular and
  // the plural.
  EXPECT_NE(resumed.err.find(std::to_string(written) + " pair"), std::string::npos) << resumed.err;
  std::vector<std::string> all;
  // The folder is read directly so that every entry is seen, whatever its name. The iterator gives
  // no fixed order, hence the sort before comparing.
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    all.push_back(entry.path().filename().string());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, TempDir::Files(whole));  // no temporary, hidden or not
  EXPECT_EQ(Contents(out), Contents(whole));
}

TEST_F(CliBatchTest, StereoFilesAreNamedByTheirText) {
  // Each of these pictures holds both eyes, so the batch takes one input pattern, and --layout
  // tells how the eyes are arranged. The text at "*", "beach" or "hill", goes into the output
  // name.
  for (const char* name : {"beach.tga", "hill.tga"}) WriteTga24(left + name, 12, 4, 9);
  const Outcome r =
      Cli({"batch", left + "*.tga", out + "{name}_anaglyph.tga", "--layout", "sbsl", "-j", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TempDir::Files(out),
            (std::vector<std::string>{"beach_anaglyph.tga", "hill_anaglyph.tga"}));
  // Converting one of the pictures alone with the same layout gives the bytes the batch must have
  // written for it.
  const Outcome single =
      Cli({"convert", left + "hill.tga", folder.Dir() + "hill.tga", "--layout", "sbsl"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(testsupport::ReadFileBytes(out + "hill_anaglyph.tga"),
            testsupport::ReadFileBytes(folder.Dir() + "hill.tga"));
}

TEST_F(CliBatchTest, BadJobsAndShardsAreUsageErrors) {
  // A job count must be at least 1, and a shard has the form k/n with k from 1 to n, so "0/4" and
  // "5/4" lie just outside. The last value is too large for 32 bits. The first entry spells out
  // its type because the list's element type cannot be deduced from bare braces.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--jobs", "0"},
                                                  {"--jobs", "x"},
                                                  {"--shard", "0/4"},
                                                  {"--shard", "5/4"},
                                                  {"--shard", "1/0"},
                                                  {"--shard", "4"},
                                                  {"--shard", "1/4/2"},
                                                  {"--shard", "-1/4"},
                                                  {"--shard", "1/99999999999"}}) {
    std::vector<std::string> arguments{"batch", left + "*.tga", right + "*.tga", out + "G*.tga"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const Outcome r = Cli(arguments);
    // The folders hold no pictures, which by itself would end with exit code 1. Getting 2 shows
    // that the options are checked before any pattern is matched.
    EXPECT_EQ(r.exitCode, 2) << options[1];
    EXPECT_NE(r.err.find(options[0]), std::string::npos) << r.err;
  }
}

TEST_F(CliBatchTest, ControlCharactersOfNamesAreEscaped) {
  // The names carry an escape sequence that clears a terminal, a line break followed by the text
  // of the closing message, and a bell. Printed raw, the second would look like a finished run.
  WriteTga24(left + "L1\033[2J.tga", 4, 4);
  WriteTga24(right + "R1\nAll files converted.tga", 4, 4);
  testsupport::WriteFileBytes(left + "L2\a.tga", {1, 2, 3});
  WriteTga24(right + "R2.tga", 4, 4);
  const Outcome r = Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga"});
  EXPECT_EQ(r.exitCode, 1);
  // The control characters appear as the visible texts \033 and \n, so one pair still takes one
  // line. The real closing message is absent, since the second pair fails.
  EXPECT_EQ(r.out,
            "Left: L1\\033[2J.tga   Right: R1\\nAll files converted.tga   Anaglyph Generated!\n");
  EXPECT_EQ(r.err.rfind(ByOrder(left + "*.tga", right + "*.tga") + "orvanel-cli: " + left +
                            "L2\\a.tga: Error getting information",
                        0),
            0u)
      << r.err;
}

// Every input's and the output's format comes from its extension, as convert chooses them:
// GIF and PCX files made by ImageMagick are read as such, and the anaglyphs are written in the
// output pattern's format whatever the case of its extension.
TEST_F(CliBatchTest, FormatsFollowTheExtensionsAsInConvert) {
  // The inputs and the size check need ImageMagick's own "convert" and "identify" tools, so the
  // test is skipped where they are not installed.
  if (testsupport::FindTool("convert").empty()) GTEST_SKIP() << "ImageMagick missing";
  // 256 colours, so that the GIF holds 8 bits a pixel.
  WriteTga24(folder.Path("seed.tga"), 16, 16, 5);
  const std::string seed = testsupport::Quote(folder.Path("seed.tga"));
  ASSERT_TRUE(testsupport::Shell("convert " + seed + " " + testsupport::Quote(left + "L1.gif")));
  ASSERT_TRUE(testsupport::Shell("convert " + seed + " " + testsupport::Quote(right + "R1.PCX")));
  struct Case {
    std::string pattern, written;
    std::string magic;
  };
  // The patterns mix the case of their extensions, and the written name must keep it as given.
  // "GIF8" is the common start of both GIF versions, and "BM" begins a bitmap.
  const Case cases[] = {
      {"G*.gif", "G0000.gif", "GIF8"},
      {"P*.Pcx", "P0000.Pcx", "\x0a"},
      {"B*.BMP", "B0000.BMP", "BM"},
      {"T*.tga", "T0000.tga", ""},
  };
  for (const Case& c : cases) {
    const Outcome r = Cli({"batch", left + "*.gif", right + "*.pcx", out + c.pattern});
    ASSERT_EQ(r.exitCode, 0) << c.pattern << "\n" << r.err;
    const testsupport::Bytes file = testsupport::ReadFileBytes(out + c.written);
    // This stops the test before the next check builds a range over the first bytes, which would
    // run past the end of a shorter file.
    ASSERT_GE(file.size(), 18u) << c.written;
    EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<long>(c.magic.size())), c.magic)
        << c.written;
    // ImageMagick reads every anaglyph back at the pair's size.
    const Outcome size = testsupport::RunCaptured(
        "identify -format %wx%h " + testsupport::Quote(out + c.written), folder.Dir());
    EXPECT_EQ(size.out, "16x16") << c.written << "\n" << size.err;
  }
  // A name of no known format is refused before anything is read, as convert refuses it.
  const Outcome unknown = Cli({"batch", left + "*.gif", right + "*.pcx", out + "X*.xyz"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown image format \".xyz\""), std::string::npos) << unknown.err;
  // The list offered names the files that hold both eyes too.
  EXPECT_NE(unknown.err.find(".webp, .mpo, .jps)"), std::string::npos) << unknown.err;
  // The four cases above wrote one file each; the refused pattern must have added none.
  EXPECT_EQ(TempDir::Files(out).size(), 4u);
}

// A pattern that matches nothing converts nothing, says so and fails; lists of different
// lengths are converted as far as they pair, and the rest is named.
TEST_F(CliBatchTest, UnmatchedPatternsAndLeftOverPictures) {
  // In worker processes (the default) and in this one.
  for (const char* jobs : {"4", "1"}) {
    // Both rounds use the same names, so the folders are removed and made anew. Otherwise the
    // second round would find the first one's pictures and could not test patterns without a
    // match.
    std::filesystem::remove_all(left);
    std::filesystem::remove_all(right);
    std::filesystem::remove_all(out);
    left = folder.Sub("L");
    right = folder.Sub("R");
    out = folder.Sub("A");
    const auto batch = [&] {
      return Cli({"batch", left + "L*.tga", right + "*.tga", out + "G*.tga", "--jobs", jobs});
    };
    const Outcome none = batch();
    EXPECT_EQ(none.exitCode, 1) << jobs;
    EXPECT_EQ(none.out, "") << jobs;
    // Both patterns are reported in one run, so the user need not fix one to learn about the
    // other.
    EXPECT_EQ(none.err, "orvanel-cli: no file matches " + left +
                            "L*.tga\norvanel-cli: no file matches " + right + "*.tga\n");
    EXPECT_TRUE(TempDir::Files(out).empty());

    for (int i : {1, 2, 3}) WriteTga24(left + "L" + std::to_string(i) + ".tga", 4, 4, 1);
    // The left pattern now matches three files, and only the right one may be named. Files on one
    // side alone are still a failure.
    const Outcome oneSide = batch();
    EXPECT_EQ(oneSide.exitCode, 1) << jobs;
    EXPECT_EQ(oneSide.err, "orvanel-cli: no file matches " + right + "*.tga\n");

    for (int i : {1, 2}) WriteTga24(right + "R" + std::to_string(i) + ".tga", 4, 4, 2);
    const Outcome uneven = batch();
    // Pairs formed by order may leave pictures over without failing the run. This differs from
    // pairing by name, where a missing partner gives exit code 1.
    EXPECT_EQ(uneven.exitCode, 0) << uneven.err;
    EXPECT_EQ(uneven.out,
              "Left: L1.tga   Right: R1.tga   Anaglyph Generated!\n"
              "Left: L2.tga   Right: R2.tga   Anaglyph Generated!\nAll files converted\n");
    EXPECT_EQ(
        uneven.err,
        ByOrder(left + "L*.tga", right + "*.tga") +
            "orvanel-cli: 3 left and 2 right pictures: 2 pairs converted, L3.tga left over\n");
    EXPECT_EQ(TempDir::Files(out), (std::vector<std::string>{"G0000.tga", "G0001.tga"}));
  }
}

// Output names on the inputs: nothing is written, the first collision is named.
TEST_F(CliBatchTest, OutputNamesOnInputsWriteNothing) {
  // The left files are named just as the output pattern will number them: pairs 0 and 1 would be
  // written to L0000.tga and L0001.tga in the same folder.
  for (int i : {0, 1}) WriteTga24(left + "L000" + std::to_string(i) + ".tga", 4, 4, 1);
  for (int i : {1, 2}) WriteTga24(right + "R" + std::to_string(i) + ".tga", 4, 4, 2);
  const testsupport::Bytes before = testsupport::ReadFileBytes(left + "L0001.tga");
  for (const char* jobs : {"4", "1"}) {
    const Outcome r =
        Cli({"batch", left + "L*.tga", right + "R*.tga", left + "L*.tga", "--jobs", jobs});
    EXPECT_EQ(r.exitCode, 1) << jobs;
    EXPECT_EQ(r.out, "");
    // Both outputs collide with inputs, but only the first is named. No printed line and unchanged
    // files show that the check covers the run before any pair is converted.
    EXPECT_EQ(r.err, ByOrder(left + "L*.tga", right + "R*.tga") +
                         "orvanel-cli: Error - The anaglyph " + left +
                         "L0000.tga would replace an input file!\n");
    EXPECT_EQ(testsupport::ReadFileBytes(left + "L0001.tga"), before);
    EXPECT_EQ(TempDir::Files(left), (std::vector<std::string>{"L0000.tga", "L0001.tga"}));
  }
}

TEST_F(CliBatchTest, BitmapOutputAndConversionOptions) {
  WriteTga24(left + "L1.tga", 6, 4);
  WriteTga24(right + "R1.tga", 6, 4);
  const Outcome r = Cli({"batch", left + "*.tga", right + "*.tga", out + "anaglyph.bmp", "--colors",
                         "256", "--left", "rg", "--offset", "-3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A pattern without "*" gets the number put in front of its extension, so "anaglyph.bmp" becomes
  // "anaglyph0000.bmp".
  EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"anaglyph0000.bmp"});
  EXPECT_EQ(testsupport::ReadFileBytes(out + "anaglyph0000.bmp").at(0), 'B');
  // 256 colours need 8 bits a pixel, so the depth shows that --colors took effect.
  EXPECT_EQ(FileDepth(out + "anaglyph0000.bmp"), 8);

  const Outcome bad =
      Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga", "--weights", "0,0,0"});
  // Weights that are all zero are refused as a usage error, and the message must name the option.
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--weights"), std::string::npos);
}

TEST_F(CliBatchTest, FourBitLeftImageInTheSecondPair) {
  WriteTga24(left + "L1.tga", 4, 4);
  // A picture with 4 bits a pixel can hold at most 16 colours, fewer than the 256 the program asks
  // for. The pattern "L*.*" below takes in both the Targa file and this bitmap.
  testsupport::WriteBmp4(left + "L2.bmp", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  WriteTga24(right + "R2.tga", 4, 4);
  const Outcome r = Cli({"batch", left + "L*.*", right + "*.tga", out + "G*.tga"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Left: L1.tga   Right: R1.tga   Anaglyph Generated!\n");
  EXPECT_EQ(r.err, ByOrder(left + "L*.*", right + "*.tga") + "orvanel-cli: " + left +
                       "L2.bmp: Error - Image is < 256 Colors!\n");
  // The pair converted before the failure keeps its output; a later error does not undo earlier
  // work.
  EXPECT_EQ(TempDir::Files(out), std::vector<std::string>{"G0000.tga"});
}

TEST_F(CliBatchTest, FailedSaveEndsTheRun) {
  WriteTga24(left + "L1.tga", 4, 4);
  WriteTga24(right + "R1.tga", 4, 4);
  // This folder is never created, so the inputs are read properly and the failure comes only when
  // the first anaglyph is saved.
  const std::string missing = folder.Dir() + "missing/G*.tga";
  const Outcome r = Cli({"batch", left + "*.tga", right + "*.tga", missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(folder.Dir() + "missing/G0000.tga: Error saving anaglyph!"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("All files converted"), std::string::npos);
}

TEST_F(CliBatchTest, UnreadableHeaderNamesTheFile) {
  // Here the very first pair fails, so unlike the other failure tests there is no earlier success:
  // standard output must be empty.
  testsupport::WriteFileBytes(left + "L1.tga", {1, 2, 3});
  WriteTga24(right + "R1.tga", 4, 4);
  const Outcome r = Cli({"batch", left + "*.tga", right + "*.tga", out + "G*.tga"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(ByOrder(left + "*.tga", right + "*.tga") + "orvanel-cli: " + left +
                            "L1.tga: Error getting information",
                        0),
            0u)
      << r.err;
}

TEST_F(CliBatchTest, ViewpointExamples) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out, why;
  };
  // Height plays no part in the direction: the second case aims at height 999, yet both eyes stay
  // at 2.500, and a focus straight above the camera counts as standing on it. That case's offset
  // agrees with 2 x 10 x tan 5° = 1.750. Looking along +Z the left eye lies at negative X, looking
  // along +X at positive Z. The limits themselves, 999, 45 and 0, are already refused.
  const Case cases[] = {
      {{"--camera", "0,0,0", "--focus", "0,0,100"},
       0,
       "Left eye:  X:   -1.746  Y:    0.000  Z:    0.000\n"
       "Right eye: X:    1.746  Y:    0.000  Z:    0.000\n",
       ""},
      {{"--camera", "0,2.5,0", "--focus", "10,999,0", "--distance", "2", "--angle", "10"},
       0,
       "Left eye:  X:    0.000  Y:    2.500  Z:    1.750\n"
       "Right eye: X:    0.000  Y:    2.500  Z:   -1.750\n",
       ""},
      {{"--camera", "0,0,0", "--focus", "0,0,0"},
       1,
       "-: Undefined\n",
       "the camera stands on the point of focus"},
      {{"--camera", "0,0,0", "--focus", "0,7,0"},
       1,
       "-: Undefined\n",
       "the camera stands on the point of focus"},
      {{"--camera", "0,0,0", "--focus", "0,0,100", "--distance", "999"},
       1,
       "-: Undefined\n",
       "the focus distance factor must be below 999"},
      {{"--camera", "0,0,0", "--focus", "0,0,100", "--angle", "45"},
       1,
       "-: Undefined\n",
       "the angle must be below 45 degrees"},
      {{"--camera", "0,0,0", "--focus", "0,0,100", "--angle", "0"},
       1,
       "-: Undefined\n",
       "the angle must be above 0 degrees"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"viewpoint"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome r = Cli(arguments);
    // Index 3 is the value of --focus, which serves as the label of a failed case.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments[3];
    EXPECT_EQ(r.out, c.out) << c.arguments[3];
    // A defined view must leave standard error empty; otherwise the reason follows a fixed
    // introduction. The undefined result is still printed on standard output, with exit code 1 and
    // not 2, because the call itself was well formed.
    EXPECT_EQ(r.err, c.why.empty() ? "" : "orvanel-cli: the view is undefined: " + c.why + "\n");
  }
}

TEST_F(CliBatchTest, ViewpointUsageErrors) {
  // The focus is missing, then a point has two coordinates where three are needed, then the
  // coordinates are not numbers.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"viewpoint", "--camera", "0,0,0"},
        std::vector<std::string>{"viewpoint", "--camera", "0,0", "--focus", "1,1,1"},
        std::vector<std::string>{"viewpoint", "--camera", "a,b,c", "--focus", "1,1,1"}}) {
    const Outcome r = Cli(arguments);
    EXPECT_EQ(r.exitCode, 2) << arguments[2];
    EXPECT_EQ(r.out, "");
    // Only the start is checked: the message must come from the program under its own name, while
    // its wording stays free.
    EXPECT_EQ(r.err.rfind("orvanel-cli: ", 0), 0u);
  }
}

}  // namespace
