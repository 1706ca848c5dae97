#include "codecs/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/decoder_memory.h"
#include "codecs/file_io.h"
#include "codecs/picture_checks.h"
#include "codecs/picture_rows.h"
#include "codecs/png_bands.h"
#include "codecs/row_writers.h"

// libpng reports errors by longjmp: the functions that call it keep no object with a destructor
// of their own, and the buffers they fill belong to their callers.

namespace {

// Given to libpng as both its error pointer and its I/O pointer. It lives in the caller's
// ReadState or WriteState, so Message is still there after a longjmp has left the failing call.
struct PngContext {
  InputFile* In = nullptr;
  OutputFile* Out = nullptr;
  char Message[200] = {};
};

// Must not return, as libpng does not expect to go on after an error. The jump lands in the setjmp
// most recently run for this png, so the function that set it must still be active.
void OnError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->Message, sizeof context->Message, "PNG: %s", message);
  png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing warnings to stderr, which it does by default.
void OnWarning(png_structp, png_const_charp) {}

// A short read becomes a libpng error and thus a jump, so libpng does not go on with a partly
// filled buffer.
void ReadData(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (!ReadExact(context->In, data, length)) png_error(png, "the file ends early");
}

struct PngHeader {
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0;
};

// Reads the chunks up to the pixel data and sets the transformations to 8-bit blue, green, red
// rows. false with the library's message in context.
bool ReadHeader(png_structp png, png_infop info, PngHeader& header) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // CRC errors of ancillary chunks are errors as well: a damaged file is not shown half right.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  // Only the pixels matter: text, colour profiles and the like are skipped unread, so no
  // compressed chunk of theirs can make the library inflate without end.
  static const png_byte IGNORED[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
      "sRGB\0tEXt\0tIME\0tRNS\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED, 18);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_chunk_malloc_max(png, 1u << 20);
  // A file of endless small chunks ends at this many (sizes are checked after the header, with
  // a message naming them).
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header.Width, &header.Height, &header.BitDepth, &header.ColorType,
               &header.Interlace, nullptr, nullptr);
  return true;
}

// Sets the transformations; answers the number of passes, 0 on an error.
int Transform(png_structp png, png_infop info, const PngHeader& header) {
  if (setjmp(png_jmpbuf(png)) != 0) return 0;
  if (header.ColorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header.ColorType == PNG_COLOR_TYPE_GRAY && header.BitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  // Keeps the high byte of a sample: 0x12FF becomes 0x12.
  if (header.BitDepth == 16) png_set_strip_16(png);
  // Alpha is dropped, not blended, so transparent pixels show their stored colour.
  png_set_strip_alpha(png);
  if (header.ColorType == PNG_COLOR_TYPE_GRAY || header.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_bgr(png);
  // Gives 1 for a plain file and 7 for an interlaced one, which leaves 0 free to mean an error.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The callers' buffers hold three bytes a pixel, so a longer row would overrun them: 100 pixels
  // must come out as exactly 300 bytes. png_read_update_info has to come first, as it makes the
  // row size reflect the transformations.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(header.Width) * 3) {
    png_error(png, "the rows do not come out as 24-bit colour");
  }
  return passes;
}

// Interlaced files, every pass into the whole picture.
std::int16_t ReadAllRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return IMG_ERR_READ;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return IMG_OK;
}

// Owns the libpng structures and the open file, and releases both on any return from the function
// that holds it. libpng keeps the address of Context, so a state must not be copied or moved once
// Begin has run.
struct ReadState {
  PngContext Context;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  PngHeader Header;
  ~ReadState() {
    if (Png != nullptr) png_destroy_read_struct(&Png, &Info, nullptr);
    CloseInput(Context.In);
  }
};

// Reads the header of the file in state.Context.In and checks its size against widthLimit. IMG_OK
// with the state ready for the rows; otherwise problem says why.
std::int16_t BeginOn(ReadState& state, std::uint32_t widthLimit, std::string& problem) {
  std::uint8_t signature[8];
  if (!ReadExact(state.Context.In, signature, 8) || png_sig_cmp(signature, 0, 8) != 0) {
    problem = "not a PNG file (no PNG signature)";
    return IMG_ERR_FORMAT;
  }
  state.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.Context, OnError, OnWarning);
  if (state.Png == nullptr) return IMG_ERR_NOMEM;
  state.Info = png_create_info_struct(state.Png);
  if (state.Info == nullptr) return IMG_ERR_NOMEM;
  png_set_read_fn(state.Png, &state.Context, ReadData);
  png_set_sig_bytes(state.Png, 8);
  if (!ReadHeader(state.Png, state.Info, state.Header)) {
    problem = state.Context.Message;
    return IMG_ERR_FORMAT;
  }
  if (state.Header.Width > widthLimit || state.Header.Height > MAX_IMAGE_HEIGHT) {
    problem = "the picture is " + std::to_string(state.Header.Width) + " x " +
              std::to_string(state.Header.Height) + " pixels, more than the limit of " +
              std::to_string(widthLimit) + " x " + std::to_string(MAX_IMAGE_HEIGHT);
    return IMG_ERR_NOMEM;
  }
  return IMG_OK;
}

}  // namespace

