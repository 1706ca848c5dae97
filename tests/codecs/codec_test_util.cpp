#include "codec_test_util.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "anaglyph/grid_palette.h"
#include "anaglyph/settings.h"

namespace codectest {

namespace fs = std::filesystem;

Picture MakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  Picture p;
  p.Width = width;
  p.Height = height;
  std::mt19937 rng(seed);
  p.Rows.resize(height);
  for (auto& row : p.Rows) {
    row.resize(static_cast<std::size_t>(width) * 3);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng());
  }
  return p;
}

Picture MakeGridPicture(std::uint32_t width, std::uint32_t height) {
  Picture p;
  p.Width = width;
  p.Height = height;
  p.Rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto& row = p.Rows[y];
    row.resize(static_cast<std::size_t>(width) * 3);
    for (std::uint32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(16 * ((x + 3 * y) % 16) + 8);  // blue: right eye
      row[3 * x + 1] = 0;
      row[3 * x + 2] = static_cast<std::uint8_t>(16 * ((x * 7 + y) % 16) + 8);  // red: left eye
    }
  }
  return p;
}

SinkRecord* CurrentSinkRecord = nullptr;

std::int16_t RecordingSink(std::uint8_t* row, std::uint16_t number) {
  SinkRecord& r = *CurrentSinkRecord;
  r.Order.push_back(number);
  if (number < r.Rows.size()) {
    r.Rows[number].assign(row, row + static_cast<std::size_t>(r.Width) * 3);
  }
  if (r.StopAt != 0 && static_cast<int>(r.Order.size()) == r.StopAt) return 1;
  return 0;
}

void BeginRecording(SinkRecord& record, std::uint32_t width, std::uint32_t height) {
  record.Width = width;
  record.Height = height;
  record.Order.clear();
  record.Rows.assign(height, Bytes{});
  CurrentSinkRecord = &record;
}

Picture RecordedPicture(const SinkRecord& record) {
  Picture p;
  p.Width = record.Width;
  p.Height = record.Height;
  p.Rows = record.Rows;
  return p;
}

SourceRecord* CurrentSourceRecord = nullptr;

std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number) {
  SourceRecord& s = *CurrentSourceRecord;
  s.Order.push_back(number);
  const std::size_t stride = SlotStride(static_cast<std::uint16_t>(s.Pic->Width));
  std::fill(buffer, buffer + stride, 0);
  if (number < s.Pic->Rows.size()) {
    const Bytes& row = s.Pic->Rows[number];
    std::copy(row.begin(), row.end(), buffer);
  }
  if (s.StopAt != 0 && static_cast<int>(s.Order.size()) == s.StopAt) return 1;
  return 0;
}

namespace {
CaptionRecorder* activeRecorder = nullptr;
void RecordCaption(const char* caption) {
  if (activeRecorder != nullptr) activeRecorder->Captions.emplace_back(caption);
}
}  // namespace

CaptionRecorder::CaptionRecorder() {
  activeRecorder = this;
  Previous = SetCaptionHook(RecordCaption);
}

CaptionRecorder::~CaptionRecorder() {
  SetCaptionHook(Previous);
  activeRecorder = nullptr;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

Bytes TgaHeaderBytes(std::uint8_t idLength, std::uint8_t mapType, std::uint8_t imageType,
                     std::uint16_t firstEntry, std::uint16_t mapLength, std::uint8_t entrySize,
                     std::uint16_t width, std::uint16_t height, std::uint8_t depth,
                     std::uint8_t descriptor) {
  Bytes b{idLength, mapType, imageType};
  Put16(b, firstEntry);
  Put16(b, mapLength);
  b.push_back(entrySize);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, width);
  Put16(b, height);
  b.push_back(depth);
  b.push_back(descriptor);
  return b;
}

Bytes BmpHeaderBytes(std::int32_t width, std::int32_t height, std::uint16_t bits,
                     std::uint32_t pixelOffset, std::uint32_t compression,
                     std::uint32_t headerSize) {
  Bytes b{'B', 'M'};
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, pixelOffset);
  Put32(b, headerSize);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  return b;
}

std::int16_t InfoAndLoad(Op info, Op load, const std::string& path, ImageDescriptor& descriptor,
                         SinkRecord& record) {
  const std::int16_t rc = info(descriptor, path.c_str());
  if (rc != IMG_OK) return rc;
  BeginRecording(record, descriptor.Width, descriptor.Height);
  descriptor.Sink = RecordingSink;
  return load(descriptor, path.c_str());
}

std::int16_t SavePicture(Op save, const std::string& path, const Picture& picture, int bits,
                         SourceRecord* sourceRecord) {
  ImageDescriptor d{};
  d.Width = static_cast<std::uint16_t>(picture.Width);
  d.Height = static_cast<std::uint16_t>(picture.Height);
  d.BitsPerPixel = static_cast<std::uint16_t>(bits);
  ResetConversionSettings();
  if (bits == 8) BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  SourceRecord local;
  SourceRecord& s = sourceRecord != nullptr ? *sourceRecord : local;
  s.Pic = &picture;
  CurrentSourceRecord = &s;
  d.Source = PictureSource;
  return save(d, path.c_str());
}

// Reads a binary PPM (P6) or PGM (P5) of maxval 255 into 24-bit rows; false when it is neither.
bool ReadPnm(const std::string& path, Picture& picture) {
  const Bytes bytes = ReadFileBytes(path);
  std::size_t pos = 0;
  auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      const char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++pos;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  const std::string magic = token();
  if (magic != "P6" && magic != "P5") return false;
  const int width = std::atoi(token().c_str());
  const int height = std::atoi(token().c_str());
  const int maxval = std::atoi(token().c_str());
  ++pos;  // the one whitespace byte after maxval
  if (maxval <= 0 || maxval > 255 || width <= 0 || height <= 0) return false;
  // tgatoppm answers 5-bit components with maxval 31: widen them to 255.
  auto widen = [maxval](std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  };
  const int channels = magic == "P6" ? 3 : 1;
  if (bytes.size() < pos + static_cast<std::size_t>(width) * height * channels) return false;
  picture.Width = static_cast<std::uint32_t>(width);
  picture.Height = static_cast<std::uint32_t>(height);
  picture.Rows.assign(height, Bytes(static_cast<std::size_t>(width) * 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &bytes[pos + (static_cast<std::size_t>(y) * width + x) * channels];
      Bytes& row = picture.Rows[y];
      row[3 * x] = widen(channels == 3 ? p[2] : p[0]);
      row[3 * x + 1] = widen(channels == 3 ? p[1] : p[0]);
      row[3 * x + 2] = widen(p[0]);
    }
  }
  return true;
}

void WritePnm(const std::string& path, const Picture& picture, bool grey) {
  std::ofstream f(path, std::ios::binary);
  f << (grey ? "P5\n" : "P6\n") << picture.Width << " " << picture.Height << "\n255\n";
  for (const Bytes& row : picture.Rows) {
    for (std::uint32_t x = 0; x < picture.Width; ++x) {
      if (grey) {
        f.put(static_cast<char>(row[3 * x]));
      } else {
        f.put(static_cast<char>(row[3 * x + 2]));
        f.put(static_cast<char>(row[3 * x + 1]));
        f.put(static_cast<char>(row[3 * x]));
      }
    }
  }
}

}  // namespace codectest
