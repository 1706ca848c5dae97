#include "gifpcx_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "anaglyph/settings.h"
#include "codecs/codec.h"
#include "codecs/file_io.h"
#include "codecs/gif_work_blocks.h"
#include "image/memory.h"

namespace gifpcx {

namespace {
SinkLog* currentSink = nullptr;
SourceLog* currentSource = nullptr;
CaptionLog* currentCaptions = nullptr;

void RecordCaption(const char* caption) {
  if (currentCaptions != nullptr) currentCaptions->Captions.emplace_back(caption);
}
}  // namespace

void StartSink(SinkLog& log, ImageDescriptor& descriptor) {
  log.Width = descriptor.Width;
  currentSink = &log;
  descriptor.Sink = LoggingSink;
}

std::int16_t LoggingSink(std::uint8_t* row, std::uint16_t number) {
  SinkLog& log = *currentSink;
  log.Order.push_back(number);
  log.Rows.emplace_back(row, row + log.Width * 3);
  return log.StopAt != 0 && static_cast<int>(log.Order.size()) == log.StopAt ? 1 : 0;
}

Picture SinkPicture(const SinkLog& log, std::uint32_t height) {
  Picture picture;
  picture.Width = log.Width;
  picture.Height = height;
  picture.Rows.assign(height, Bytes(log.Width * 3, 0));
  for (std::size_t i = 0; i < log.Order.size(); ++i) {
    if (log.Order[i] < height) picture.Rows[log.Order[i]] = log.Rows[i];
  }
  return picture;
}

void StartSource(SourceLog& log, const Picture& picture, ImageDescriptor& descriptor) {
  log.Pic = &picture;
  currentSource = &log;
  descriptor.Source = PictureSource;
}

std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number) {
  SourceLog& log = *currentSource;
  log.Order.push_back(number);
  std::memset(buffer, 0, ROW_BUFFER_SIZE);
  if (number < log.Pic->Rows.size()) {
    const Bytes& row = log.Pic->Rows[number];
    std::memcpy(buffer, row.data(), std::min<std::size_t>(row.size(), ROW_BUFFER_SIZE));
  }
  return log.StopAt != 0 && static_cast<int>(log.Order.size()) == log.StopAt ? 1 : 0;
}

CaptionLog::CaptionLog() : Previous(SetCaptionHook(RecordCaption)) {
  currentCaptions = this;
}
CaptionLog::~CaptionLog() {
  SetCaptionHook(Previous);
  currentCaptions = nullptr;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}
