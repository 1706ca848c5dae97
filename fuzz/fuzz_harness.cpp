#include "fuzz/fuzz_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "codecs/file_io.h"
#include "image/image.h"
#include "image/image_store.h"
#include "image/memory.h"

namespace fs = std::filesystem;

namespace {

void Fail(const char* what, int line) {
  std::fprintf(stderr, "fuzz check failed (line %d): %s\n", line, what);
  __builtin_trap();
}
#define FUZZ_CHECK(condition)                     \
  do {                                            \
    if (!(condition)) Fail(#condition, __LINE__); \
  } while (0)

// Bigger or taller pictures run the same writer code many times over; they would only slow the
// search down.
constexpr std::uint32_t MAX_ROUND_TRIP_PIXELS = 1u << 16;
constexpr std::uint16_t MAX_ROUND_TRIP_ROWS = 1024;

// One private folder per process, on a memory file system when there is one: the targets write
// several files per input.
std::string folder;

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

const std::string& Folder() {
  if (!folder.empty()) return folder;
  std::string base = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != '\0') {
    base = t;
  } else if (access("/dev/shm", W_OK) == 0) {
    base = "/dev/shm";
  }
  std::string pattern = base + "/orvanel-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a work folder", __LINE__);
  folder = pattern;
  std::atexit(RemoveFolder);
  return folder;
}

bool WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The folder holds exactly the files named, no hidden temporaries.
bool FolderHoldsOnly(const std::string& first, const std::string& second) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Folder(), ec)) {
    const std::string name = entry.path().string();
    if (name != first && name != second) return false;
  }
  return !ec;
}

// Rows reach the slot through PutRow; on the way every row number is checked against the height
// the codec announced, and no row may come twice.
std::uint16_t announcedHeight = 0;
std::uint32_t rowsDelivered = 0;
std::vector<bool> rowSeen(65536);
std::int16_t CheckedPutRow(std::uint8_t* row, std::uint16_t number) {
  FUZZ_CHECK(number < announcedHeight);
  FUZZ_CHECK(!rowSeen[number]);
  rowSeen[number] = true;
  ++rowsDelivered;
  return PutRow(row, number);
}

bool LoadableResult(std::int16_t rc) {
  return rc == IMG_OK || rc == IMG_ERR_FORMAT || rc == IMG_ERR_READ || rc == IMG_ERR_NOMEM;
}

// Opens a file into the current slot the way the program does. IMG_OK when it loaded.
std::int16_t OpenIntoSlot(const FuzzCodec& codec, const std::string& path) {
  ImageDescriptor& d = ImageSlots[CurrentSlot].Descriptor;
  ClearDescriptor(d);
  d.Sink = CheckedPutRow;
  const std::int16_t info = codec.ReadInfo(d, path.c_str());
  FUZZ_CHECK(OpenFileCount() == 0);
  FUZZ_CHECK(LoadableResult(info));
  if (info != IMG_OK) return info;
  if (d.BitsPerPixel < 8) return IMG_ERR_FORMAT;
  // A block for a picture wider than any loader takes would only be thrown away: the load must
  // refuse such a width before a single row, and PutRow ignores a slot without a block.
  if (d.Width <= ImageWidthLimit() && !AllocSlotPixels(d)) return IMG_ERR_NOMEM;
  announcedHeight = d.Height;
  rowsDelivered = 0;
  std::fill(rowSeen.begin(), rowSeen.end(), false);
  const std::uint16_t width = d.Width;
  const std::int16_t load = codec.Load(d, path.c_str());
  FUZZ_CHECK(OpenFileCount() == 0);
  FUZZ_CHECK(LoadableResult(load));
  if (load == IMG_OK) {
    FUZZ_CHECK(d.Width <= ImageWidthLimit());
    FUZZ_CHECK(d.Width == width && d.Height == announcedHeight);
    // Only a GIF may end early (its end code) and still succeed.
    if (codec.EveryRowOnSuccess) FUZZ_CHECK(rowsDelivered == announcedHeight);
  }
  return load;
}

bool ValueResult(std::int16_t rc) {
  return rc == IMG_ERR_OPEN || LoadableResult(rc);
}

// The 8-bit form a saver gets: a fixed palette, each pixel's index from its red and green.
const IndexedColours& FuzzColours(const Image& image) {
  static IndexedColours colours;
  for (int i = 0; i < 256; ++i) {
    colours.Palette[i] = {static_cast<std::uint8_t>(i & 0xF0), static_cast<std::uint8_t>(i << 4),
                          static_cast<std::uint8_t>(255 - i)};
  }
  colours.Indices.clear();
  for (std::uint32_t y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.Width(); ++x) {
      colours.Indices.push_back(
          static_cast<std::uint8_t>((row[3 * x + 2] & 0xF0) | (row[3 * x + 1] >> 4)));
    }
  }
  return colours;
}

bool SamePixels(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (std::uint32_t y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), std::size_t{a.Width()} * 3) != 0) return false;
  }
  return true;
}

