// What the codecs of JPEG, PNG and WebP need beyond the original contract: the output quality,
// the size the caller will resample a picture to (so a JPEG can be decoded smaller inside its
// library), the height limit, whole-file reading, and the reason of the last refusal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int DEFAULT_JPEG_QUALITY = 92;
// Rows are numbered in 16 bits.
inline constexpr std::uint32_t MAX_IMAGE_HEIGHT = 65535;

struct CodecOptionsRecord {
  int Quality;                 // 1..100; 0: the format's default (JPEG 92, WebP lossless)
  std::uint16_t ResizeWidth;   // the size the caller resamples each picture to; 0 in one of
  std::uint16_t ResizeHeight;  // them keeps the aspect ratio, 0 in both asks for no resizing
  bool Threads;  // the program lets a conversion decode the right eye on a thread of its own
  // Threads one large JPEG may be decoded or encoded on (0 or 1: only the caller's).
  unsigned PictureThreads;
};
// The desktop's record, defined by its layer (app/engine/codec_options.cpp) with the two below;
// the codecs read nothing of it.
extern CodecOptionsRecord CodecOptions;
void ResetCodecOptions();

// The size a picture of width x height gets under CodecOptions' resize request (its own size
// when there is none); a kept aspect ratio is rounded to the nearest pixel, at least 1.
void ResizeTarget(std::uint32_t width, std::uint32_t height, std::uint32_t& targetWidth,
                  std::uint32_t& targetHeight);

// Defined by the desktop's layer (app/engine/codec_options.cpp), set by its descriptor operations
// only; the value codecs give their causes in their Errors. A short text saying why the last
// codec operation refused a file (an unsupported kind, a size
// over the limits, the library's own message); empty when it gave none. Cleared by every
// operation of the JPEG, PNG and WebP codecs when it starts.
const std::string& CodecProblem();
void SetCodecProblem(const std::string& text);
void ClearCodecProblem();

// Empty when width x height fits ImageWidthLimit() x MAX_IMAGE_HEIGHT, else the text saying so
// with both sizes. Changes no state, so decoding threads may call it.
std::string PictureSizeProblem(std::uint64_t width, std::uint64_t height);
// The same under widthLimit in place of ImageWidthLimit().
std::string PictureSizeProblemFor(std::uint64_t width, std::uint64_t height,
                                  std::uint32_t widthLimit);
// The same, with the text stored as CodecProblem() when the size is refused.
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// The whole file, for the libraries that decode from memory. IMG_OK, IMG_ERR_OPEN, or
// IMG_ERR_READ when a read fails. Goes through the codecs' file access (its faults included).
std::int16_t ReadWholeFile(const char* path, std::vector<std::uint8_t>& bytes);
// The first `most` bytes of the file (all of a shorter one), and the file's length.
std::int16_t ReadFileStart(const char* path, std::size_t most, std::vector<std::uint8_t>& bytes,
                           std::uint32_t& fileLength);
