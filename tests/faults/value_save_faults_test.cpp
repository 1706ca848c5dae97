// Every value saver through the file layer's failing writes, closes and renames, with unnamed
// and with named temporaries: each failure is an Error naming the target, the old file stays
// byte for byte, and no temporary (hidden or not) is left in the folder.
#include <gtest/gtest.h>

#include <random>

#include "codecs/picture_codec.h"
#include "fault_support.h"

namespace faults {
namespace {

// One row of the parameter table at the end. Indexed decides whether Save also hands the codec a
// palette picture, so a codec listed with both values goes through both of its saving paths.
struct ValueWriter {
  const PictureCodec* Codec;
  const char* Extension;
  bool Indexed;
};

// Googletest wants each parameter name to be unique within the suite and made of letters, digits
// and underscores; the suffix keeps apart a codec that is listed twice.
std::string NameOf(const ValueWriter& w) {
  return std::string(w.Codec->Name) + (w.Indexed ? "8" : "24");
}

class ValueSaveFaults : public ::testing::TestWithParam<ValueWriter> {
 protected:
  void SetUp() override {
    // Noise, so that no format compresses it below the file layer's buffer.
    picture = Image::Make(700, 120).Value();
    // The fixed seed gives the same bytes on each run, so the n-th write falls on the same part of
    // the file every time. At three bytes a pixel the noise comes to 700 * 120 * 3 = 252000 bytes.
    std::mt19937 random(5);
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
      for (std::uint32_t x = 0; x < picture.Width() * 3; ++x) {
        picture.Row(y)[x] = static_cast<std::uint8_t>(random());
      }
    }
    // The blue-most formula wraps at 256: entry 37 gives 259, stored as 3. With all 256 entries
    // filled, any random byte below is a valid index.
    for (int i = 0; i < 256; ++i) {
      colours.Palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                            static_cast<std::uint8_t>(i * 7)};
    }
    colours.Indices.resize(std::size_t{picture.Width()} * picture.Height());
    for (std::size_t i = 0; i < colours.Indices.size(); ++i) {
      colours.Indices[i] = static_cast<std::uint8_t>(random());
    }
  }
  // The faults and the kind of temporary are set outside the fixture and would outlive it, so both
  // go back to normal here for the tests that follow.
  void TearDown() override {
    ClearFileFaults();
    UseUnnamedTemporaries(true);
  }
  std::string Target() const { return folder.Path(std::string("out") + GetParam().Extension); }
  // Without Colours the codec gets only the 24-bit picture. The options merely point at the
  // fixture's colours, which live on past the call. The type is written ::Target because the
  // member function Target hides it in here.
  Result<void> Save() {
    SaveOptions options;
    if (GetParam().Indexed) options.Colours = &colours;
    return SavePicture(*GetParam().Codec, picture, options, ::Target{Target()});
  }

  TempDir folder;
  Image picture;
  IndexedColours colours;
  const Bytes old = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
};

TEST_P(ValueSaveFaults, EveryFailureKeepsTheOldFileAndLeavesNoTemporary) {
  for (const bool unnamed : {true, false}) {
    UseUnnamedTemporaries(unnamed);
    for (const bool withOld : {false, true}) {
      // The write faults come last and with n rising. A save that succeeds leaves its file in the
      // folder, and a later failure in the pass without an old file would then trip over the check
      // for an empty folder.
      std::vector<std::pair<std::string, FileFaults>> faults = {{"creation fails", OpenFault(1)},
                                                                {"close fails", CloseFault(1)},
                                                                {"rename fails", RenameFault(1)}};
      for (int n = 1; n <= 4; ++n) {
        faults.emplace_back("write " + std::to_string(n) + " fails", WriteFailFault(n));
        faults.emplace_back("write " + std::to_string(n) + " comes short", WriteShortFault(n));
      }
      for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what + (unnamed ? ", unnamed" : ", named") + (withOld ? ", old file" : ""));
        if (withOld) WriteFileBytes(Target(), old);
        SetFileFaults(fault);
        const Result<void> saved = Save();
        // The faults go off before anything is checked, so that the helpers below read the folder
        // and the old file undisturbed.
        ClearFileFaults();
        EXPECT_EQ(OpenFileCount(), 0);
        if (saved.Ok()) continue;  // the save was over before the fault's turn
        // Either code will do: this test pins down that the failure is reported and cleaned up,
        // not which fault gives which code.
        EXPECT_TRUE(saved.Code() == IMG_ERR_WRITE || saved.Code() == IMG_ERR_CREATE)
            << saved.Code();
        EXPECT_EQ(saved.Failure().Path, Target());
        EXPECT_FALSE(saved.Failure().Text().empty());
        if (withOld) {
          EXPECT_EQ(folder.Files(),
                    std::vector<std::string>{std::string("out") + GetParam().Extension});
          EXPECT_EQ(ReadFileBytes(Target()), old);
        } else {
          EXPECT_TRUE(folder.Files().empty());
        }
      }
      // The old file, or the output of a save that got through, must not be there when the next
      // pass starts without one.
      std::filesystem::remove(Target());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllValueWriters, ValueSaveFaults,
                         ::testing::Values(ValueWriter{&TARGA_CODEC, ".tga", false},
                                           ValueWriter{&TARGA_CODEC, ".tga", true},
                                           ValueWriter{&BITMAP_CODEC, ".bmp", false},
                                           ValueWriter{&BITMAP_CODEC, ".bmp", true},
                                           ValueWriter{&GIF_CODEC, ".gif", true},
                                           ValueWriter{&PCX_CODEC, ".pcx", false},
                                           ValueWriter{&PCX_CODEC, ".pcx", true},
                                           ValueWriter{&JPEG_CODEC, ".jpg", false},
                                           ValueWriter{&PNG_CODEC, ".png", false},
                                           ValueWriter{&PNG_CODEC, ".png", true},
                                           ValueWriter{&WEBP_CODEC, ".webp", false}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace faults