std::int16_t WritePngRows(OutputFile* out, const ImageDescriptor& descriptor, const char* path,
                          picture_internal::RowFeed& feed, std::string& problem) {
  // Bands of rows filtered and deflated side by side: libpng's one thread took ten times as long.
  return WritePngBanded(out, descriptor, path, feed, problem);
}

namespace {

class PngReader final : public PictureReader {
 public:
  Result<void> Start(const Source& source, const LoadOptions& options) {
    path_ = source.Path;
    state_.Context.In = picture_internal::OpenSource(source);
    if (state_.Context.In == nullptr) return picture_internal::OpenError(source);
    info_.FileSize = InputLength(state_.Context.In);
    std::string problem;
    const std::int16_t result = BeginOn(state_, picture_internal::WidthLimitOf(options), problem);
    if (result != IMG_OK) return MakeError(result, path_, problem);
    const PngHeader& h = state_.Header;
    if (h.Width == 0 || h.Height == 0) {
      return MakeError(IMG_ERR_FORMAT, path_, EmptyPictureProblem(h.Width, h.Height));
    }
    if (PngDataFarTooShort(info_.FileSize, h.Width, h.Height, h.BitDepth, h.ColorType)) {
      return MakeError(IMG_ERR_READ, path_,
                       "PNG: the file is far too short for its " + std::to_string(h.Width) + " x " +
                           std::to_string(h.Height) + " pixels");
    }
    passes_ = Transform(state_.Png, state_.Info, h);
    if (passes_ == 0) return MakeError(IMG_ERR_FORMAT, path_, state_.Context.Message);
    info_.Width = h.Width;
    info_.Height = h.Height;
    const bool colour = (h.ColorType & PNG_COLOR_MASK_COLOR) != 0;
    info_.BitsPerPixel = h.ColorType == PNG_COLOR_TYPE_PALETTE || !colour ? 8 : 24;
    info_.FormatName = "PNG";
    info_.Detail = "PNG, colour type " + std::to_string(h.ColorType) + ", " +
                   std::to_string(h.BitDepth) + " bits" +
                   (h.Interlace != PNG_INTERLACE_NONE ? ", interlaced" : "");
    info_.Kind = PictureKind::Png;
    // Interlaced rows are read whole first.
    if (passes_ > 1) info_.DecoderBytes = std::uint64_t{h.Width} * h.Height * 3;
    return {};
  }

  const PictureInfo& Info() const override { return info_; }

  Result<void> ReadRows(RowBlock rows, std::uint32_t count) override {
    const std::uint32_t height = info_.Height;
    if (Result<void> left = CheckRowsLeft(count, path_); !left) return left;
    if (passes_ > 1) {
      // Interlaced: every pass goes over the whole picture, so it is read whole first.
      if (whole_.Empty()) {
        Result<Image> made = Image::Make(info_.Width, height);
        if (!made) return MakeError(IMG_ERR_NOMEM, path_, made.Failure().Cause);
        whole_ = std::move(made).Value();
        std::vector<png_bytep> pointers(height);
        for (std::uint32_t y = 0; y < height; ++y) pointers[y] = whole_.Row(y);
        if (ReadAllRows(state_.Png, pointers.data()) != IMG_OK) return Failed();
      }
      TakeRows(whole_, rows, count);
      return {};
    }
    if (!ReadSomeRows(rows, count)) return Failed();
    rowsRead_ += count;
    if (rowsRead_ == height && !ReadEnd()) return Failed();
    return {};
  }

 private:
  bool ReadSomeRows(RowBlock rows, std::uint32_t count) {
    if (setjmp(png_jmpbuf(state_.Png)) != 0) return false;
    for (std::uint32_t i = 0; i < count; ++i) png_read_row(state_.Png, rows.Row(i), nullptr);
    return true;
  }
  // A broken checksum of the last data chunk or a missing end is found.
  bool ReadEnd() {
    if (setjmp(png_jmpbuf(state_.Png)) != 0) return false;
    png_read_end(state_.Png, nullptr);
    return true;
  }
  Error Failed() const { return MakeError(IMG_ERR_READ, path_, state_.Context.Message); }

  std::string path_;
  ReadState state_;
  int passes_ = 1;
  PictureInfo info_;
  Image whole_;
};

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenPngPicture(const Source& source,
                                                      const LoadOptions& options) {
  return picture_internal::Started(std::make_unique<PngReader>(), source, options);
}

Result<void> SavePngPicture(const Image& image, const SaveOptions& options, const Target& target) {
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    return MakeError(IMG_ERR_FORMAT, target.Path,
                     "a PNG file is written for at most 65535 x 65535 pixels");
  }
  const ImageDescriptor descriptor = picture_internal::DescriptorFor(image, options.Colours);
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  picture_internal::ImageFeed feed(image, options.Colours);
  std::string problem;
  const std::int16_t result = WritePngRows(out, descriptor, nullptr, feed, problem);
  if (result != IMG_OK) {
    AbandonOutput(out);
    return picture_internal::SaveError(result, target.Path, problem);
  }
  if (!FinishOutput(out)) return picture_internal::SaveError(IMG_ERR_WRITE, target.Path);
  return {};
}
