// The roads a conversion takes, seen from outside: the same bytes whatever the threads, the
// processors or the jobs; no more threads than the processors allow; each input read once;
// the stereo batch's shard; a resized large JPEG pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "codecs/codec.h"
#include "support/picture_files.h"

namespace {

// Runs orvanel-cli as a separate process and judges it by its files, its output and its system
// calls. Inputs are synthetic pairs, turned into JPEG or PNG by ImageMagick where a test needs
// them. Several tests take one run as the reference and compare the bytes of the others with it.
// Others put the program under taskset, to limit its processors, or strace, whose log is then
// parsed for created threads or for bytes read per file. Tests that need an outside tool skip when
// it is missing.
bool Have(const char* tool) {
  return !testsupport::FindTool(tool).empty();
}

class RoadsTest : public CliTest {
 protected:
  std::string Bytes(const std::string& name) const { return ReadText(PathOf(name)); }

  // The synthetic pair as JPEG files name_l.jpg and name_r.jpg (ImageMagick).
  void MakeJpegPair(const std::string& name, int width, int height) const {
    // Writes left.tga and right.tga and so replaces those of an earlier call. A test that needs
    // Targas of another size has to call MakePair after this.
    MakePair(width, height);
    for (const char* eye : {"l", "r"}) {
      const std::string from = PathOf(std::string(eye[0] == 'l' ? "left" : "right") + ".tga");
      // A name may hold a folder, as in "in/p0"; that folder has to exist by now.
      ASSERT_TRUE(testsupport::Shell("convert " + Quote(from) + " -quality 90 " +
                                     Quote(PathOf(name + "_" + eye + ".jpg"))));
    }
  }

  // orvanel-cli under a shell prefix (taskset, strace ...). LeakSanitizer cannot run under
  // strace: a sanitized build checks leaks in the other tests.
  RunResult CliUnder(const std::string& prefix, const std::vector<std::string>& arguments) const {
    // The shell expands this: options already set are kept with a colon after them, and an unset
    // variable adds nothing. With a=1 set, the result is a=1:detect_leaks=0. The assignment stands
    // before the prefix, so the tool there passes it on to the program.
    return Shell("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " + prefix + " " +
                 testsupport::CommandLine(ORVANEL_CLI, arguments));
  }
};

// Every way of running a conversion gives the file of one thread.
TEST_F(RoadsTest, SameBytesWhateverTheThreadsAndProcessors) {
  if (!Have("convert") || !Have("taskset")) GTEST_SKIP() << "ImageMagick or taskset missing";
  // The order matters: the second call leaves 1024 x 768 Targas in place of the large ones the
  // JPEG files were made from.
  MakeJpegPair("big", 2400, 1600);
  MakePair(1024, 768);
  struct Case {
    const char* What;
    std::vector<std::string> Arguments;  // inputs and options; the output is appended
    const char* Output;
  };
  const std::string l = PathOf("big_l.jpg"), r = PathOf("big_r.jpg");
  const std::string tl = PathOf("left.tga"), tr = PathOf("right.tga");
  const std::vector<Case> cases = {
      {"large JPEG pair to JPEG", {l, r}, "jpg"},
      {"with ghost and offset", {l, r, "--ghost", "5,7", "--offset", "9"}, "jpg"},
      {"resized, a matrix mode, to PNG", {l, r, "--resize", "1500x0", "--mode", "dubois"}, "png"},
      {"Targa pair, 256 colours of a matrix mode",
       {tl, tr, "--mode", "color", "--colors", "256"},
       "bmp"},
      {"Targa pair streamed with ghost", {tl, tr, "--ghost", "4,4"}, "tga"},
  };
  // The first entry, one thread, is the reference for the rest. The last two leave the thread
  // count to the program, once with a single processor and once with whatever the machine has.
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"", {"--threads", "1"}},
      {"", {"--threads", "2"}},
      {"", {"--threads", "5"}},
      {"taskset -c 0", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::string first;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      std::vector<std::string> arguments{"convert"};
      arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
      // Each run has its own file, so a run that wrote nothing cannot pass on the output of the
      // one before.
      const std::string out = "out" + std::to_string(i) + "." + c.Output;
      arguments.push_back(PathOf(out));
      arguments.insert(arguments.end(), runs[i].second.begin(), runs[i].second.end());
      const RunResult result = CliUnder(runs[i].first, arguments);
      ASSERT_EQ(result.exitCode, 0) << result.err;
      if (i == 0) {
        first = Bytes(out);
        ASSERT_FALSE(first.empty());
      } else {
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary files on a
        // mismatch.
        EXPECT_TRUE(Bytes(out) == first) << "run " << i;
      }
    }
  }
}

