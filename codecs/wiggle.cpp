/*
 * Writes two views of one size as an endless two-frame animation, built whole in memory and handed
 * to the file by WriteBytes. The GIF path maps both views to one palette through a shared
 * NearestColours, whose cache carries over from the first view to the second, and CompressIndices
 * turns each frame's indices into codes that a CodeWriter packs. The WebP path gives the frames to
 * libwebp's animation encoder, with timestamps instead of delays. Sizes are checked first, because
 * the later steps rely on them.
 */
#include "codecs/wiggle.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/file_io.h"
#include "image/result.h"

namespace {

// A failed write gives the output up through AbandonOutput, and the file counts as written only
// once FinishOutput has succeeded too.
Result<void> WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  OutputFile* out = CreateOutput(path.c_str());
  if (out == nullptr) return MakeError(IMG_ERR_CREATE, path, "the file cannot be created");
  if (!WriteOutput(out, data, size)) {
    AbandonOutput(out);
    return MakeError(IMG_ERR_WRITE, path, "the file cannot be written");
  }
  if (!FinishOutput(out)) return MakeError(IMG_ERR_WRITE, path, "the file cannot be written");
  return {};
}

bool OneSize(const Image& left, const Image& right) {
  // Only left is asked whether it is empty; right must then match its width and height.
  // CompressIndices counts on this, as it reads the first index before its loop.
  return !left.Empty() && left.Width() == right.Width() && left.Height() == right.Height();
}

// ---- GIF ----

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// LZW codes packed low bit first into data sub-blocks of 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // Fewer than 8 bits wait after a call, so codes of at most 12 bits never fill more than 19. Code
  // 256 at 9 bits gives byte 0x00 and leaves one set bit; code 5 at 9 bits then goes in above it,
  // giving byte 0x0B and leaving two zero bits.
  void Put(unsigned code, unsigned width) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    if (count_ > 0) Byte(static_cast<std::uint8_t>(bits_));
    Flush();
    out_.push_back(0);  // block terminator
  }

 private:
  void Byte(std::uint8_t value) {
    block_[length_++] = value;
    if (length_ == 255) Flush();
  }
  void Flush() {
    // A sub-block of length 0 is what a decoder takes for the terminator, so none may be written
    // here; this matters when the data ends exactly on a full block of 255.
    if (length_ == 0) return;
    out_.push_back(static_cast<std::uint8_t>(length_));
    out_.insert(out_.end(), block_, block_ + length_);
    length_ = 0;
  }
  std::vector<std::uint8_t>& out_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::uint8_t block_[255];
  unsigned length_ = 0;
};

// The image data of 8-bit indices: the minimum code size byte, then the codes.
void CompressIndices(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& out) {
  constexpr unsigned CLEAR = 256, END = 257, FIRST = 258, LIMIT = 4096;
  // Open addressing over (prefix, pixel) strings; a power of two above the 3838 strings a
  // table can hold keeps the probes short.
  constexpr std::size_t SLOTS = 8192;
  std::vector<std::int32_t> keys(SLOTS, -1);
  std::vector<std::uint16_t> codes(SLOTS, 0);
  out.push_back(8);
  CodeWriter writer(out);
  unsigned width = 9, next = FIRST;
  writer.Put(CLEAR, width);
  unsigned prefix = indices[0];
  // A code written while the table is about to need a wider one widens the codes after it,
  // as the decoder's table grows one step behind the encoder's.
  auto emit = [&](unsigned code) {
    writer.Put(code, width);
    // Code 511 enters the table right after a code is written; the next code still goes out in 9
    // bits, and only then does next, now 512, raise the width to 10. At 12 bits the width stays
    // until the table is cleared.
    if (next >= (1u << width) && width < 12) ++width;
  };
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const unsigned pixel = indices[i];
    // A prefix is below 4096, so the key is at most 1048575 and never the -1 that marks a free
    // slot.
    const std::int32_t key = static_cast<std::int32_t>(prefix << 8 | pixel);
    std::size_t slot = (static_cast<std::size_t>(key) * 2654435761u) & (SLOTS - 1);
    while (keys[slot] != -1 && keys[slot] != key) slot = (slot + 1) & (SLOTS - 1);
    if (keys[slot] == key) {
      prefix = codes[slot];
      continue;
    }
    emit(prefix);
    if (next < LIMIT) {
      keys[slot] = key;
      codes[slot] = static_cast<std::uint16_t>(next++);
    } else {
      // CLEAR itself still goes out at the old width; the width and the first free code are reset
      // only afterwards, as in the decoder. The pending string is not stored, and pixel starts the
      // next one.
      emit(CLEAR);
      std::fill(keys.begin(), keys.end(), -1);
      width = 9;
      next = FIRST;
    }
    prefix = pixel;
  }
  emit(prefix);
  writer.Put(END, width);
  writer.Finish();
}

// The nearest palette entry of every pixel, each colour searched once.
class NearestColours {
 public:
  // Keeps a pointer to the caller's palette, which must outlive this object. Both tables have an
  // element for each of the 16777216 possible colours.
  NearestColours(const PaletteEntry* palette, int count)
      : palette_(palette), count_(count), known_(1u << 24, false), index_(1u << 24, 0) {}
  void Map(const Image& picture, std::vector<std::uint8_t>& indices) {
    indices.resize(std::size_t{picture.Width()} * picture.Height());
    std::uint8_t* to = indices.data();
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
      const std::uint8_t* p = picture.Row(y);
      for (std::uint32_t x = 0; x < picture.Width(); ++x, p += 3) *to++ = Index(p);
    }
  }

 private:
  std::uint8_t Index(const std::uint8_t* bgr) {
    const std::uint32_t colour = std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
    if (known_[colour]) return index_[colour];
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count_; ++i) {
      const long dr = long{palette_[i].Red} - bgr[2], dg = long{palette_[i].Green} - bgr[1],
                 db = long{palette_[i].Blue} - bgr[0];
      const long distance = dr * dr + dg * dg + db * db;
      // Strictly less, so of equally near entries the lowest index wins.
      if (bestDistance < 0 || distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    known_[colour] = true;
    index_[colour] = static_cast<std::uint8_t>(best);
    return index_[colour];
  }
  const PaletteEntry* palette_;
  int count_;
  std::vector<bool> known_;
  std::vector<std::uint8_t> index_;
};

}  // namespace

