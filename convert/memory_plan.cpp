/*
 * Estimates the bytes a conversion needs from the sizes in the eyes' headers, and keeps
 * conversions running side by side within a limit. The estimate adds up pictures of 3 bytes a
 * pixel and what the decoders hold; MemoryProblem sets it against the limit and words a refusal.
 * MemoryReservation then books the amount in one counter shared by the process, under a mutex, and
 * its destructor gives it back and wakes those waiting.
 */
#include "convert/memory_plan.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {
constexpr std::uint64_t MIB = 1u << 20;
constexpr std::uint64_t GIB = MIB << 10;

// What the conversions running in this process have reserved.
std::mutex reservedLock;
std::condition_variable released;
std::uint64_t reserved = 0;
}  // namespace

std::uint64_t DefaultMemoryLimit() {
  // Worked out once, on the first call; later calls return the same value.
  static const std::uint64_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell, which must not be multiplied as a size.
    if (pages <= 0 || pageSize <= 0) return 2 * GIB;
    const std::uint64_t machine =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    // A machine of 6 GiB gives 1.5 GiB; one of 16 GiB would give 4 and is held to 2.
    return std::min(machine / 4, 2 * GIB);
  }();
  return limit;
}

std::uint64_t MemoryLimitOf(const Conversion& conversion) {
  return conversion.MemoryLimit != 0 ? conversion.MemoryLimit : DefaultMemoryLimit();
}

std::string MemorySizeText(std::uint64_t bytes) {
  const char* unit = "KB";
  double value = static_cast<double>(bytes) / 1024;
  if (bytes >= GIB) {
    unit = "GB";
    value = static_cast<double>(bytes) / static_cast<double>(GIB);
  } else if (bytes >= MIB) {
    unit = "MB";
    value = static_cast<double>(bytes) / static_cast<double>(MIB);
  }
  char text[32];
  // Whole numbers without a decimal: "2 GB", not "2.0 GB".
  const double tenths = static_cast<double>(static_cast<std::uint64_t>(value * 10 + 0.5)) / 10;
  // tenths is already rounded to one decimal, so 1.96 GB has become 2.0 and is written "2 GB",
  // while 6.25 GB is written "6.3 GB".
  if (tenths == static_cast<double>(static_cast<std::uint64_t>(tenths))) {
    std::snprintf(text, sizeof text, "%.0f %s", tenths, unit);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", tenths, unit);
  }
  return text;
}

std::string MemoryProblem(std::uint64_t need, std::uint64_t limit) {
  if (need <= limit) return {};
  return "needs " + MemorySizeText(need) + ", the limit is " + MemorySizeText(limit) +
         "; see --max-memory";
}

std::uint64_t PictureBytes(std::uint64_t width, std::uint64_t height) {
  // Rounds the row up to a multiple of 4 bytes: 5 pixels are 15 bytes, stored as 16.
  return (width * 3 + 3) / 4 * 4 * height;
}

std::uint64_t EyeDecodeBytes(const PictureInfo& info) {
  return PictureBytes(info.Width, info.Height) + info.DecoderBytes;
}

std::uint64_t WholePairBytes(const PictureInfo& left, const PictureInfo& right,
                             const Conversion& conversion) {
  // Two plain 4000 x 3000 eyes are 36,000,000 bytes each; the anaglyph adds as much again and
  // palette indices 12,000,000, so 120,000,000 beside the decoders' own bytes.
  std::uint64_t need = EyeDecodeBytes(left) + EyeDecodeBytes(right);
  std::uint32_t lw = left.Width, lh = left.Height, rw = right.Width, rh = right.Height;
  if (conversion.ResizeWidth != 0 || conversion.ResizeHeight != 0) {
    ResizedSize(left.Width, left.Height, conversion.ResizeWidth, conversion.ResizeHeight, lw, lh);
    ResizedSize(right.Width, right.Height, conversion.ResizeWidth, conversion.ResizeHeight, rw, rh);
    // Added to the eyes as decoded, not in their place, since resizing reads one picture while it
    // fills the other.
    need += PictureBytes(lw, lh) + PictureBytes(rw, rh);
  }
  // The anaglyph is as large as the smaller eye; framing lays the right eye out once more.
  const std::uint64_t width = std::min(lw, rw), height = std::min(lh, rh);
  need += PictureBytes(width, height);
  const Framing& frame = conversion.Frame;
  if (frame.VerticalShift != 0 || frame.Fit != FIT_TOP_LEFT || frame.Crop || frame.Align) {
    need += PictureBytes(width, height);
  }
  if (!conversion.TrueColor) need += width * height;
  return need;
}

MemoryReservation::MemoryReservation(std::uint64_t bytes, std::uint64_t limit) : bytes_(bytes) {
  if (bytes_ == 0) return;
  std::unique_lock<std::mutex> hold(reservedLock);
  // A need above the limit may still run alone; without the test for 0 it would wait for ever.
  released.wait(hold, [&] { return reserved == 0 || reserved + bytes_ <= limit; });
  reserved += bytes_;
}

MemoryReservation::~MemoryReservation() {
  if (bytes_ == 0) return;
  {
    std::lock_guard<std::mutex> hold(reservedLock);
    reserved -= bytes_;
  }
  // Wakes all, as the waiters' needs differ: the one woken alone might not fit where another
  // would.
  released.notify_all();
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    // gone takes over what this object held and gives it back at the end of the block. The amount
    // from other is already in the counter, so only its owner changes. Assigning an object to
    // itself would give its own booking back, hence the test above.
    MemoryReservation gone(std::move(*this));
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}