// The value codec on the input's bytes: the picture, or an empty Image when it was refused.
Image RunValueCodec(const FuzzCodec& codec, const std::uint8_t* data, std::size_t size,
                    const std::string& input) {
  const PictureCodec& values = *codec.Values;
  const Source source{"fuzz input", data, size};
  auto reader = values.Open(source, LoadOptions{});
  FUZZ_CHECK(reader.Ok() || ValueResult(reader.Code()));
  if (!reader.Ok()) {
    FUZZ_CHECK(reader.Failure().Path == "fuzz input" && !reader.Failure().Text().empty());
    FUZZ_CHECK(OpenFileCount() == 0);
    return Image();
  }
  const PictureInfo info = reader.Value()->Info();
  FUZZ_CHECK(info.Width > 0 && info.Height > 0 && info.Width <= ImageWidthLimit() &&
             info.Height <= PICTURE_HEIGHT_LIMIT);
  reader = MakeError(IMG_ERR_OPEN, "");
  FUZZ_CHECK(OpenFileCount() == 0);
  if (std::uint64_t{info.Width} * info.Height > (1u << 22)) return Image();

  Result<Image> whole = LoadPicture(values, source, LoadOptions{});
  FUZZ_CHECK(OpenFileCount() == 0);
  FUZZ_CHECK(whole.Ok() || ValueResult(whole.Code()));
  if (!whole.Ok()) return Image();
  Image image = std::move(whole).Value();
  FUZZ_CHECK(image.Width() == info.Width && image.Height() == info.Height);

  // A few rows at a time: the same pixels.
  auto again = values.Open(source, LoadOptions{});
  FUZZ_CHECK(again.Ok());
  Image rows = Image::Make(info.Width, info.Height).Value();
  bool read = true;
  for (std::uint32_t y = 0; y < info.Height && read; y += 5) {
    const std::uint32_t count = std::min<std::uint32_t>(5, info.Height - y);
    read = again.Value()
               ->ReadRows({rows.Row(y), -static_cast<std::ptrdiff_t>(rows.Stride())}, count)
               .Ok();
  }
  again = MakeError(IMG_ERR_OPEN, "");
  if (read) FUZZ_CHECK(SamePixels(image, rows));

  if (image.Height() > MAX_ROUND_TRIP_ROWS ||
      std::uint64_t{image.Width()} * image.Height() > MAX_ROUND_TRIP_PIXELS) {
    return image;
  }
  const bool indexed = !codec.Writes24 || (size & 2) != 0;
  SaveOptions options;
  if (indexed) options.Colours = &FuzzColours(image);
  const std::string output = Folder() + "/value" + codec.Extension;
  const Result<void> saved = SavePicture(values, image, options, Target{output});
  FUZZ_CHECK(OpenFileCount() == 0);
  FUZZ_CHECK(saved.Ok());
  FUZZ_CHECK(FolderHoldsOnly(input, output));
  Result<Image> back = LoadPicture(values, Source{output}, LoadOptions{});
  FUZZ_CHECK(back.Ok());
  FUZZ_CHECK(back.Value().Width() == image.Width() && back.Value().Height() == image.Height());
  if (!codec.Lossy) {
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
      const std::uint8_t* a = image.Row(y);
      const std::uint8_t* b = back.Value().Row(y);
      for (std::uint32_t x = 0; x < image.Width(); ++x, a += 3, b += 3) {
        if (!indexed) {
          FUZZ_CHECK(std::memcmp(a, b, 3) == 0);
          continue;
        }
        const PaletteEntry& e =
            options.Colours->Palette[options.Colours->Indices[std::size_t{y} * image.Width() + x]];
        FUZZ_CHECK(b[0] == e.Blue && b[1] == e.Green && b[2] == e.Red);
      }
    }
  }
  std::remove(output.c_str());
  return image;
}

}  // namespace

int RunFuzzInput(const FuzzCodec& codec, const std::uint8_t* data, std::size_t size) {
  const std::string input = Folder() + "/in" + codec.Extension;
  if (!WriteWholeFile(input, data, size)) Fail("cannot write the input file", __LINE__);
  ResetImageStore();
  const long blocksBefore = MemBlocksOutstanding();

  Image value = RunValueCodec(codec, data, size, input);

  CurrentSlot = SLOT_LEFT;
  const ImageDescriptor& loaded = ImageSlots[SLOT_LEFT].Descriptor;
  // Formats whose descriptor operations are the desktop's own (JPEG) have the value phase only.
  const std::int16_t opened = codec.ReadInfo != nullptr ? OpenIntoSlot(codec, input) : IMG_ABORTED;
  if (opened == IMG_OK && !value.Empty() && ImageSlots[SLOT_LEFT].Pixels != nullptr) {
    // The desktop's load and the value decode give the same pixels.
    Image slot = Image::Adopt(ImageSlots[SLOT_LEFT].Pixels, loaded.Width, loaded.Height);
    if (!slot.Empty()) {
      FUZZ_CHECK(SamePixels(slot, value));
      ImageSlots[SLOT_LEFT].Pixels = slot.Release();
    }
  }
  value = Image();
  ResetImageStore();
  FUZZ_CHECK(MemBlocksOutstanding() == blocksBefore);
  FUZZ_CHECK(OpenFileCount() == 0);
  return 0;
}
