/*
 * Scales pictures of three 8-bit channels with stb_image_resize, either into a new Image or in
 * place of the current slot's block. Both paths choose a filter per axis and pass the rows in
 * stored order. The in-place path builds its result in a separate block and touches the slot only
 * once the resampler has succeeded, so a failure leaves the old picture usable.
 */
#include "image/resample.h"

#include <stb_image_resize.h>

#include "image/image_store.h"

namespace {
constexpr std::int16_t RESAMPLE_OK = 0;
constexpr std::int16_t RESAMPLE_NOMEM = 4;

// Asked once per axis: 100x50 to 50x80 takes the box filter across and Catmull-Rom down. An
// unchanged side also takes Catmull-Rom.
stbir_filter FilterFor(std::uint32_t from, std::uint32_t to) {
  return to < from ? STBIR_FILTER_BOX : STBIR_FILTER_CATMULLROM;
}
}  // namespace

Result<Image> ResampleImage(const Image& image, std::uint32_t width, std::uint32_t height) {
  if (image.Empty() || width == 0 || height == 0) {
    return MakeError(IMG_ERR_NOMEM, {}, "nothing to resample");
  }
  Result<Image> out = Image::Make(width, height);
  if (!out) return out;
  Image& to = out.Value();
  // Both keep their rows bottom-up, as a slot's block does: the same call as ResampleSlot's, so
  // both give the same pixels.
  const int done =
      stbir_resize(image.Row(image.Height() - 1), static_cast<int>(image.Width()),
                   static_cast<int>(image.Height()), static_cast<int>(image.Stride()),
                   to.Row(height - 1), static_cast<int>(width), static_cast<int>(height),
                   static_cast<int>(to.Stride()), STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                   STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, FilterFor(image.Width(), width),
                   FilterFor(image.Height(), height), STBIR_COLORSPACE_LINEAR, nullptr);
  if (done == 0) return MakeError(IMG_ERR_NOMEM, {}, "not enough memory to resample");
  return out;
}

std::int16_t ResampleSlot(std::uint16_t width, std::uint16_t height) {
  ImageSlot& slot = ImageSlots[CurrentSlot];
  ImageDescriptor& descriptor = slot.Descriptor;
  if (slot.Pixels == nullptr || width == 0 || height == 0 || descriptor.Width == 0 ||
      descriptor.Height == 0) {
    return RESAMPLE_NOMEM;
  }
  if (width == descriptor.Width && height == descriptor.Height) return RESAMPLE_OK;
  const std::uint16_t stride = SlotStride(width);
  // One row more than the picture needs: height 480 allocates 481 strides. Widening height first
  // keeps 65535 + 1 from wrapping.
  MemHandle block = MemAlloc((static_cast<std::uint32_t>(height) + 1) * stride);
  if (block == nullptr) return RESAMPLE_NOMEM;
  const std::uint8_t* from = MemLock(slot.Pixels);
  std::uint8_t* to = MemLock(block);
  // Both blocks keep their rows bottom-up, so the picture keeps its way up.
  const int done =
      from != nullptr && to != nullptr &&
      stbir_resize(from, descriptor.Width, descriptor.Height, slot.Stride, to, width, height,
                   stride, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                   STBIR_EDGE_CLAMP, FilterFor(descriptor.Width, width),
                   FilterFor(descriptor.Height, height), STBIR_COLORSPACE_LINEAR, nullptr) != 0;
  MemUnlock(block);
  MemUnlock(slot.Pixels);
  if (!done) {
    MemFree(block);
    return RESAMPLE_NOMEM;
  }
  // The old block goes before its handle is overwritten, which would otherwise leak it. Pixels,
  // stride and sizes then change together, since readers need them to agree.
  MemFree(slot.Pixels);
  slot.Pixels = block;
  slot.Stride = stride;
  slot.Height = height;
  descriptor.Width = width;
  descriptor.Height = height;
  // Width is rounded up to whole groups of 8 pixels, 24 bytes each: 10 x 4 gives 2 * 24 * 4 = 192.
  descriptor.DataSize = static_cast<std::uint32_t>((width + 7u) / 8u) * 24u * height;
  return RESAMPLE_OK;
}