unsigned GifFrameDelay(unsigned frameMs) {
  // Adding 5 rounds to the nearest: 124 ms gives 12, 125 gives 13, and 4 gives 0, which is raised
  // to 1. The upper bound is the most that Put16 can hold.
  return std::clamp((frameMs + 5) / 10, 1u, 65535u);
}

Result<void> SaveWiggleGif(const Image& left, const Image& right, const PaletteEntry* palette,
                           int colours, unsigned frameMs, const std::string& path) {
  if (!OneSize(left, right)) return MakeError(IMG_ERR_FORMAT, path, "the views differ in size");
  // Put16 keeps the low 16 bits only, so a width of 65536 would be written as 0.
  if (left.Width() > 65535 || left.Height() > 65535) {
    return MakeError(IMG_ERR_FORMAT, path, "a GIF picture holds at most 65535 x 65535 pixels");
  }
  if (colours < 1 || colours > 256) return MakeError(IMG_ERR_FORMAT, path, "no palette");
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(out, left.Width());
  Put16(out, left.Height());
  // A global table of 256 entries (the unused ones black), 8 bits of colour resolution.
  out.insert(out.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry entry = i < colours ? palette[i] : PaletteEntry{0, 0, 0};
    out.insert(out.end(), {entry.Red, entry.Green, entry.Blue});
  }
  // Loop for ever.
  const std::uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                               'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  out.insert(out.end(), loop, loop + sizeof loop);
  NearestColours nearest(palette, colours);
  std::vector<std::uint8_t> indices;
  const unsigned delay = GifFrameDelay(frameMs);
  for (const Image* view : {&left, &right}) {
    // Each frame covers the whole screen and stays until the next replaces it.
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x04});
    Put16(out, delay);
    out.insert(out.end(), {0x00, 0x00, 0x2C, 0, 0, 0, 0});
    Put16(out, view->Width());
    Put16(out, view->Height());
    out.push_back(0x00);
    nearest.Map(*view, indices);
    CompressIndices(indices, out);
  }
  out.push_back(0x3B);
  return WriteBytes(path, out.data(), out.size());
}

Result<void> SaveWiggleWebp(const Image& left, const Image& right, unsigned frameMs, int quality,
                            const std::string& path) {
  if (!OneSize(left, right)) return MakeError(IMG_ERR_FORMAT, path, "the views differ in size");
  const int width = static_cast<int>(left.Width()), height = static_cast<int>(left.Height());
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
    return MakeError(IMG_ERR_FORMAT, path,
                     "a WebP picture holds at most 16383 x 16383 pixels, not " +
                         std::to_string(width) + " x " + std::to_string(height));
  }
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    return MakeError(IMG_ERR_WRITE, path, "the WebP library does not match its headers");
  }
  options.anim_params.loop_count = 0;
  // Every frame a key frame: each view whole, as a viewer that steps through them expects.
  options.kmin = 1;
  options.kmax = 1;
  // Any quality outside 1 to 100, not just 0, takes the lossless branch.
  if (quality >= 1 && quality <= 100) {
    config.quality = static_cast<float>(quality);
  } else if (!WebPConfigLosslessPreset(&config, 2)) {
    // A light lossless effort: the default took three times as long on two 2400 x 1600 photos
    // for no smaller file.
    return MakeError(IMG_ERR_WRITE, path, "the WebP library does not match its headers");
  }
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  if (encoder == nullptr) return MakeError(IMG_ERR_NOMEM, path, "not enough memory");
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * 3 * height);
  bool done = true;
  int timestamp = 0;
  for (const Image* view : {&left, &right}) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(&rows[static_cast<std::size_t>(y) * width * 3],
                  view->Row(static_cast<std::uint32_t>(y)), static_cast<std::size_t>(width) * 3);
    }
    WebPPicture picture;
    done = done && WebPPictureInit(&picture);
    if (!done) break;
    picture.width = width;
    picture.height = height;
    // Set before the import, which then fills the ARGB buffer; otherwise it would convert the
    // picture to YUV, and lossless coding needs the exact colours.
    picture.use_argb = 1;
    done = WebPPictureImportBGR(&picture, rows.data(), width * 3) &&
           WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    if (!done) break;
    // At 150 ms the frames start at 0 and 150, and the closing call below gets 300: the encoder
    // takes a frame's duration from the timestamp after it, so that call is what tells it how long
    // the second frame lasts.
    timestamp += static_cast<int>(frameMs);
  }
  WebPData data;
  WebPDataInit(&data);
  done = done && WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) &&
         WebPAnimEncoderAssemble(encoder, &data);
  // The message belongs to the encoder, so it is copied into a string before the encoder is
  // deleted.
  const std::string problem = done ? std::string() : WebPAnimEncoderGetError(encoder);
  WebPAnimEncoderDelete(encoder);
  if (!done) {
    WebPDataClear(&data);
    return MakeError(IMG_ERR_WRITE, path, "the WebP encoder failed: " + problem);
  }
  Result<void> written = WriteBytes(path, data.bytes, data.size);
  WebPDataClear(&data);
  return written;
}
