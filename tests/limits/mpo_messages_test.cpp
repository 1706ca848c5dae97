// A failure inside an MPO says which of its pictures failed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/cli_runner.h"

namespace {

using MpoMessages = CliTest;

TEST_F(MpoMessages, NameThePictureThatFailed) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  }
  // Pillow's pair; in one copy the first picture's frame marker is made one that is not read, in
  // the other the second's.
  const RunResult made =
      Shell("cd " + Quote(dir.string()) +
            " && /usr/bin/python3 -c \"\n"
            "from PIL import Image\n"
            "a = Image.new('RGB', (64, 48), (200, 10, 10))\n"
            "b = Image.new('RGB', (64, 48), (10, 10, 200))\n"
            "a.save('pair.mpo', 'MPO', save_all=True, append_images=[b], quality=95)\n"
            "whole = open('pair.mpo', 'rb').read()\n"
            "second = whole.index(bytes([255, 216, 255]), 2)\n"
            "for name, start in (('first.mpo', 0), ('second.mpo', second)):\n"
            "    d = bytearray(whole)\n"
            "    d[d.index(bytes([255, 192]), start) + 1] = 0xF7\n"
            "    open(name, 'wb').write(bytes(d))\n"
            "\"");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const RunResult good = Cli({"convert", PathOf("pair.mpo"), PathOf("out.tga"), "-q"});
  ASSERT_EQ(good.exitCode, 0) << good.err;
  for (const char* which : {"first", "second"}) {
    const std::string file = PathOf(std::string(which) + ".mpo");
    const RunResult r = Cli({"convert", file, PathOf("bad.tga"), "-q"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(file + ": Error getting information (" + which + " picture: JPEG"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
