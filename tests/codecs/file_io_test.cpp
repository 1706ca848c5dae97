/*
 * Tests the buffered reading and writing below the codecs, on real files in a folder made for each
 * test. Saves go through Write, which drives CreateOutput, WriteOutput and FinishOutput, while
 * Contents and Put use standard streams so that the code under test does not check itself.
 * Failures are forced with SetFileFaults, whose setting outlasts the call and has to be cleared.
 * The central rule is that a save either replaces its target completely or leaves the folder as it
 * was.
 */
#include "codecs/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests running in parallel out of each other's folders.
    dir = fs::temp_directory_path() /
          ("orvanel-file-io-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ClearFileFaults();
  }
  void TearDown() override {
    ClearFileFaults();
    // Makes every test here a check for files left open, including those whose saves fail.
    EXPECT_EQ(OpenFileCount(), 0);
    fs::remove_all(dir);
  }
  std::string PathOf(const char* name) const { return (dir / name).string(); }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Put(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next one.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Every file of the folder: a failed save must leave no temporary file behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool Write(const std::string& target, const std::string& bytes) {
    OutputFile* out = CreateOutput(target.c_str());
    if (out == nullptr) return false;
    // In pieces across the buffer size, so that flushes happen along the way.
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
      const std::size_t chunk = std::min<std::size_t>(7000, bytes.size() - done);
      // The call stands before ok, so later pieces are still written after one has failed.
      ok = WriteOutput(out, bytes.data() + done, chunk) && ok;
      done += chunk;
    }
    // FinishOutput comes first for the same reason: it must run even after a failed write, or the
    // output would stay open.
    return FinishOutput(out) && ok;
  }
  fs::path dir;
};

std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  // i * 31 alone repeats every 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256 is 1, and
  // a read from the wrong block shows.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 31 + i / 251);
  return s;
}