void Append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}
void AppendLE16(Bytes& to, std::uint16_t value) {
  to.push_back(static_cast<std::uint8_t>(value));
  to.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes PackCodes(const std::vector<std::pair<unsigned, unsigned>>& codesAndWidths) {
  Bytes out;
  std::uint32_t bits = 0;
  unsigned count = 0;
  for (const auto& [code, width] : codesAndWidths) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back(static_cast<std::uint8_t>(bits));
  return out;
}

Bytes SubBlocks(const Bytes& data, std::size_t blockSize) {
  Bytes out;
  for (std::size_t at = 0; at < data.size(); at += blockSize) {
    const std::size_t n = std::min(blockSize, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at),
               data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

Bytes MakeGif(const GifSpec& spec) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  AppendLE16(gif, spec.Width);
  AppendLE16(gif, spec.Height);
  gif.push_back(spec.ScreenFlags);
  gif.push_back(0);
  gif.push_back(0);
  if (spec.ScreenFlags & 0x80) {
    const unsigned entries = 2u << (spec.ScreenFlags & 7);
    for (unsigned i = 0; i < entries; ++i) {
      // Entry i: red i, green 255 - i, blue i / 2, so every index is told apart.
      gif.push_back(static_cast<std::uint8_t>(i));
      gif.push_back(static_cast<std::uint8_t>(255 - i));
      gif.push_back(static_cast<std::uint8_t>(i / 2));
    }
  }
  Append(gif, spec.BeforeImage);
  gif.push_back(0x2C);
  AppendLE16(gif, 0);
  AppendLE16(gif, 0);
  AppendLE16(gif, spec.Width);
  AppendLE16(gif, spec.Height);
  gif.push_back(spec.ImageFlags);
  Append(gif, spec.LocalTable);
  gif.push_back(spec.CodeSize);
  Append(gif, spec.Data);
  if (spec.Trailer) gif.push_back(0x3B);
  return gif;
}

void GridPixel(std::uint8_t index, std::uint8_t* pixel) {
  pixel[0] = static_cast<std::uint8_t>(index & 0xF0);  // blue: right eye, high nibble
  pixel[1] = 0;
  pixel[2] = static_cast<std::uint8_t>((index & 0x0F) << 4);  // red: left eye, low nibble
}

Picture GridPictureOf(const Picture& indices) {
  Picture picture;
  picture.Width = indices.Width;
  picture.Height = indices.Height;
  for (const Bytes& row : indices.Rows) {
    Bytes pixels(row.size() * 3);
    for (std::size_t x = 0; x < row.size(); ++x) GridPixel(row[x], &pixels[3 * x]);
    picture.Rows.push_back(pixels);
  }
  return picture;
}

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string list = path;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t colon = list.find(':', start);
    const std::string folder =
        list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_regular_file(candidate, ec)) {
      return candidate.string();
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

namespace {
// Next header token of a PNM file, skipping comments.
bool PnmNumber(const Bytes& data, std::size_t& at, unsigned& value) {
  while (at < data.size()) {
    if (data[at] == '#') {
      while (at < data.size() && data[at] != '\n') ++at;
    } else if (std::isspace(data[at])) {
      ++at;
    } else {
      break;
    }
  }
  if (at >= data.size() || !std::isdigit(data[at])) return false;
  value = 0;
  while (at < data.size() && std::isdigit(data[at])) value = value * 10 + (data[at++] - '0');
  return true;
}
}  // namespace

bool ReadPnm(const std::string& path, Picture& picture) {
  const Bytes data = ReadFile(path);
  if (data.size() < 2 || data[0] != 'P' || (data[1] != '6' && data[1] != '5')) return false;
  const bool color = data[1] == '6';
  std::size_t at = 2;
  unsigned width, height, maxval;
  if (!PnmNumber(data, at, width) || !PnmNumber(data, at, height) || !PnmNumber(data, at, maxval) ||
      maxval != 255) {
    return false;
  }
  ++at;  // the single white space after maxval
  const std::size_t channels = color ? 3 : 1;
  if (data.size() < at + std::size_t{width} * height * channels) return false;
  picture.Width = width;
  picture.Height = height;
  picture.Rows.clear();
  for (unsigned y = 0; y < height; ++y) {
    Bytes row(width * 3);
    for (unsigned x = 0; x < width; ++x) {
      const std::uint8_t* p = &data[at + (std::size_t{y} * width + x) * channels];
      row[3 * x] = color ? p[2] : p[0];
      row[3 * x + 1] = color ? p[1] : p[0];
      row[3 * x + 2] = p[0];
    }
    picture.Rows.push_back(row);
  }
  return true;
}

void CodecTest::SetUp() {
  ClearFileFaults();
  FailNthAlloc(0);
  FailNthLock(0);
  ResetConversionSettings();
  ASSERT_TRUE(AllocGifWorkBlocks());
}

void CodecTest::TearDown() {
  FreeGifWorkBlocks();
  ClearFileFaults();
  FailNthAlloc(0);
  FailNthLock(0);
  EXPECT_EQ(OpenFileCount(), 0);
  EXPECT_EQ(MemBlocksOutstanding(), 0);
}

}  // namespace gifpcx

namespace gifpcx {

std::vector<TracedCode> TraceCodes(const Bytes& data, unsigned codeSize) {
  std::vector<TracedCode> codes;
  const unsigned clear = 1u << codeSize;
  unsigned width = codeSize + 1;
  unsigned next = clear + 2;
  bool first = true;
  std::uint64_t bitPos = 0;
  while (bitPos + width <= data.size() * 8ull) {
    unsigned code = 0;
    for (unsigned i = 0; i < width; ++i, ++bitPos) {
      code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1u) << i;
    }
    codes.push_back({code, width, next});
    if (code == clear + 1) break;
    if (code == clear) {
      width = codeSize + 1;
      next = clear + 2;
      first = true;
      continue;
    }
    if (!first && next < 4096) {
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    first = false;
  }
  return codes;
}

std::size_t GifCodeSizeOffset(const Bytes& file) {
  const unsigned bits = (file[10] & 7u) + 1;
  return 13 + (3u << bits) + 10;
}

Bytes GifData(const Bytes& file, std::size_t codeSizeOffset, std::vector<std::size_t>* lengths) {
  Bytes data;
  std::size_t at = codeSizeOffset + 1;
  while (at < file.size() && file[at] != 0) {
    const std::size_t n = file[at];
    if (lengths != nullptr) lengths->push_back(n);
    data.insert(data.end(), file.begin() + static_cast<long>(at + 1),
                file.begin() + static_cast<long>(std::min(file.size(), at + 1 + n)));
    at += 1 + n;
  }
  return data;
}

const WriterFileFault kWriterFileFaults[5] = {
    {"write fails", IMG_ERR_WRITE, {0, 0, 1, 0, 0, 0}},
    {"write short", IMG_ERR_WRITE, {0, 0, 0, 1, 0, 0}},
    {"close fails", IMG_ERR_WRITE, {0, 0, 0, 0, 1, 0}},
    {"rename fails", IMG_ERR_WRITE, {0, 0, 0, 0, 0, 1}},
    {"create fails", IMG_ERR_CREATE, {1, 0, 0, 0, 0, 0}},
};

}  // namespace gifpcx
