/*
 * Exercises the image slots: how a pixel block is sized, where PutRow and GetRow place and find
 * rows in it, and what freeing or resetting leaves behind. A typical test sets width and height in
 * a slot's descriptor, has AllocSlotPixels derive stride and block from them, then moves rows. Row
 * calls and FreeSlot take no slot argument; they act on the one CurrentSlot selects. Checks on raw
 * bytes lock the block first and unlock it afterwards.
 */
#include <cstring>
#include <string>

#include "support/engine_fixture.h"

namespace {

using ImageStoreTest = EngineTest;

TEST_F(ImageStoreTest, StrideIsThreeBytesAPixelRoundedUpToFour) {
  // Five pixels need 15 bytes and round up to 16; 1023 need 3069 and round up to 3072; four need
  // exactly 12 and gain no padding.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0, 0}, {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {640, 1920}, {1023, 3072}, {1024, 3072}};
  for (auto [width, stride] : cases) EXPECT_EQ(SlotStride(width), stride) << "width " << width;
}

TEST_F(ImageStoreTest, AllocationHoldsOneRowMoreThanThePicture) {
  ImageDescriptor& d = ImageSlots[SLOT_RIGHT].Descriptor;
  d.Width = 1024;
  d.Height = 1024;
  CurrentSlot = SLOT_RIGHT;
  ASSERT_TRUE(AllocSlotPixels(d));
  const ImageSlot& slot = ImageSlots[SLOT_RIGHT];
  EXPECT_EQ(slot.Stride, 3072);
  EXPECT_EQ(slot.Height, 1024);
  // 3072 bytes a row times 1025 rows, one more than the height, gives 3148800.
  EXPECT_EQ(MemSize(slot.Pixels), 3148800u);
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
  // Pixel blocks start zero-filled.
  const std::uint8_t* block = MemLock(slot.Pixels);
  std::uint32_t nonzero = 0;
  for (std::uint32_t i = 0; i < MemSize(slot.Pixels); ++i) nonzero += block[i] != 0;
  MemUnlock(slot.Pixels);
  EXPECT_EQ(nonzero, 0u);
}

TEST_F(ImageStoreTest, RowsAreStoredBottomUp) {
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  d.Width = 5;  // stride 16: one row copy moves 15 pixel bytes and 1 of padding
  d.Height = 3;
  ASSERT_TRUE(AllocSlotPixels(d));
  const std::uint16_t stride = ImageSlots[SLOT_LEFT].Stride;
  ASSERT_EQ(stride, 16);
  std::uint8_t row[16];
  for (std::uint8_t r = 0; r < 3; ++r) {
    std::memset(row, 0x10 + r, sizeof row);
    PutRow(row, r);
  }
  const std::uint8_t* block = MemLock(ImageSlots[SLOT_LEFT].Pixels);
  // Row r starts at (3 - 1 - r) * 16, so row 2 is at byte 0 and row 0 at byte 32. The loop covers
  // four strides, 64 bytes, to take in the extra row as well.
  for (int i = 0; i < 4 * stride; ++i) {
    // Row 2 first, then rows 1 and 0, then the never-addressed extra row.
    const int expected = i < stride ? 0x12 : i < 2 * stride ? 0x11 : i < 3 * stride ? 0x10 : 0;
    ASSERT_EQ(block[i], expected) << "byte " << i;
  }
  MemUnlock(ImageSlots[SLOT_LEFT].Pixels);
}

TEST_F(ImageStoreTest, GetRowReturnsTheStrideBytesPutRowStored) {
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  d.Width = 1;
  d.Height = 2;
  ASSERT_TRUE(AllocSlotPixels(d));
  std::uint8_t in[4] = {1, 2, 3, 4};  // the padding byte travels too
  PutRow(in, 1);
  // The buffer is twice the stride of 4, so a copy that runs too far overwrites a 9 and shows up.
  std::uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(GetRow(out, 1), 0);
  EXPECT_EQ(std::memcmp(out, in, 4), 0);
  EXPECT_EQ(out[4], 9) << "copied past the stride";
}

TEST_F(ImageStoreTest, RowsOutsideThePictureAreIgnored) {
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  d.Width = 2;
  d.Height = 2;
  ASSERT_TRUE(AllocSlotPixels(d));
  std::uint8_t row[8];
  std::memset(row, 0xAB, sizeof row);
  // With a height of 2, row 2 is the first one outside. The block does have room for a third row,
  // so the limit must come from the height and not from the block size. The scan below includes
  // that extra row.
  for (std::uint16_t r : {std::uint16_t{2}, std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
    EXPECT_EQ(PutRow(row, r), 0);
    std::uint8_t out[8] = {};
    EXPECT_EQ(GetRow(out, r), 0);
    EXPECT_EQ(out[0], 0) << "row " << r;
  }
  const ImageSlot& slot = ImageSlots[SLOT_LEFT];
  const std::uint8_t* block = MemLock(slot.Pixels);
  for (std::uint32_t i = 0; i < MemSize(slot.Pixels); ++i) ASSERT_EQ(block[i], 0) << i;
  MemUnlock(slot.Pixels);
}

TEST_F(ImageStoreTest, LargeBlockKeepsRowsAcross64KBoundaries) {
  std::vector<std::uint8_t> pixels(1024u * 3 * 1024);
  // The term i * 7 alone repeats every 256 bytes, and both a 3072-byte row and 64K are multiples
  // of 256, so a misplaced row would look right. Adding i / 3071 tells neighbouring rows apart:
  // row 0 starts with 0, row 1 with 1.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 3071);
  FillSlot(SLOT_ANAGLYPH, 1024, 1024, pixels);
  EXPECT_EQ(SlotPixels(SLOT_ANAGLYPH), pixels);
}

TEST_F(ImageStoreTest, CurrentSlotChoosesTheSlot) {
  FillSlot(SLOT_LEFT, 1, 1, {1, 2, 3});
  FillSlot(SLOT_RIGHT, 1, 1, {4, 5, 6});
  // Four bytes, not three: a one-pixel row is copied as a whole stride, padding included.
  std::uint8_t out[4] = {};
  CurrentSlot = SLOT_LEFT;
  GetRow(out, 0);
  EXPECT_EQ(out[0], 1);
  CurrentSlot = SLOT_RIGHT;
  GetRow(out, 0);
  EXPECT_EQ(out[0], 4);
}

TEST_F(ImageStoreTest, FreeSlotEmptiesASlotWithABlockAndLeavesOthersAlone) {
  FillSlot(SLOT_LEFT, 4, 4, std::vector<std::uint8_t>(48, 7));
  ImageSlot& slot = ImageSlots[SLOT_LEFT];
  std::strcpy(slot.Descriptor.FileName, "LEFT.TGA");
  ASSERT_TRUE(SetSlotPath(slot, "/pics/LEFT.TGA"));
  slot.Descriptor.Sink = PutRow;

  CurrentSlot = SLOT_LEFT;
  FreeSlot();
  EXPECT_EQ(slot.Pixels, nullptr);
  EXPECT_EQ(slot.Height, 0);
  EXPECT_EQ(slot.Stride, 0);
  EXPECT_FALSE(slot.Loaded);
  EXPECT_STREQ(slot.Path, "");
  const ImageDescriptor empty{};
  // The length is Sink's offset in the structure, so the comparison relies on FileName being the
  // first member. It stops short of Sink, which is checked on its own.
  EXPECT_EQ(
      std::memcmp(&slot.Descriptor.FileName, &empty.FileName, offsetof(ImageDescriptor, Sink)), 0);
  EXPECT_EQ(slot.Descriptor.Sink, nullptr);

  // A second call, or a call on a slot whose header was read but got no block, changes nothing.
  FreeSlot();
  // The slot has no block now, and that is what makes FreeSlot leave it alone: name, width and
  // path all survive the call.
  std::strcpy(slot.Descriptor.FileName, "KEPT.TGA");
  slot.Descriptor.Width = 12;
  ASSERT_TRUE(SetSlotPath(slot, "/pics/KEPT.TGA"));
  FreeSlot();
  EXPECT_STREQ(slot.Descriptor.FileName, "KEPT.TGA");
  EXPECT_EQ(slot.Descriptor.Width, 12);
  EXPECT_STREQ(slot.Path, "/pics/KEPT.TGA");
}

TEST_F(ImageStoreTest, FailedAllocationLeavesSizesAndNoBlock) {
  ImageDescriptor& d = ImageSlots[SLOT_LEFT].Descriptor;
  d.Width = 10;
  d.Height = 7;
  FailNthAlloc(1);
  EXPECT_FALSE(AllocSlotPixels(d));
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Pixels, nullptr);
  // Ten pixels take 30 bytes, rounded up to 32. Stride and height are set even though the
  // allocation failed, so only Pixels tells whether the slot has a block.
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Stride, 32);
  EXPECT_EQ(ImageSlots[SLOT_LEFT].Height, 7);
  // Row access on a slot without a block does nothing and still answers 0.
  std::uint8_t row[32] = {};
  EXPECT_EQ(PutRow(row, 0), 0);
  EXPECT_EQ(GetRow(row, 0), 0);
}

