/*
 * Builds header bytes for fixtures and pairs codec calls with the shared recorders. The byte
 * builders append fields in file order; the two wrappers prepare a descriptor before handing it to
 * the given operation.
 */
#include "codec_test_util.h"

#include "anaglyph/grid_palette.h"
#include "app/engine/anaglyph_settings.h"

namespace codectest {

Bytes TgaHeaderBytes(const TgaFields& f) {
  Bytes b{f.IdLength, f.ColorMapType, f.ImageType};
  Put16(b, f.FirstEntry);
  Put16(b, f.MapLength);
  b.push_back(f.EntrySize);
  Put16(b, 0);  // x origin
  Put16(b, 0);  // y origin
  Put16(b, f.Width);
  Put16(b, f.Height);
  b.push_back(f.Depth);
  b.push_back(f.Descriptor);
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
  // A negative height, which marks a top-down bitmap, keeps its bits through the cast.
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  // These five zero fields complete the 54 bytes: 14 of file header, 20 of information header
  // above, and 20 here.
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  return b;
}

std::int16_t InfoAndLoad(Op info, Op load, const std::string& path, ImageDescriptor& descriptor,
                         SinkRecord& record) {
  const std::int16_t rc = info(descriptor, path.c_str());
  if (rc != IMG_OK) return rc;
  // Recording starts from the descriptor, so info has to fill it first.
  BeginRecording(record, descriptor);
  return load(descriptor, path.c_str());
}

std::int16_t SavePicture(Op save, const std::string& path, const Picture& picture, int bits,
                         SourceRecord* sourceRecord) {
  ImageDescriptor d{};
  d.Width = static_cast<std::uint16_t>(picture.Width);
  d.Height = static_cast<std::uint16_t>(picture.Height);
  d.BitsPerPixel = static_cast<std::uint16_t>(bits);
  // The reset comes first because the palette is built from the masks it restores.
  ResetConversionSettings();
  if (bits == 8) BuildGridPalette(d, ConversionSettings.LeftMask, ConversionSettings.RightMask);
  SourceRecord local;
  // Without a caller's record, the local one lives through the save.
  SourceRecord& s = sourceRecord != nullptr ? *sourceRecord : local;
  BeginSource(s, picture, d);
  return save(d, path.c_str());
}

}  // namespace codectest
