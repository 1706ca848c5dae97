#include "codecs/stereo_writers.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "image/result.h"

namespace {

// ---- JPEG pictures in memory, with segments of our own after SOI ----

struct Segment {
  int Marker;  // JPEG_APP0 + n
  std::vector<std::uint8_t> Data;
};

// Fills row y (top first) of width BGR pixels.
using RowFill = void (*)(const void* context, std::uint32_t y, std::uint8_t* row);

struct ErrorExit {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* exit = reinterpret_cast<ErrorExit*>(info->err);
  info->err->format_message(info, exit->Message);
  std::longjmp(exit->Jump, 1);
}

// The picture as one baseline JPEG, 4:4:4 as the JPEG writer has it. jfif: the JFIF APP0 first
// (a JPS file is an ordinary JPEG); EXIF files start with their APP1 instead.
bool EncodeJpeg(std::uint32_t width, std::uint32_t height, int quality, bool jfif,
                const std::vector<Segment>& segments, RowFill fill, const void* context,
                std::vector<std::uint8_t>& out, std::string& problem) {
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
    problem = "a JPEG picture holds at most " + std::to_string(JPEG_MAX_DIMENSION) + " x " +
              std::to_string(JPEG_MAX_DIMENSION) + " pixels, not " + std::to_string(width) + " x " +
              std::to_string(height);
    return false;
  }
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  jpeg_compress_struct info{};
  ErrorExit exit{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  info.err = jpeg_std_error(&exit.Manager);
  exit.Manager.error_exit = OnError;
  if (setjmp(exit.Jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    problem = exit.Message;
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality >= 1 && quality <= 100 ? quality : DEFAULT_JPEG_QUALITY, TRUE);
  info.dct_method = JDCT_ISLOW;
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  info.write_JFIF_header = jfif ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  for (const Segment& segment : segments) {
    jpeg_write_marker(&info, segment.Marker, segment.Data.data(),
                      static_cast<unsigned>(segment.Data.size()));
  }
  while (info.next_scanline < height) {
    fill(context, info.next_scanline, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

Result<void> WriteFile(const std::string& path, const std::vector<std::uint8_t>& first,
                       const std::vector<std::uint8_t>& second = {}) {
  OutputFile* out = CreateOutput(path.c_str());
  if (out == nullptr) return MakeError(IMG_ERR_CREATE, path, "the file cannot be created");
  if (!WriteOutput(out, first.data(), first.size()) ||
      !WriteOutput(out, second.data(), second.size())) {
    AbandonOutput(out);
    return MakeError(IMG_ERR_WRITE, path, "the file cannot be written");
  }
  if (!FinishOutput(out)) return MakeError(IMG_ERR_WRITE, path, "the file cannot be written");
  return {};
}

struct PairRows {
  const Image* First;  // its row on the left
  const Image* Second;
};

void SideBySideRow(const void* context, std::uint32_t y, std::uint8_t* row) {
  const auto* pair = static_cast<const PairRows*>(context);
  const std::size_t half = std::size_t{pair->First->Width()} * 3;
  std::memcpy(row, pair->First->Row(y), half);
  std::memcpy(row + half, pair->Second->Row(y), half);
}

void PictureRow(const void* context, std::uint32_t y, std::uint8_t* row) {
  const auto* picture = static_cast<const Image*>(context);
  std::memcpy(row, picture->Row(y), std::size_t{picture->Width()} * 3);
}

bool OneSize(const Image& left, const Image& right) {
  return !left.Empty() && left.Width() == right.Width() && left.Height() == right.Height();
}

// ---- TIFF blocks (EXIF, MP index), big-endian ----

constexpr std::uint16_t TIFF_SHORT = 3, TIFF_LONG = 4, TIFF_RATIONAL = 5, TIFF_UNDEFINED = 7;

void Put16(std::vector<std::uint8_t>& to, std::uint32_t value) {
  to.push_back(static_cast<std::uint8_t>(value >> 8));
  to.push_back(static_cast<std::uint8_t>(value));
}
void Put32(std::vector<std::uint8_t>& to, std::uint32_t value) {
  Put16(to, value >> 16);
  Put16(to, value & 0xFFFF);
}
void Set32(std::vector<std::uint8_t>& at, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

struct Tag {
  std::uint16_t Id;
  std::uint16_t Type;
  std::uint32_t Count;
  std::vector<std::uint8_t> Value;  // Count values of Type, big-endian
};

Tag ShortTag(std::uint16_t id, std::uint32_t value) {
  Tag tag{id, TIFF_SHORT, 1, {}};
  Put16(tag.Value, value);
  return tag;
}
Tag LongTag(std::uint16_t id, std::uint32_t value) {
  Tag tag{id, TIFF_LONG, 1, {}};
  Put32(tag.Value, value);
  return tag;
}
Tag RationalTag(std::uint16_t id, std::uint32_t numerator, std::uint32_t denominator) {
  Tag tag{id, TIFF_RATIONAL, 1, {}};
  Put32(tag.Value, numerator);
  Put32(tag.Value, denominator);
  return tag;
}
Tag BytesTag(std::uint16_t id, std::vector<std::uint8_t> bytes) {
  const auto count = static_cast<std::uint32_t>(bytes.size());
  return Tag{id, TIFF_UNDEFINED, count, std::move(bytes)};
}

// The TIFF header and its first IFD's offset (8).
std::vector<std::uint8_t> TiffHeader() {
  return {'M', 'M', 0, 42, 0, 0, 0, 8};
}

// Appends an IFD of tags (ascending ids) at tiff's end, values that do not fit in 4 bytes
// after it, offsets counted from tiff's start. Answers the IFD's offset; its entry i's value
// field lies at that + 2 + 12 * i + 8, its next-IFD field at that + 2 + 12 * tags.
std::size_t AppendIfd(std::vector<std::uint8_t>& tiff, const std::vector<Tag>& tags,
                      std::uint32_t next) {
  const std::size_t start = tiff.size();
  std::size_t data = start + 2 + 12 * tags.size() + 4;
  std::vector<std::uint8_t> outside;
  Put16(tiff, static_cast<std::uint32_t>(tags.size()));
  for (const Tag& tag : tags) {
    Put16(tiff, tag.Id);
    Put16(tiff, tag.Type);
    Put32(tiff, tag.Count);
    if (tag.Value.size() <= 4) {
      tiff.insert(tiff.end(), tag.Value.begin(), tag.Value.end());
      tiff.insert(tiff.end(), 4 - tag.Value.size(), 0);
    } else {
      Put32(tiff, static_cast<std::uint32_t>(data + outside.size()));
      outside.insert(outside.end(), tag.Value.begin(), tag.Value.end());
      if (outside.size() % 2 != 0) outside.push_back(0);  // word boundaries
    }
  }
  Put32(tiff, next);
  tiff.insert(tiff.end(), outside.begin(), outside.end());
  return start;
}

std::vector<std::uint8_t> Ascii4(const char* text) {
  return std::vector<std::uint8_t>(text, text + 4);
}

// ---- EXIF of a source file ----

struct TiffView {
  const std::uint8_t* Data;
  std::size_t Size;
  bool Little;
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= Size && count <= Size - offset;
  }
  std::uint32_t U16(std::size_t at) const {
    return Little ? Data[at] | Data[at + 1] << 8 : Data[at] << 8 | Data[at + 1];
  }
  std::uint32_t U32(std::size_t at) const {
    return Little ? U16(at) | U16(at + 2) << 16 : U16(at) << 16 | U16(at + 2);
  }
};

void Store(std::uint8_t* at, bool little, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
    at[i] = static_cast<std::uint8_t>(value >> shift);
  }
}

// Sets the SHORT or LONG value of tag id in the IFD at offset; answers the LONG value of pointer
// (0 when absent). False when the IFD reaches past the block.
bool PatchIfd(std::uint8_t* data, const TiffView& tiff, std::size_t offset,
              const std::uint32_t (*values)[2], std::size_t valueCount, std::uint16_t pointer,
              std::uint32_t& pointed) {
  if (!tiff.Has(offset, 2)) return false;
  const std::uint32_t count = tiff.U16(offset);
  if (!tiff.Has(offset + 2, std::size_t{count} * 12)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = offset + 2 + std::size_t{i} * 12;
    const std::uint32_t id = tiff.U16(entry), type = tiff.U16(entry + 2);
    const std::uint32_t components = tiff.U32(entry + 4);
    if (id == pointer && type == TIFF_LONG && components == 1) pointed = tiff.U32(entry + 8);
    for (std::size_t v = 0; v < valueCount; ++v) {
      if (id != values[v][0] || components != 1) continue;
      if (type == TIFF_SHORT) Store(data + entry + 8, tiff.Little, values[v][1], 2);
      if (type == TIFF_LONG) Store(data + entry + 8, tiff.Little, values[v][1], 4);
    }
  }
  return true;
}

constexpr std::uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};

// Orientation upright, pixel sizes width x height; false for a block that is broken.
bool PatchExif(std::vector<std::uint8_t>& exif, std::uint32_t width, std::uint32_t height) {
  if (exif.size() < 6 + 8) return false;
  std::uint8_t* data = exif.data() + 6;
  TiffView tiff{data, exif.size() - 6, data[0] == 'I'};
  if (!((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) ||
      tiff.U16(2) != 42) {
    return false;
  }
  const std::uint32_t orientation[][2] = {{0x0112, 1}};
  std::uint32_t exifIfd = 0;
  if (!PatchIfd(data, tiff, tiff.U32(4), orientation, 1, 0x8769, exifIfd)) return false;
  if (exifIfd == 0) return true;
  const std::uint32_t sizes[][2] = {{0xA002, width}, {0xA003, height}};
  std::uint32_t unused = 0;
  return PatchIfd(data, tiff, exifIfd, sizes, 2, 0, unused);
}

// ---- MP index ----

// 32 hex digits and a zero: an ID that depends on the picture's pixels only, so the same pair
// gives the same file.
std::vector<std::uint8_t> UniqueId(const Image& picture, std::uint64_t seed) {
  std::uint64_t hashes[2] = {1469598103934665603ULL ^ seed, 1099511628211ULL * (seed + 1)};
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (std::size_t i = 0; i < std::size_t{picture.Width()} * 3; ++i) {
      hashes[0] = (hashes[0] ^ row[i]) * 1099511628211ULL;
      hashes[1] = (hashes[1] ^ row[i]) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
    }
  }
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hashes[0]),
                static_cast<unsigned long long>(hashes[1]));
  return std::vector<std::uint8_t>(text, text + 33);
}

constexpr std::uint16_t MP_VERSION = 0xB000, MP_COUNT = 0xB001, MP_ENTRIES = 0xB002,
                        MP_IDS = 0xB003, MP_INDIVIDUAL = 0xB101, MP_BASE_VIEW = 0xB204;
constexpr std::uint32_t MP_REPRESENTATIVE = 0x20000000, MP_PRIMARY = 0x030000,
                        MP_DISPARITY = 0x020002;
constexpr std::uint8_t MPF_HEADER[4] = {'M', 'P', 'F', 0};

// The MP attribute IFD of picture number (1, 2): its number among the viewpoints, the first
// one the base.
std::vector<Tag> AttributeTags(std::uint32_t number) {
  return {BytesTag(MP_VERSION, Ascii4("0100")), LongTag(MP_INDIVIDUAL, number),
          LongTag(MP_BASE_VIEW, 1)};
}

std::vector<std::uint8_t> WithHeader(const std::uint8_t* header, std::size_t size,
                                     const std::vector<std::uint8_t>& tiff) {
  std::vector<std::uint8_t> data(header, header + size);
  data.insert(data.end(), tiff.begin(), tiff.end());
  return data;
}

// The first segment before the scan of a JPEG stream whose marker is marker and whose payload
// starts with the size bytes of header: the payload's offset and length; offset 0 when there
// is none. Lengths are checked against the bytes given.
struct Payload {
  std::size_t Offset = 0;
  std::size_t Length = 0;
};
Payload FindSegment(const std::vector<std::uint8_t>& jpeg, int marker, const std::uint8_t* header,
                    std::size_t size) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int found = jpeg[at + 1];
    if (found == 0xDA || found == 0xD9) break;
    if (found == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    if (found == marker && length - 2 >= size && std::memcmp(&jpeg[at + 4], header, size) == 0) {
      return {at + 4, length - 2};
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace

Result<void> SaveJpsPair(const Image& left, const Image& right, int quality,
                         const std::string& path) {
  if (!OneSize(left, right)) return MakeError(IMG_ERR_FORMAT, path, "the views differ in size");
  // The stereoscopic descriptor: no separation, no flags (so the right eye's view comes
  // first), side by side, stereoscopic; then an empty comment.
  Segment jps{JPEG_APP0 + 3, {'_', 'J', 'P', 'S', 'J', 'P', 'S', '_'}};
  Put16(jps.Data, 4);
  jps.Data.insert(jps.Data.end(), {0x00, 0x00, 0x02, 0x01});
  Put16(jps.Data, 0);
  const PairRows rows{&right, &left};
  std::vector<std::uint8_t> bytes;
  std::string problem;
  if (!EncodeJpeg(2 * left.Width(), left.Height(), quality, true, {jps}, SideBySideRow, &rows,
                  bytes, problem)) {
    return MakeError(IMG_ERR_WRITE, path, problem);
  }
  return WriteFile(path, bytes);
}

Result<void> SaveMpoPair(const Image& left, const Image& right, int quality,
                         const std::vector<std::uint8_t>& exif, const std::string& path) {
  if (!OneSize(left, right)) return MakeError(IMG_ERR_FORMAT, path, "the views differ in size");
  const Segment exifSegment{JPEG_APP0 + 1,
                            exif.empty() ? MinimalExif(left.Width(), left.Height()) : exif};
  if (exifSegment.Data.size() > 65533) {
    return MakeError(IMG_ERR_FORMAT, path, "the EXIF block is too large for a JPEG segment");
  }
  std::string problem;

  // The second picture first: its size goes into the first one's index.
  std::vector<std::uint8_t> tiff = TiffHeader();
  AppendIfd(tiff, AttributeTags(2), 0);
  std::vector<std::uint8_t> second;
  if (!EncodeJpeg(right.Width(), right.Height(), quality, false,
                  {exifSegment, {JPEG_APP0 + 2, WithHeader(MPF_HEADER, 4, tiff)}}, PictureRow,
                  &right, second, problem)) {
    return MakeError(IMG_ERR_WRITE, path, problem);
  }

  // The index with room for the entries; sizes and the second picture's offset are known only
  // once the first picture is encoded, and are filled in then (their fields keep their size).
  std::vector<std::uint8_t> ids = UniqueId(left, 1);
  const std::vector<std::uint8_t> rightId = UniqueId(right, 2);
  ids.insert(ids.end(), rightId.begin(), rightId.end());
  tiff = TiffHeader();
  const std::vector<Tag> index = {BytesTag(MP_VERSION, Ascii4("0100")), LongTag(MP_COUNT, 2),
                                  BytesTag(MP_ENTRIES, std::vector<std::uint8_t>(32, 0)),
                                  BytesTag(MP_IDS, ids)};
  const std::size_t indexIfd = AppendIfd(tiff, index, 0);
  const std::size_t entries = indexIfd + 2 + 12 * 4 + 4;  // the first value outside the IFD
  Set32(tiff, indexIfd + 2 + 12 * index.size(), static_cast<std::uint32_t>(tiff.size()));
  AppendIfd(tiff, AttributeTags(1), 0);
  std::vector<std::uint8_t> first;
  if (!EncodeJpeg(left.Width(), left.Height(), quality, false,
                  {exifSegment, {JPEG_APP0 + 2, WithHeader(MPF_HEADER, 4, tiff)}}, PictureRow,
                  &left, first, problem)) {
    return MakeError(IMG_ERR_WRITE, path, problem);
  }
  const Payload mpf = FindSegment(first, 0xE2, MPF_HEADER, 4);
  if (mpf.Offset == 0) return MakeError(IMG_ERR_WRITE, path, "the MP index went missing");
  const std::size_t base = mpf.Offset + 4;  // its TIFF header
  const std::size_t at = base + entries;
  Set32(first, at, MP_REPRESENTATIVE | MP_PRIMARY);
  Set32(first, at + 4, static_cast<std::uint32_t>(first.size()));
  Set32(first, at + 8, 0);
  Set32(first, at + 16, MP_DISPARITY);
  Set32(first, at + 20, static_cast<std::uint32_t>(second.size()));
  // Offsets of later pictures count from the index's TIFF header.
  Set32(first, at + 24, static_cast<std::uint32_t>(first.size() - base));
  return WriteFile(path, first, second);
}

std::vector<std::uint8_t> ReadJpegExif(const std::string& path, std::uint32_t width,
                                       std::uint32_t height) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  if (ReadFileStart(path.c_str(), 1 << 20, bytes, length) != IMG_OK) return {};
  const Payload found = FindSegment(bytes, 0xE1, EXIF_HEADER, 6);
  if (found.Offset == 0) return {};
  const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(found.Offset);
  std::vector<std::uint8_t> exif(start, start + static_cast<std::ptrdiff_t>(found.Length));
  if (!PatchExif(exif, width, height)) return {};
  return exif;
}

std::vector<std::uint8_t> MinimalExif(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> tiff = TiffHeader();
  const std::vector<Tag> first = {RationalTag(0x011A, 72, 1), RationalTag(0x011B, 72, 1),
                                  ShortTag(0x0128, 2), ShortTag(0x0213, 1), LongTag(0x8769, 0)};
  const std::size_t ifd0 = AppendIfd(tiff, first, 0);
  Set32(tiff, ifd0 + 2 + 12 * 4 + 8, static_cast<std::uint32_t>(tiff.size()));
  AppendIfd(tiff,
            {BytesTag(0x9000, Ascii4("0230")), BytesTag(0x9101, {1, 2, 3, 0}),
             BytesTag(0xA000, Ascii4("0100")), ShortTag(0xA001, 1), LongTag(0xA002, width),
             LongTag(0xA003, height)},
            0);
  return WithHeader(EXIF_HEADER, 6, tiff);
}