TEST_F(RoadsTest, BatchJobsGiveTheFilesOfOneJob) {
  if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
  std::filesystem::create_directories(dir / "in");
  for (int i = 0; i < 5; ++i) {
    // Widths run from 640 to 896 in steps of 64, so the jobs differ in length and a result stored
    // under another pair's number would show.
    MakeJpegPair("in/p" + std::to_string(i), 640 + 64 * i, 480);
  }
  std::string lines;
  std::map<std::string, std::string> files;
  // The first list names its type because the type of the whole braced range is deduced from it;
  // the bare lists after it are then converted.
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"--jobs", "1", "--threads", "1"},
        {"--jobs", "3"},
        {"--jobs", "3", "--threads", "2"}}) {
    // Emptied before each run, so that files of the previous one cannot stand in for missing
    // output.
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directories(dir / "out");
    std::vector<std::string> arguments{
        "batch", PathOf("in/p*_l.jpg"), PathOf("in/p*_r.jpg"), PathOf("out/G*.jpg"), "--ghost",
        "3,3"};
    arguments.insert(arguments.end(), run.begin(), run.end());
    const RunResult r = Cli(arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The run with one job sets the expected stdout, and the ones with three jobs have to print
    // the same lines in the same order.
    if (lines.empty()) lines = r.out;
    EXPECT_EQ(r.out, lines) << run[1];
    for (int i = 0; i < 5; ++i) {
      const std::string name = "out/G000" + std::to_string(i) + ".jpg";
      const std::string bytes = Bytes(name);
      ASSERT_FALSE(bytes.empty()) << name;
      // Filled by the first run; later runs find the name and are compared.
      if (files.count(name) == 0) files[name] = bytes;
      EXPECT_TRUE(files[name] == bytes) << name << " with " << run[1];
    }
  }
}

// Threads (and processes) a run creates, counted by strace: clone, clone3, fork and vfork calls.
int CreatedThreads(const std::string& log) {
  // The call has to stand at the start of the line, after the thread number that -f may put there.
  // A call that strace splits in two goes on in a line starting with "<... clone3 resumed>", which
  // does not match, so it counts once.
  static const std::regex CALL(R"(^(\d+ +)?(clone3?|v?fork)\()");
  std::istringstream lines(ReadText(log));
  int created = 0;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, CALL)) ++created;
  }
  return created;
}

