// The memory a conversion will need, planned from the eyes' headers before a pixel is decoded,
// so that a small file claiming a huge picture is refused instead of swapping the machine out.
#pragma once

#include <cstdint>
#include <string>

#include "anaglyph/conversion.h"
#include "codecs/picture_codec.h"

// A quarter of the machine's memory, at most 2 GiB: what one process converts within unless told.
std::uint64_t DefaultMemoryLimit();

// The limit one conversion plans within: Conversion::MemoryLimit, or the default.
std::uint64_t MemoryLimitOf(const Conversion& conversion);

// "6.3 GB", "256 MB", "2 GB" (units of 1024).
std::string MemorySizeText(std::uint64_t bytes);

// "needs 6.3 GB, the limit is 2 GB; see --max-memory", or empty when need fits the limit.
std::string MemoryProblem(std::uint64_t need, std::uint64_t limit);

// Bytes one eye takes while it is decoded whole: its picture, and what the decoder holds beside
// it (a JPEG's stored copy before it is turned upright, WebP's own pixels, an interlaced PNG's
// passes).
std::uint64_t EyeDecodeBytes(const PictureInfo& info);

// Bytes of a width x height picture of 3 bytes a pixel (rows padded as an Image's are).
std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height);

// Memory a running conversion has planned for, given back when it ends. Conversions side by side
// (the jobs of a batch) share the limit: one waits until its need fits beside those running, and
// starts at once when none runs.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  MemoryReservation(std::uint64_t bytes, std::uint64_t limit);
  ~MemoryReservation();
  MemoryReservation(MemoryReservation&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

 private:
  std::uint64_t bytes_ = 0;
};

// The peak of a conversion of whole pictures: both eyes, their resized copies, the anaglyph and
// its 8-bit indices.
std::uint64_t WholePairBytes(const PictureInfo& left, const PictureInfo& right,
                             const Conversion& conversion);