TEST_F(ImageStoreTest, RowIsSkippedWhenTheBlockCannotBeLocked) {
  FillSlot(SLOT_LEFT, 1, 1, {1, 2, 3});
  std::uint8_t row[4] = {9, 9, 9, 9};
  // Set after FillSlot so that the lock it hits is the one in PutRow. The fault strikes once,
  // which lets the GetRow below read the old pixel; the second half has to set it again.
  FailNthLock(1);
  EXPECT_EQ(PutRow(row, 0), 0);
  std::uint8_t out[4] = {};
  GetRow(out, 0);
  EXPECT_EQ(out[0], 1);
  FailNthLock(1);
  std::uint8_t untouched[4] = {5, 5, 5, 5};
  EXPECT_EQ(GetRow(untouched, 0), 0);
  EXPECT_EQ(untouched[0], 5);
}

TEST_F(ImageStoreTest, FileNameDropsDriveAndDirectoryAndIsCutTo15Characters) {
  const std::pair<const char*, const char*> cases[] = {
      {"LEFT.TGA", "LEFT.TGA"},
      {"/home/me/pics/left.tga", "left.tga"},
      {"C:\\PICS\\LEFT.TGA", "LEFT.TGA"},
      {"C:LEFT.BMP", "LEFT.BMP"},
      {"/a/very-long-file-name.tga", "very-long-file-"},
      {"dir/", ""},
  };
  for (auto [path, name] : cases) {
    ImageDescriptor d{};
    // Filling the field with x leaves no terminator in it, so the comparison holds only if the
    // function writes its own, even for the empty name that "dir/" yields. The long name is cut
    // after 15 characters.
    std::memset(d.FileName, 'x', sizeof d.FileName);
    SetDescriptorFileName(d, path);
    EXPECT_STREQ(d.FileName, name) << path;
  }
}

