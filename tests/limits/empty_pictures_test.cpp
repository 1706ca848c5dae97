// Headers of pictures without pixels are refused by the readers, saying which side is 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace {

using EmptyPictures = CliTest;

using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first, so 10 becomes 0A 00. Bits above the sixteenth are dropped, and at + 1
// must lie inside b.
void Put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The 48 bytes after the 18-byte header keep the file from being merely a truncated header, so the
// zero side is what has to be refused.
Bytes Targa(unsigned width, unsigned height) {
  Bytes b(18 + 3 * 16, 0);
  b[2] = 2;
  Put16(b, 12, width);
  Put16(b, 14, height);
  b[16] = 24;
  b[17] = 0x20;
  return b;
}

// BMP sizes are 32-bit fields. Put16 fills their lower halves and the zeroed buffer supplies the
// upper ones, which is enough for sizes below 65536. Pixel data starts at 54, after headers of 14
// and 40 bytes.
Bytes Bitmap(unsigned width, unsigned height) {
  Bytes b(54 + 64, 0);
  b[0] = 'B';
  b[1] = 'M';
  b[10] = 54;
  b[14] = 40;
  Put16(b, 18, width);
  Put16(b, 22, height);
  b[26] = 1;
  b[28] = 24;
  return b;
}

// A GIF states its size twice, for the screen at 6 and 8 and for the image after the comma at 18
// and 20. Both get the same values, so the zero side doesn't depend on which pair a reader uses.
Bytes Gif(unsigned width, unsigned height) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0,    0, 0, ',', 0,
             0,   0,   0,   0,   0,   0,   0, 0, 2, 2, 0x44, 1, 0, ';'};
  Put16(b, 6, width);
  Put16(b, 8, height);
  Put16(b, 18, width);
  Put16(b, 20, height);
  return b;
}

TEST_F(EmptyPictures, AreRefusedNamingTheSideThatIsZero) {
  const struct {
    const char* Name;
    Bytes File;
    const char* Says;
  } cases[] = {
      {"wide.tga", Targa(0, 10), "the picture is 0 pixels wide"},
      {"high.tga", Targa(10, 0), "the picture is 0 pixels high"},
      {"wide.bmp", Bitmap(0, 10), "the picture is 0 pixels wide"},
      {"wide.gif", Gif(0, 10), "the picture is 0 pixels wide"},
      {"high.gif", Gif(10, 0), "the picture is 0 pixels high"},
  };
  for (const auto& c : cases) {
    const std::string path = PathOf(c.Name);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the program opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.File.data()),
               static_cast<std::streamsize>(c.File.size()));
    // Both commands must give the same message. For convert the file serves as both eyes, so the
    // path in the error is the same whichever eye is read first.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"info", path},
          std::vector<std::string>{"convert", path, path, PathOf("out.tga"), "-q"}}) {
      const RunResult r = Cli(arguments);
      EXPECT_EQ(r.exitCode, 1) << c.Name << " " << arguments[0] << ": " << r.out;
      EXPECT_NE(r.err.find(path + ": Error getting information (" + c.Says + ")"),
                std::string::npos)
          << c.Name << " " << arguments[0] << ": " << r.err;
    }
  }
}

}  // namespace
