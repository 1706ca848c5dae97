// The MP index parser on hand-made headers: both byte orders, and every offset and count that
// could send it past its bytes.
#include "codecs/mp_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/result.h"
#include "support/bytes.h"

namespace {

using testsupport::Append;
using testsupport::Bytes;

// Describes a good file by default, so a test changes just the field it is about. Sizes and
// Offsets must have the same length, as BuildFile reads them by one index.
struct IndexFields {
  bool BigEndian = false;
  std::uint32_t Count = 2;  // NumberOfImages; 0xFFFFFFFF leaves the tag out
  // Only the length written in the tag. The room really given to entries follows from Sizes, so
  // the two can be made to disagree.
  std::uint32_t EntriesLength = 32;
  std::vector<std::uint32_t> Sizes{0, 0};  // 0: the picture as built
  std::vector<std::uint32_t> Offsets{0, 0};
  // Only the offset written in the header; the IFD itself is always placed at 8.
  std::uint32_t IfdOffset = 8;
  int SegmentLengthChange = 0;
  bool PadBefore = true;  // an APP0 segment before the index
};

// Writes the low `bytes` bytes of v. 0x1234 in two bytes becomes 12 34 when big and 34 12 when
// little.
void PutOrdered(Bytes& b, std::uint32_t v, int bytes, bool big) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
    b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

// Two small "pictures" (SOI ... EOI): the first holds the index, the second follows it.
struct Built {
  Bytes File;
  std::size_t SecondAt = 0, FirstSize = 0, SecondSize = 0;
};

// Builds the index first with blank entries, lays the file out around it and fills the entries in
// last, as sizes and offsets are known only then. By default the index starts at byte 18 and takes
// 82 bytes, the first picture is 108 bytes long and the second 9.
Built BuildFile(const IndexFields& f) {
  const bool big = f.BigEndian;
  Bytes mp;  // from the byte order mark
  if (big) {
    mp = {'M', 'M', 0, '*'};
  } else {
    mp = {'I', 'I', '*', 0};
  }
  PutOrdered(mp, f.IfdOffset, 4, big);
  const bool withCount = f.Count != 0xFFFFFFFFu;
  const std::uint32_t tags = withCount ? 3 : 2;
  PutOrdered(mp, tags, 2, big);
  // Counted from the byte order mark: 8 bytes of header, 2 for the tag count, 12 a tag and 4 for
  // the next IFD's offset. Three tags give 50, two give 38.
  const std::uint32_t entriesAt = 8 + 2 + tags * 12 + 4;
  auto tag = [&](std::uint32_t id, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    PutOrdered(mp, id, 2, big);
    PutOrdered(mp, type, 2, big);
    PutOrdered(mp, count, 4, big);
    PutOrdered(mp, value, 4, big);
  };
  // Four characters rather than a number, so the value is swapped to leave the same bytes, "0100",
  // in either order.
  tag(0xB000, 7, 4, big ? 0x30313030u : 0x30303130u);
  if (withCount) tag(0xB001, 4, 1, f.Count);
  tag(0xB002, 7, f.EntriesLength, entriesAt);
  PutOrdered(mp, 0, 4, big);
  const std::size_t entriesStart = mp.size();
  mp.resize(mp.size() + f.Sizes.size() * 16, 0);

  Built built;
  Bytes& file = built.File;
  file = {0xFF, 0xD8};
  if (f.PadBefore) Append(file, {0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'});
  // The length counts its own 2 bytes and the 4 of the "MPF" mark but not the marker: 2 + 4 + 82 =
  // 88 by default.
  const int segment = static_cast<int>(2 + 4 + mp.size()) + f.SegmentLengthChange;
  file.push_back(0xFF);
  file.push_back(0xE2);
  // JPEG segment lengths are big-endian whatever order the index inside uses.
  PutOrdered(file, static_cast<std::uint32_t>(segment), 2, true);
  Append(file, {'M', 'P', 'F', 0});
  const std::size_t mpStart = file.size();
  Append(file, mp);
  Append(file, {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9});
  built.FirstSize = file.size();
  built.SecondAt = file.size();
  Append(file, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x33, 0xFF, 0xD9});
  built.SecondSize = file.size() - built.SecondAt;

  for (std::size_t i = 0; i < f.Sizes.size(); ++i) {
    Bytes entry;
    PutOrdered(entry, i == 0 ? 0x030000u : 0, 4, big);
    // A third entry falls back to the second picture's values, so it looks valid in itself.
    const std::uint32_t size = f.Sizes[i] != 0 ? f.Sizes[i]
                               : i == 0        ? static_cast<std::uint32_t>(built.FirstSize)
                                               : static_cast<std::uint32_t>(built.SecondSize);
    PutOrdered(entry, size, 4, big);
    // Offsets count from the byte order mark, not from the file's start: the second picture at 108
    // is written as 108 - 18 = 90. The first picture's is 0.
    const std::uint32_t offset = f.Offsets[i] != 0 ? f.Offsets[i]
                                 : i == 0          ? 0
                                          : static_cast<std::uint32_t>(built.SecondAt - mpStart);
    PutOrdered(entry, offset, 4, big);
    PutOrdered(entry, 0, 4, big);
    std::copy(entry.begin(), entry.end(), file.begin() + mpStart + entriesStart + i * 16);
  }
  return built;
}

TEST(MpIndex, ListsBothPicturesInEitherByteOrder) {
  for (bool big : {false, true}) {
    // Without the count tag the number of pictures has to come from the entries' length: 32 / 16 =
    // 2.
    for (bool withCount : {true, false}) {
      IndexFields fields;
      fields.BigEndian = big;
      if (!withCount) fields.Count = 0xFFFFFFFFu;
      const Built built = BuildFile(fields);
      std::vector<MpPicture> pictures;
      ASSERT_EQ(ReadMpIndex(built.File.data(), built.File.size(), pictures), IMG_OK)
          << big << withCount;
      ASSERT_EQ(pictures.size(), 2u);
      EXPECT_EQ(pictures[0].Offset, 0u);
      EXPECT_EQ(pictures[0].Size, built.FirstSize);
      // The parser must give offsets from the file's start, so the stored 90 has to come back as
      // 108.
      EXPECT_EQ(pictures[1].Offset, built.SecondAt);
      EXPECT_EQ(pictures[1].Size, built.SecondSize);
    }
  }
}

TEST(MpIndex, OnePictureIsListedAsOne) {
  IndexFields fields;
  // Two entries are still present, so the count decides how many are listed.
  fields.Count = 1;
  const Built built = BuildFile(fields);
  std::vector<MpPicture> pictures;
  ASSERT_EQ(ReadMpIndex(built.File.data(), built.File.size(), pictures), IMG_OK);
  EXPECT_EQ(pictures.size(), 1u);
}

TEST(MpIndex, RefusesWhatReachesPastItsBytes) {
  struct Case {
    const char* Name;
    void (*Change)(IndexFields&);
  };
  // Each case breaks one rule of a file that is otherwise good. The huge values also test for
  // wrap-around: 50 + 0xFFFFFFF0 is 34 in 32 bits, which would look like it fits. A second size of
  // 10 is a single byte too many, and a segment shortened by 20 leaves 62 bytes of index where the
  // entries run to 82.
  const Case cases[] = {
      {"count 0", [](IndexFields& f) { f.Count = 0; }},
      {"count above the entries", [](IndexFields& f) { f.Count = 3; }},
      // A third entry lies in the segment but past the entries' length: it must not be taken.
      {"count one above the entries, an entry's bytes after them",
       [](IndexFields& f) {
         f.Count = 3;
         f.Sizes = {0, 0, 0};
         f.Offsets = {0, 0, 0};
       }},
      {"entries shorter than one", [](IndexFields& f) { f.EntriesLength = 15; }},
      {"entries past the segment", [](IndexFields& f) { f.EntriesLength = 0xFFFFFFF0u; }},
      {"first IFD past the segment", [](IndexFields& f) { f.IfdOffset = 0xFFFFFFFFu; }},
      {"IFD at the segment's end", [](IndexFields& f) { f.IfdOffset = 90; }},
      {"second picture past the file", [](IndexFields& f) { f.Sizes[1] = 10; }},
      {"second picture of huge size", [](IndexFields& f) { f.Sizes[1] = 0xFFFFFFFFu; }},
      {"second offset huge", [](IndexFields& f) { f.Offsets[1] = 0xFFFFFFFFu; }},
      {"first picture past the file", [](IndexFields& f) { f.Sizes[0] = 100000; }},
      {"segment cut before the entries", [](IndexFields& f) { f.SegmentLengthChange = -20; }},
  };
  for (const Case& c : cases) {
    IndexFields fields;
    c.Change(fields);
    const Built built = BuildFile(fields);
    std::vector<MpPicture> pictures;
    EXPECT_EQ(ReadMpIndex(built.File.data(), built.File.size(), pictures), IMG_ERR_READ) << c.Name;
    // The list must stay empty even when the first entry was good and the second one was refused.
    EXPECT_TRUE(pictures.empty()) << c.Name;
  }
}

TEST(MpIndex, ASegmentPastTheFileIsNoIndex) {
  // Cut before its end, the header holds no index that could be read.
  IndexFields fields;
  // The segment claims 60088 bytes in a file of 117. That counts as having no index, so the answer
  // is IMG_ERR_FORMAT and not the IMG_ERR_READ of a damaged one.
  fields.SegmentLengthChange = 60000;
  const Built built = BuildFile(fields);
  std::vector<MpPicture> pictures;
  EXPECT_EQ(ReadMpIndex(built.File.data(), built.File.size(), pictures), IMG_ERR_FORMAT);
  EXPECT_TRUE(pictures.empty());
}

TEST(MpIndex, EveryCutOfAGoodFileIsSafe) {
  // Each prefix either is refused or lists pictures that lie inside it.
  const Built built = BuildFile(IndexFields{});
  for (std::size_t size = 0; size <= built.File.size(); ++size) {
    // Each prefix gets a vector of its own size, so a read past the end leaves its elements
    // instead of quietly finding the rest of the good file.
    const std::vector<std::uint8_t> cut(built.File.begin(), built.File.begin() + size);
    std::vector<MpPicture> pictures;
    if (ReadMpIndex(cut.data(), cut.size(), pictures) != IMG_OK) continue;
    for (const MpPicture& p : pictures) EXPECT_LE(p.Offset + p.Size, size);
  }
}

TEST(MpIndex, NoIndexBeforeTheScan) {
  // A JPEG whose scan starts without an index before it, a file of another format, and no bytes at
  // all, where data() may be null.
  const Bytes plain = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00,
                       0x00, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
  const Bytes notJpeg = {'G', 'I', 'F', '8', '9', 'a'};
  const Bytes empty;
  for (const Bytes* bytes : {&plain, &notJpeg, &empty}) {
    std::vector<MpPicture> pictures;
    EXPECT_EQ(ReadMpIndex(bytes->data(), bytes->size(), pictures), IMG_ERR_FORMAT);
  }
}

}  // namespace
