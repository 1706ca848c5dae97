// The desktop's rows for the writers: a descriptor's Source, and for 8-bit output the grid
// palette's indices of the conversion settings' eye channels.
#pragma once

#include "anaglyph/grid_palette.h"
#include "codecs/picture_internal.h"
#include "image/image_store.h"

class DescriptorFeed final : public picture_internal::RowFeed {
 public:
  explicit DescriptorFeed(const ImageDescriptor& descriptor);
  bool Row(std::uint8_t* bgr, std::uint32_t y) override;
  void Indices(const std::uint8_t* bgr, std::uint32_t y, std::uint8_t* indices) override;

 private:
  const ImageDescriptor& descriptor_;
  GridChannels channels_;
};