TEST_F(ImageStoreTest, PathLongerThanTheSlotHoldsIsRefused) {
  ImageSlot& slot = ImageSlots[SLOT_LEFT];
  // PATH_SIZE counts the terminating zero, so the longest path accepted has one character fewer.
  const std::string longest(PATH_SIZE - 1, 'a');
  EXPECT_TRUE(SetSlotPath(slot, longest.c_str()));
  EXPECT_EQ(std::string(slot.Path), longest);
  const std::string tooLong(PATH_SIZE, 'b');
  EXPECT_FALSE(SetSlotPath(slot, tooLong.c_str()));
  EXPECT_EQ(std::string(slot.Path), longest) << "a refused path must leave the old one";
}

TEST_F(ImageStoreTest, ResetReleasesEveryBlock) {
  FillSlot(SLOT_LEFT, 3, 3, std::vector<std::uint8_t>(27));
  FillSlot(SLOT_ANAGLYPH, 3, 3, std::vector<std::uint8_t>(27));
  // Only the two filled slots own a block; the right one was never given any.
  EXPECT_EQ(MemBlocksOutstanding(), 2);
  ResetImageStore();
  EXPECT_EQ(MemBlocksOutstanding(), 0);
  EXPECT_EQ(CurrentSlot, 0);
  EXPECT_FALSE(ImageSlots[SLOT_ANAGLYPH].Loaded);
}

}  // namespace
