// Median-cut colour reduction: a display palette of up to 256 colours for a 24-bit image, for
// screens that show images through a logical palette.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/image_store.h"

// One 4-bit colour cell of the histogram.
struct ColorEntry {
  std::uint8_t Red;  // 0 to 15
  std::uint8_t Green;
  std::uint8_t Blue;
  std::uint32_t Count;  // pixels in this cell
  ColorEntry* Next;     // next entry of the same box
};

// A box of entries. The bounds are the planes it was cut at (0 to 255 scale); they only choose
// the next box to cut.
struct ColorBox {
  std::uint8_t Low[3];  // red, green, blue
  std::uint8_t Extent[3];
  std::uint16_t EntryCount;
  std::uint32_t PixelTotal;
  ColorEntry* Head;
};

inline constexpr int HISTOGRAM_CELLS = 4096;
inline constexpr int MAX_BOXES = 256;

// The axis entries are compared by while a box is cut: 0 red, 1 green, 2 blue.
extern int SplitAxis;

// Reduces the image that rowSource delivers (rows of 24-bit pixels, only the first width read)
// to at most colors palette entries; colors above 256 ask for 256. On success colors becomes the
// number of boxes made and entries 0 to colors - 1 (as asked) of palette are written.
// IMG_OK, IMG_ERR_NOMEM or IMG_ABORTED; on failure palette and colors are unchanged.
std::int16_t QuantizeImage(std::uint16_t width, std::uint16_t height, std::int16_t& colors,
                           PaletteEntry* palette, RowSource rowSource);

// QuantizeImage of a picture as a value: the same palette as for its rows, reading no slot and
// sharing no state (SplitAxis is left alone), so pictures may be reduced side by side.
std::int16_t QuantizePicture(const Image& picture, std::int16_t& colors, PaletteEntry* palette);

// Cuts boxes until there are target of them or none holds more than one entry.
void SplitBoxes(ColorBox* boxes, int target, int& boxCount, ColorEntry** refs);
// Ascending by the SplitAxis key; runs under 8 go to InsertionSortEntries.
void SortEntries(ColorEntry** refs, int n);
// Equal keys end in the reverse of their order of arrival.
void InsertionSortEntries(ColorEntry** refs, int n);
