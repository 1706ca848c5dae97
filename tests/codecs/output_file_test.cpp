// How outputs reach their names: nothing left behind by an interrupted save, every name the
// file system takes, a writable file in a folder that takes no new file, the owner of a file
// root replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "codecs/file_io.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

const Bytes kOld = {'o', 'l', 'd'};

Bytes Pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return b;
}

bool Write(const std::string& target, const Bytes& bytes) {
  OutputFile* out = CreateOutput(target.c_str());
  if (out == nullptr) return false;
  const bool written = WriteOutput(out, bytes.data(), bytes.size());
  return FinishOutput(out) && written;
}

class OutputFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    UseUnnamedTemporaries(true);
    ClearFileFaults();
    EXPECT_EQ(OpenFileCount(), 0);
  }
  TempDir dir_;
};

// A child process starts a save over an old file, writes 1 MB and is then stopped by signal.
// It first checks how many names the folder shows meanwhile (exit 3 when not as expected).
int InterruptedSave(const std::string& target, int signal, std::size_t namesWhileWriting,
                    const TempDir& dir) {
  const pid_t child = fork();
  if (child == 0) {
    OutputFile* out = CreateOutput(target.c_str());
    if (out == nullptr) _exit(2);
    const Bytes data = Pattern(1 << 20);
    WriteOutput(out, data.data(), data.size());
    if (dir.Files().size() != namesWhileWriting) _exit(3);
    raise(signal);
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(OutputFileTest, InterruptedSaveLeavesOnlyTheOldFile) {
  const std::string target = dir_.Path("out.tga");
  struct Case {
    const char* Name;
    bool Unnamed;
    int Signal;
  };
  // Unnamed outputs have no name to leave even when killed; named ones are removed on the
  // signals that can be caught.
  for (const Case& c :
       {Case{"unnamed, SIGKILL", true, SIGKILL}, Case{"unnamed, SIGINT", true, SIGINT},
        Case{"named, SIGINT", false, SIGINT}, Case{"named, SIGTERM", false, SIGTERM},
        Case{"named, SIGHUP", false, SIGHUP}}) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(target, kOld);
    UseUnnamedTemporaries(c.Unnamed);
    const int status = InterruptedSave(target, c.Signal, c.Unnamed ? 1 : 2, dir_);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.Signal);
    EXPECT_EQ(dir_.Files(), std::vector<std::string>{"out.tga"});
    EXPECT_EQ(ReadFileBytes(target), kOld);
  }
}

TEST_F(OutputFileTest, EveryNameTheFileSystemTakesWorks) {
  for (const bool unnamed : {true, false}) {
    UseUnnamedTemporaries(unnamed);
    for (const std::size_t length : {236u, 237u, 250u, 255u}) {
      SCOPED_TRACE(std::to_string(length) + (unnamed ? " unnamed" : " named"));
      const std::string name = std::string(length - 4, 'n') + ".tga";
      const std::string target = dir_.Path(name);
      EXPECT_TRUE(Write(target, Pattern(100))) << "new file";
      EXPECT_TRUE(Write(target, Pattern(200))) << "over the old one";
      EXPECT_EQ(ReadFileBytes(target), Pattern(200));
      EXPECT_EQ(dir_.Files(), std::vector<std::string>{name});
      std::remove(target.c_str());
    }
  }
}

// Runs body as the unprivileged user when the test runs as root, so that folder permissions
// apply; answers whether body returned true.
template <typename Body>
bool AsUnprivileged(Body body) {
  if (geteuid() != 0) return body();
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(OutputFileTest, WritableFileInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
  const std::string target = dir_.Path("shared.tga");
  WriteFileBytes(target, Pattern(5000));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir_.Root().c_str(), 0755), 0);
  } else {
    ASSERT_EQ(chmod(dir_.Root().c_str(), 0555), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    UseUnnamedTemporaries(unnamed);
    const std::string fresh = dir_.Path("new.tga");
    EXPECT_TRUE(AsUnprivileged([&] {
      // Shorter than the old file, so what is left of the old one must go.
      return Write(target, Pattern(3000)) && CreateOutput(fresh.c_str()) == nullptr;
    }));
    EXPECT_EQ(ReadFileBytes(target), Pattern(3000));
    EXPECT_EQ(dir_.Files(), std::vector<std::string>{"shared.tga"});
    // A failed write is reported.
    EXPECT_TRUE(AsUnprivileged([&] {
      SetFileFaults({0, 0, 1, 0, 0, 0});
      return !Write(target, Pattern(4000));
    }));
    ClearFileFaults();
  }
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  chmod(dir_.Root().c_str(), 0700);
}

TEST_F(OutputFileTest, RootReplacingAnotherUsersFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    UseUnnamedTemporaries(unnamed);
    const std::string target = dir_.Path("theirs.tga");
    WriteFileBytes(target, kOld);
    ASSERT_EQ(chown(target.c_str(), 65534, 65533), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    ASSERT_TRUE(Write(target, Pattern(10)));
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65533u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(dir_.Files(), std::vector<std::string>{"theirs.tga"});
  }
}

}  // namespace
