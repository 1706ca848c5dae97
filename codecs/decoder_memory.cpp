#include "codecs/decoder_memory.h"

#include <algorithm>

namespace {

struct JpegFrame {
  std::uint8_t Marker = 0;
  std::uint64_t Blocks = 0;  // of every component, in whole MCUs
};

// The first frame header's marker and blocks; Marker 0 when there is none before a scan.
JpegFrame FindFrame(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return {};
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
    if (length < 2) return {};
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      JpegFrame found;
      const std::uint8_t* f = data + at + 4;
      if (at + 4 + 6 > size) return {};
      const std::uint64_t height = std::uint64_t{f[1]} << 8 | f[2];
      const std::uint64_t width = std::uint64_t{f[3]} << 8 | f[4];
      const unsigned components = f[5];
      if (at + 4 + 6 + 3 * std::size_t{components} > size || components == 0) return {};
      unsigned hMax = 1, vMax = 1;
      for (unsigned c = 0; c < components; ++c) {
        hMax = std::max(hMax, unsigned{f[7 + 3 * c]} >> 4);
        vMax = std::max(vMax, unsigned{f[7 + 3 * c]} & 15u);
      }
      for (unsigned c = 0; c < components; ++c) {
        const unsigned h = std::max(1u, unsigned{f[7 + 3 * c]} >> 4);
        const unsigned v = std::max(1u, unsigned{f[7 + 3 * c]} & 15u);
        // Blocks of whole MCUs, as the library pads them.
        const std::uint64_t across = (width + 8 * hMax - 1) / (8 * hMax) * h;
        const std::uint64_t down = (height + 8 * vMax - 1) / (8 * vMax) * v;
        found.Blocks += across * down;
      }
      found.Marker = marker;
      return found;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // a scan before any frame
    at += 2 + length;
  }
  return {};
}

}  // namespace

std::uint64_t JpegCoefficientBytes(const std::uint8_t* data, std::size_t size) {
  const JpegFrame frame = FindFrame(data, size);
  // SOF2, SOF6, SOF10, SOF14: progressive.
  if (frame.Marker == 0 || (frame.Marker & 0x03) != 0x02) return 0;
  return frame.Blocks * 128;
}

bool JpegDataFarTooShort(const std::uint8_t* data, std::size_t size) {
  const JpegFrame frame = FindFrame(data, size);
  // SOF9 to SOF15: arithmetic coding.
  if (frame.Marker == 0 || frame.Marker >= 0xC9) return false;
  return size < frame.Blocks / 16;
}

bool PngDataFarTooShort(std::uint64_t fileSize, std::uint32_t width, std::uint32_t height,
                        int bitDepth, int colourType) {
  // Samples a pixel by colour type: grey, -, RGB, palette, grey and alpha, -, RGBA.
  static const unsigned CHANNELS[] = {1, 0, 3, 1, 2, 0, 4};
  const unsigned channels = colourType >= 0 && colourType <= 6 ? CHANNELS[colourType] : 0;
  if (channels == 0 || bitDepth <= 0) return false;
  const std::uint64_t rowBytes =
      (std::uint64_t{width} * channels * static_cast<unsigned>(bitDepth) + 7) / 8 + 1;
  // Beyond what deflate reaches, with room for the chunks around the data.
  return fileSize < rowBytes * height / 1100;
}
