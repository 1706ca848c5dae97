// Outputs named through symbolic links, and the causes of outputs that cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/cli_runner.h"

namespace fs = std::filesystem;

namespace {

using OutputPaths = CliTest;

// The temporary stream closes at the semicolon, so the text is on disk when the function returns.
// Earlier contents are dropped.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Differs from root, who runs the link test and owns its folders, so a link given this owner
// matches neither the user following it nor the folder's owner.
constexpr uid_t OTHER_USER = 65534;

TEST_F(OutputPaths, LinksAreFollowedOnlyWhereTheKernelsProtectedRuleWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own links as another user";
  MakePair(8, 8);
  const std::string shared = PathOf("shared");
  fs::create_directory(shared);
  // Sticky and writable by everyone, like /tmp. The mode is set in a separate step because a mode
  // given at creation would be narrowed by the umask.
  fs::permissions(shared, fs::perms(01777));
  const std::string precious = PathOf("precious.tga");
  WriteText(precious, "keep me");
  struct Case {
    const char* Link;
    bool OtherOwner;
    bool Followed;
  };
  // A link of another user in a sticky world-writable folder is refused; the user's own there,
  // and anyone's in an ordinary folder, are followed.
  const Case cases[] = {{"shared/planted.tga", true, false},
                        {"shared/mine.tga", false, true},
                        {"theirs.tga", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Link);
    // The text is restored for each case because a followed link has the anaglyph written over it:
    // after shared/mine.tga the file no longer holds "keep me", and the next case needs it again.
    WriteText(precious, "keep me");
    const std::string link = PathOf(c.Link);
    fs::create_symlink(precious, link);
    if (c.OtherOwner) {
      // lchown changes the link itself; chown would go through it and give away precious.tga
      // instead.
      ASSERT_EQ(lchown(link.c_str(), OTHER_USER, OTHER_USER), 0);
    }
    const RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), link, "-q"});
    // The link must survive in both outcomes: output goes through it to the target and doesn't
    // replace it with a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    if (c.Followed) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(ReadText(precious), "keep me");
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find("the symbolic link " + link + " is not followed"), std::string::npos)
          << r.err;
      EXPECT_EQ(ReadText(precious), "keep me");
    }
  }
}

TEST_F(OutputPaths, ADanglingLinkGetsItsFileCreated) {
  MakePair(8, 8);
  const std::string link = PathOf("out.tga");
  // A relative target counts from the link's own folder, so the result belongs beside the link
  // whatever the working directory is.
  fs::create_symlink("made/../made.tga", link);
  // The folder has to exist for "made/.." to resolve; made.tga itself stays absent until the
  // program creates it.
  fs::create_directory(PathOf("made"));
  const RunResult r = Cli({"convert", PathOf("left.tga"), PathOf("right.tga"), link, "-q"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_regular_file(PathOf("made.tga")));
}

TEST_F(OutputPaths, CreateAndWriteFailuresSayWhy) {
  MakePair(64, 64);
  // In the last case the shell ignores XFSZ, and a program it starts inherits that, so passing the
  // ulimit makes the write fail with an error where the signal would have killed the process.
  // Enlarging to 400x400 gives 480000 bytes of pixels at 24 bits, far above the four blocks
  // allowed.
  const struct {
    const char* Prefix;  // run before the program (through the shell)
    std::string Output;
    const char* Says;
  } cases[] = {
      {"", PathOf("missing/out.tga"), "cannot create the file: no such folder"},
      {"", PathOf("folder.tga"), "cannot create the file: it is a folder"},
      {"setpriv --reuid=65534 --regid=65534 --clear-groups ", "/out-of-reach.tga",
       "cannot create the file: permission denied"},
      {"trap '' XFSZ; ulimit -f 4; ", PathOf("big.tga"),
       "writing the file failed: the file would be too large"},
  };
  fs::create_directory(PathOf("folder.tga"));
  for (const auto& c : cases) {
    // setpriv can switch to another user only when started by root, so without root this case is
    // passed over and the others still run.
    if (std::string(c.Prefix).rfind("setpriv", 0) == 0 && geteuid() != 0) continue;
    const RunResult r = Shell(
        std::string(c.Prefix) +
        testsupport::CommandLine(ORVANEL_CLI, {"convert", PathOf("left.tga"), PathOf("right.tga"),
                                               c.Output, "-q", "--resize", "400x400"}));
    EXPECT_EQ(r.exitCode, 1) << c.Output << ": " << r.err;
    EXPECT_NE(r.err.find(c.Says), std::string::npos) << c.Output << ": " << r.err;
  }
}

}  // namespace