TEST_F(FileIoTest, WrittenFileReadsBack) {
  const std::string bytes = Pattern(3 * FILE_BUFFER_SIZE + 17);
  const std::string target = PathOf("out.tga");
  ASSERT_TRUE(Write(target, bytes));
  EXPECT_EQ(Contents(target), bytes);
  EXPECT_EQ(Listing(), std::vector<std::string>{"out.tga"});

  InputFile* in = OpenInput(target.c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(InputLength(in), bytes.size());
  std::string back(bytes.size(), '\0');
  EXPECT_TRUE(ReadExact(in, back.data(), 5));
  // ReadByte answers 0 to 255, or -1 at the end; without the cast, bytes above 127 could compare
  // as negative.
  EXPECT_EQ(ReadByte(in), static_cast<std::uint8_t>(bytes[5]));
  EXPECT_TRUE(ReadExact(in, back.data() + 6, bytes.size() - 6));
  back[5] = bytes[5];
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(ReadByte(in), -1);
  char extra;
  EXPECT_FALSE(ReadExact(in, &extra, 1));
  CloseInput(in);
}

TEST_F(FileIoTest, SeekAndSkipLandOnTheRightByte) {
  const std::string bytes = Pattern(2 * FILE_BUFFER_SIZE + 100);
  const std::string path = PathOf("in.bin");
  Put(path, bytes);
  InputFile* in = OpenInput(path.c_str());
  ASSERT_NE(in, nullptr);
  // Jumps both ways, inside and beyond one buffer, and includes the last byte of the file.
  const std::uint64_t offsets[] = {10, 5, FILE_BUFFER_SIZE + 3, 2, 2 * FILE_BUFFER_SIZE + 99, 0};
  for (std::uint64_t offset : offsets) {
    SeekInput(in, offset);
    EXPECT_EQ(InputPosition(in), offset);
    EXPECT_EQ(ReadByte(in), static_cast<std::uint8_t>(bytes[offset])) << offset;
  }
  // Byte 0 was just read, so the skip starts at position 1.
  SkipInput(in, FILE_BUFFER_SIZE);
  EXPECT_EQ(ReadByte(in), static_cast<std::uint8_t>(bytes[FILE_BUFFER_SIZE + 1]));
  // Seeking past the end is no error by itself; the next read reports it.
  SeekInput(in, bytes.size() + 10);
  EXPECT_EQ(ReadByte(in), -1);
  CloseInput(in);
}

TEST_F(FileIoTest, OnlyRegularFilesOpenForReading) {
  EXPECT_EQ(OpenInput(PathOf("missing.tga").c_str()), nullptr);
  EXPECT_EQ(OpenInput(dir.c_str()), nullptr);
}

// A failure anywhere in a save keeps the earlier file of that name and leaves no other file.
TEST_F(FileIoTest, FailedSaveKeepsTheEarlierFile) {
  struct Case {
    const char* name;
    FileFaults faults;
  };
  // Judging by the case names, the last four numbers stand for a failed write, a short write, a
  // failed close and a failed rename.
  const Case cases[] = {
      {"write fails", {0, 0, 1, 0, 0, 0}},
      {"write comes short", {0, 0, 0, 2, 0, 0}},
      {"close fails", {0, 0, 0, 0, 1, 0}},
      {"rename fails", {0, 0, 0, 0, 0, 1}},
  };
  const std::string target = PathOf("keep.tga");
  for (const Case& c : cases) {
    Put(target, "old picture");
    SetFileFaults(c.faults);
    EXPECT_FALSE(Write(target, Pattern(2 * FILE_BUFFER_SIZE))) << c.name;
    // Cleared before the checks, so that the fault cannot outlast its case.
    ClearFileFaults();
    EXPECT_EQ(Contents(target), "old picture") << c.name;
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.tga"}) << c.name;
  }
}

TEST_F(FileIoTest, AbandonedOutputLeavesNothing) {
  const std::string target = PathOf("gone.tga");
  OutputFile* out = CreateOutput(target.c_str());
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(WriteOutput(out, "abc", 3));
  AbandonOutput(out);
  EXPECT_TRUE(Listing().empty());
  AbandonOutput(nullptr);
}

TEST_F(FileIoTest, OutputThatCannotBeCreated) {
  EXPECT_EQ(CreateOutput(PathOf("no-such-folder/out.tga").c_str()), nullptr);
  EXPECT_EQ(CreateOutput(dir.c_str()), nullptr) << "a folder is not replaced";
  EXPECT_EQ(CreateOutput(""), nullptr);
  SetFileFaults({1, 0, 0, 0, 0, 0});
  EXPECT_EQ(CreateOutput(PathOf("out.tga").c_str()), nullptr);
  ClearFileFaults();
  EXPECT_TRUE(Listing().empty());
}

TEST_F(FileIoTest, ReadOnlyTargetIsNotReplaced) {
  // Permissions do not stop root, so the refusal could not be seen.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const std::string target = PathOf("locked.tga");
  Put(target, "old");
  fs::permissions(target, fs::perms::owner_read);
  // Renaming over a file needs only write access to the folder, so the target's own permissions
  // have to be checked separately.
  EXPECT_EQ(CreateOutput(target.c_str()), nullptr);
  EXPECT_EQ(Contents(target), "old");
}

TEST_F(FileIoTest, ReplacedFileKeepsItsPermissions) {
  const std::string target = PathOf("shared.tga");
  Put(target, "old");
  // Mode 664: group write is what the common umask 022 would remove from a newly made file.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read | fs::perms::group_write);
  const fs::perms before = fs::status(target).permissions();
  ASSERT_TRUE(Write(target, "new"));
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), before);
}

TEST_F(FileIoTest, WritingThroughASymbolicLinkReplacesItsTarget) {
  const std::string real = PathOf("real.tga"), link = PathOf("link.tga");
  Put(real, "old");
  fs::create_symlink(real, link);
  ASSERT_TRUE(Write(link, "new"));
  // A rename onto the link's own name would have replaced the link with a file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(real), "new");
}

TEST_F(FileIoTest, ShortReadFaultEndsTheInput) {
  const std::string path = PathOf("in.bin");
  Put(path, Pattern(100));
  // Set before opening: the open still succeeds, and the first read gets nothing although the file
  // has 100 bytes.
  SetFileFaults({0, 1, 0, 0, 0, 0});
  InputFile* in = OpenInput(path.c_str());
  ASSERT_NE(in, nullptr);
  char buffer[10];
  EXPECT_EQ(ReadInput(in, buffer, 10), 0u);
  CloseInput(in);
}

}  // namespace
