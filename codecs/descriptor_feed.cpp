/*
 * Forwards row requests to a descriptor held by reference, which must outlive the feed; the eye
 * channels are taken from the settings once, at construction.
 */
#include "codecs/descriptor_feed.h"

#include "anaglyph/settings.h"

DescriptorFeed::DescriptorFeed(const ImageDescriptor& descriptor)
    : descriptor_(descriptor),
      channels_(GridIndexChannels(ConversionSettings.LeftMask, ConversionSettings.RightMask)) {}

bool DescriptorFeed::Row(std::uint8_t* bgr, std::uint32_t y) {
  return descriptor_.Source(bgr, static_cast<std::uint16_t>(y)) == 0;
}

void DescriptorFeed::Indices(const std::uint8_t* bgr, std::uint32_t, std::uint8_t* indices) {
  GridIndexRowFast(bgr, indices, descriptor_.Width, channels_);
}