TEST_F(RoadsTest, NoMoreThreadsThanTwoProcessorsAllow) {
  if (!Have("strace") || !Have("taskset") || !Have("convert")) {
    GTEST_SKIP() << "strace, taskset or ImageMagick missing";
  }
  MakeJpegPair("big", 2400, 1600);
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "out");
  for (int i = 0; i < 4; ++i) MakeJpegPair("in/p" + std::to_string(i), 640, 480);
  // taskset comes first, so that strace and the program under it both inherit the two processors.
  // -f follows new threads, whose own clone calls count as well. The log's path is added by each
  // caller.
  const std::string trace = "taskset -c 0,1 strace -f -qq -e trace=clone,clone3,fork,vfork -o ";
  RunResult r = CliUnder(
      trace + Quote(PathOf("one.log")),
      {"convert", PathOf("big_l.jpg"), PathOf("big_r.jpg"), PathOf("a.jpg"), "--ghost", "5,5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LE(CreatedThreads(PathOf("one.log")), 4);
  // --threads 1 is the program's own thread alone.
  r = CliUnder("strace -f -qq -e trace=clone,clone3,fork,vfork -o " + Quote(PathOf("single.log")),
               {"convert", PathOf("big_l.jpg"), PathOf("big_r.jpg"), PathOf("b.jpg"), "--ghost",
                "5,5", "--threads", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // This run has no taskset, so the zero is owed to --threads 1 and not to a lack of processors.
  EXPECT_EQ(CreatedThreads(PathOf("single.log")), 0);
  r = CliUnder(
      trace + Quote(PathOf("batch.log")),
      {"batch", PathOf("in/p*_l.jpg"), PathOf("in/p*_r.jpg"), PathOf("out/G*.jpg"), "--jobs", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LE(CreatedThreads(PathOf("batch.log")), 6);
}

// Bytes read from each file, by strace's read and pread64 calls (-y names the file of a
// descriptor), calls interrupted by another thread's included.
std::map<std::string, std::uint64_t> BytesRead(const std::string& log) {
  // Matches a line such as "12 read(5</d/a.tga>, ..., 4096) = 4096" and takes the thread number
  // and the path from it.
  static const std::regex CALL(R"(^(\d+) +p?read(64)?\(\d+<([^>]*)>)");
  // Only a count at the end of the line matches. A failed call ends in "= -1" and an error name,
  // and adds nothing.
  static const std::regex DONE(R"(= (\d+)\s*$)");
  static const std::regex RESUMED(R"(^(\d+) +<\.\.\. p?read(64)? resumed>)");
  std::map<std::string, std::uint64_t> bytes;
  // A thread waits in one system call at a time, so one path per thread number is enough.
  std::map<std::string, std::string> pending;  // by thread
  std::istringstream lines(ReadText(log));
  for (std::string line; std::getline(lines, line);) {
    std::smatch call, done;
    std::string path;
    if (std::regex_search(line, call, CALL)) {
      path = call[3];
      if (line.find("<unfinished ...>") != std::string::npos) {
        // The first half of a split call names the file but has no result yet. The "resumed" line
        // has the result but no file, so the path is kept until that line of the same thread
        // comes.
        pending[call[1]] = path;
        continue;
      }
    } else if (std::regex_search(line, call, RESUMED) && pending.count(call[1]) != 0) {
      path = pending[call[1]];
      pending.erase(call[1]);
    } else {
      // Other lines, such as openat calls, are passed over.
      continue;
    }
    if (std::regex_search(line, done, DONE)) bytes[path] += std::stoull(done[1]);
  }
  return bytes;
}

TEST_F(RoadsTest, EachInputIsReadOnceOnEveryRoad) {
  if (!Have("strace") || !Have("convert") || !Have("exiftool")) {
    GTEST_SKIP() << "strace, ImageMagick or exiftool missing";
  }
  MakeJpegPair("big", 2400, 1600);
  MakePair(700, 500);
  for (const char* eye : {"left", "right"}) {
    const std::string tga = Quote(PathOf(std::string(eye) + ".tga"));
    ASSERT_TRUE(
        testsupport::Shell("convert " + tga + " " + Quote(PathOf(std::string(eye) + ".png"))));
    // Stored on its side, shown upright by its EXIF orientation.
    const std::string rotated = Quote(PathOf(std::string(eye) + "_r6.jpg"));
    // The picture is turned 270 degrees clockwise in the file, and orientation 6 asks for another
    // 90 when shown, a full turn together. -n makes exiftool take the 6 as a raw number.
    ASSERT_TRUE(testsupport::Shell("convert " + tga + " -rotate 270 " + rotated +
                                   " && exiftool -q -overwrite_original -Orientation=6 -n " +
                                   rotated));
  }
  struct Case {
    const char* What;
    std::string Left, Right, Output;
  };
  const std::vector<Case> cases = {
      {"streamed Targa", PathOf("left.tga"), PathOf("right.tga"), "s.tga"},
      {"large JPEG pair to JPEG", PathOf("big_l.jpg"), PathOf("big_r.jpg"), "j.jpg"},
      {"PNG, whole pictures", PathOf("left.png"), PathOf("right.png"), "p.png"},
      {"EXIF-rotated JPEG", PathOf("left_r6.jpg"), PathOf("right_r6.jpg"), "e.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string log = PathOf("read.log");
    const RunResult r = CliUnder("strace -f -qq -y -e trace=openat,read,pread64 -o " + Quote(log),
                                 {"convert", c.Left, c.Right, PathOf(c.Output)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, std::uint64_t> read = BytesRead(log);
    for (const std::string& input : {c.Left, c.Right}) {
      const std::uint64_t size = std::filesystem::file_size(input);
      // strace prints the resolved path of a descriptor, so a temporary folder reached through a
      // symbolic link would not be found under the name used here.
      const auto found = read.find(std::filesystem::canonical(input).string());
      ASSERT_NE(found, read.end()) << input;
      // Leaves room for a header read again: a file of 1000000 bytes may show up to 1165536, while
      // a second full reading would make 2000000.
      EXPECT_LE(found->second, size + size / 10 + 65536) << input << " of " << size << " bytes";
    }
  }
}

// A stereo batch split in shards converts only its shard's files, under the whole batch's
// numbers.
TEST_F(RoadsTest, StereoBatchShardsWriteTheWholeBatchsFiles) {
  std::filesystem::create_directories(dir / "whole");
  std::filesystem::create_directories(dir / "shards");
  for (int i = 0; i < 5; ++i) {
    // Each file holds both eyes. Its width is even, 20 to 28, so that it splits into two equal
    // halves.
    testsupport::WriteTga24(PathOf("S" + std::to_string(i) + ".tga"),
                            static_cast<std::uint16_t>(20 + 2 * i), 12,
                            static_cast<std::uint8_t>(i));
  }
  RunResult r = Cli({"batch", PathOf("S*.tga"), PathOf("whole/G*.tga"), "--layout", "sbsl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Cli(
      {"batch", PathOf("S*.tga"), PathOf("shards/G*.tga"), "--layout", "sbsl", "--shard", "2/2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Shard 2/2 takes every second file from the second on: S1 and S3 of S0 to S4. Left and right
  // name the same file, since one picture supplies both eyes.
  EXPECT_EQ(r.out,
            "Left: S1.tga   Right: S1.tga   Anaglyph Generated!\n"
            "Left: S3.tga   Right: S3.tga   Anaglyph Generated!\nAll files converted\n");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "shards")) {
    written.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no fixed order.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"G0001.tga", "G0003.tga"}));
  for (const std::string& name : written) {
    EXPECT_TRUE(Bytes("shards/" + name) == Bytes("whole/" + name)) << name;
  }
}

// Both eyes of a large JPEG pair are resized alike: with the same picture in both files, the
// left eye's channel (red) and the right eye's (blue) agree at every pixel, on every road.
TEST_F(RoadsTest, ResizedLargeJpegPairResizesBothEyes) {
  if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
  MakeJpegPair("big", 2400, 1600);
  std::filesystem::copy_file(PathOf("big_l.jpg"), PathOf("same.jpg"));
  // Holds for this test process, where Decode runs, and is set back at the end for the tests after
  // it. The program itself is a process of its own.
  SetImageWidthLimit(LARGE_IMAGE_WIDTH);  // for Decode
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const std::string out = std::string("resized") + threads + ".tga";
    const RunResult r = Cli({"convert", PathOf("big_l.jpg"), PathOf("same.jpg"), PathOf(out),
                             "--resize", "2000x0", "--threads", threads});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture picture;
    ASSERT_TRUE(Decode(PathOf(out), picture));
    ASSERT_EQ(picture.descriptor.Width, 2000);
    // The 0 in 2000x0 leaves the height to the proportions: 1600 * 2000 / 2400 = 1333.3, which
    // gives 1333.
    ASSERT_EQ(picture.descriptor.Height, 1333);
    std::size_t differ = 0;
    for (std::size_t p = 0; p + 2 < picture.pixels.size(); p += 3) {
      // Compares the outer two bytes of each pixel, one from either eye. Counting the differences
      // gives one failure with a total instead of one for every pixel.
      differ += picture.pixels[p] != picture.pixels[p + 2] ? 1 : 0;
    }
    EXPECT_EQ(differ, 0u);
  }
  EXPECT_TRUE(Bytes("resized1.tga") == Bytes("resized4.tga"));
  SetImageWidthLimit(MAX_IMAGE_WIDTH);
}

}  // namespace
