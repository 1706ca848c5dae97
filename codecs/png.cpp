/*
 * Reads and writes PNG files through libpng, with rows of blue, green, red bytes on the program's
 * side. Reading goes through Begin, which opens the file and checks signature, header and size;
 * ReadPngInfo then describes the picture, while LoadPng adds the transformations and decodes row
 * by row or, for interlaced files, into a whole picture first. SavePng takes rows from the Source
 * and writes 8-bit palette or 24-bit files. A PngContext ties libpng's callbacks to the open file
 * and keeps the error text that is later set as the codec problem.
 */
#include "codecs/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "anaglyph/grid_palette.h"
#include "anaglyph/settings.h"
#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "codecs/picture_rows.h"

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

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (!WriteOutput(context->Out, data, length)) png_error(png, "writing the file failed");
}

// Does nothing, but has to exist: given a null flush function, libpng falls back on its own, which
// treats the I/O pointer as a FILE.
void FlushData(png_structp) {}

struct PngHeader {
  png_uint_32 Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0;
};

// Reads the chunks up to the pixel data and sets the transformations to 8-bit blue, green, red
// rows. false with the library's message in context.
bool ReadHeader(png_structp png, png_infop info, PngHeader& header) {
  // Set anew in each function that calls libpng for headers or rows, because jumping to a setjmp
  // whose function has returned is undefined.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  // CRC errors of ancillary chunks are errors as well: a damaged file is not shown half right.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  // Only the pixels matter: text, colour profiles and the like are skipped unread, so no
  // compressed chunk of theirs can make the library inflate without end.
  static const png_byte IGNORED[] =
      "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0"
      "sRGB\0tEXt\0tIME\0tRNS\0zTXt";
  // The list is 18 names of five bytes, four letters and a zero; the count must be changed
  // together with it.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED, 18);
  // With a count of zero the call sets the default for chunks libpng does not know.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_chunk_malloc_max(png, 1u << 20);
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

// Non-interlaced files, one row at a time into row and on to the sink.
std::int16_t StreamRows(png_structp png, const ImageDescriptor& descriptor, const char* path,
                        std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png)) != 0) return IMG_ERR_READ;
  const std::uint32_t height = descriptor.Height;
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowLoadProgress(path, y, height);
    png_read_row(png, row, nullptr);
    // Without a Sink the rows are still decoded, so damage in the file is reported all the same.
    if (descriptor.Sink != nullptr && descriptor.Sink(row, static_cast<std::uint16_t>(y)) != 0) {
      return IMG_ABORTED;
    }
  }
  // The rest of the file: a broken checksum of the last data chunk or a missing end is found.
  png_read_end(png, nullptr);
  return IMG_OK;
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

// Opens path, reads its header and checks its size. IMG_OK with the state ready for the rows.
std::int16_t Begin(ReadState& state, const char* path, ImageDescriptor* descriptor) {
  state.Context.In = OpenInput(path);
  if (state.Context.In == nullptr) return IMG_ERR_OPEN;
  if (descriptor != nullptr) descriptor->FileSize = InputLength(state.Context.In);
  std::uint8_t signature[8];
  // Read here instead of by libpng, so that another kind of file gets its own message before any
  // libpng structure exists.
  if (!ReadExact(state.Context.In, signature, 8) || png_sig_cmp(signature, 0, 8) != 0) {
    SetCodecProblem("not a PNG file (no PNG signature)");
    return IMG_ERR_FORMAT;
  }
  state.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.Context, OnError, OnWarning);
  if (state.Png == nullptr) return IMG_ERR_NOMEM;
  state.Info = png_create_info_struct(state.Png);
  if (state.Info == nullptr) return IMG_ERR_NOMEM;
  png_set_read_fn(state.Png, &state.Context, ReadData);
  // Tells libpng that the signature has been consumed; otherwise it would look for one in the
  // bytes that follow.
  png_set_sig_bytes(state.Png, 8);
  if (!ReadHeader(state.Png, state.Info, state.Header)) {
    SetCodecProblem(state.Context.Message);
    return IMG_ERR_FORMAT;
  }
  // Judged on the full 32-bit sizes, before ReadPngInfo narrows them to 16 bits; cut down
  // unchecked, a width of 70000 would become 4464.
  if (!PictureSizeAllowed(state.Header.Width, state.Header.Height)) return IMG_ERR_NOMEM;
  return IMG_OK;
}

}  // namespace

std::int16_t ReadPngInfo(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  SetDescriptorFileName(descriptor, path);
  ReadState state;
  const std::int16_t result = Begin(state, path, &descriptor);
  if (result != IMG_OK) return result;
  const PngHeader& h = state.Header;
  descriptor.Width = static_cast<std::uint16_t>(h.Width);
  descriptor.Height = static_cast<std::uint16_t>(h.Height);
  const bool colour = (h.ColorType & PNG_COLOR_MASK_COLOR) != 0;
  const bool palette = h.ColorType == PNG_COLOR_TYPE_PALETTE;
  // Palette files have the colour bit set as well, so they are tested for separately. The 8
  // describes the file; LoadPng delivers 24-bit rows in either case, which is why DataSize is
  // computed with 24.
  descriptor.BitsPerPixel = palette || !colour ? 8 : 24;
  descriptor.DataSize = ImageDataSize(descriptor.Width, descriptor.Height, 24);
  std::snprintf(descriptor.Description, DESCRIPTION_SIZE, "PNG, colour type %d, %d bits%s",
                h.ColorType, h.BitDepth, h.Interlace != PNG_INTERLACE_NONE ? ", interlaced" : "");
  return IMG_OK;
}

std::int16_t LoadPng(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  ReadState state;
  std::int16_t result = Begin(state, path, nullptr);
  if (result != IMG_OK) return result;
  // The buffers below are sized by the descriptor while libpng fills them by the file's header, so
  // the two must agree exactly.
  if (state.Header.Width != descriptor.Width || state.Header.Height != descriptor.Height) {
    SetCodecProblem("the file changed after its header was read");
    return IMG_ERR_READ;
  }
  const int passes = Transform(state.Png, state.Info, state.Header);
  if (passes == 0) {
    SetCodecProblem(state.Context.Message);
    return IMG_ERR_FORMAT;
  }
  if (passes == 1) {
    // The vector belongs to this function and not to StreamRows, where a longjmp would skip its
    // destructor.
    std::vector<std::uint8_t> row;
    try {
      row.assign(static_cast<std::size_t>(descriptor.Width) * 3 + 4, 0);
    } catch (const std::bad_alloc&) {
      return IMG_ERR_NOMEM;
    }
    result = StreamRows(state.Png, descriptor, path, row.data());
    if (result == IMG_OK) ShowLoadDone(path);
  } else {
    PictureBuffer picture;
    std::vector<png_bytep> rows;
    try {
      if (!picture.Obtain(descriptor.Width, descriptor.Height)) return IMG_ERR_NOMEM;
      rows.resize(descriptor.Height);
    } catch (const std::bad_alloc&) {
      return IMG_ERR_NOMEM;
    }
    // libpng fills the picture through these pointers, so picture must stay in place until
    // ReadAllRows has returned.
    for (std::uint32_t y = 0; y < descriptor.Height; ++y) rows[y] = picture.Row(y);
    ShowLoadProgress(path, 0, descriptor.Height);
    result = ReadAllRows(state.Png, rows.data());
    // DeliverRows shows the done caption itself, unlike StreamRows, after which it is shown above.
    if (result == IMG_OK) result = DeliverRows(descriptor, path, picture);
  }
  // Of the functions called for the rows, StreamRows and ReadAllRows return IMG_ERR_READ, and just
  // after a libpng error, so Message has been filled.
  if (result == IMG_ERR_READ) SetCodecProblem(state.Context.Message);
  return result;
}

namespace {

// Owns the libpng structures but not the output file, which SavePng itself finishes or abandons.
struct WriteState {
  PngContext Context;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~WriteState() {
    if (Png != nullptr) png_destroy_write_struct(&Png, &Info);
  }
};

// Writes the whole file; rows come from the source through row (and indices for 8 bits).
std::int16_t WriteRows(WriteState& state, const ImageDescriptor& descriptor, const char* path,
                       std::uint8_t* row, std::uint8_t* indices, const png_color* palette) {
  png_structp png = state.Png;
  png_infop info = state.Info;
  if (setjmp(png_jmpbuf(png)) != 0) return IMG_ERR_WRITE;
  const bool indexed = descriptor.BitsPerPixel == 8;
  const std::uint32_t width = descriptor.Width, height = descriptor.Height;
  png_set_write_fn(png, &state.Context, WriteData, FlushData);
  png_set_IHDR(png, info, width, height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette must be set before png_write_info, which writes the chunks that precede the pixel
  // data.
  if (indexed) png_set_PLTE(png, info, palette, static_cast<int>(PALETTE_ENTRIES));
  png_write_info(png, info);
  // PNG stores red first while the Source delivers blue first, so libpng swaps the bytes as it
  // writes a row.
  if (!indexed) png_set_bgr(png);
  const GridChannels channels =
      GridIndexChannels(ConversionSettings.LeftMask, ConversionSettings.RightMask);
  for (std::uint32_t y = 0; y < height; ++y) {
    ShowWriteProgress(path, y, height);
    if (descriptor.Source(row, static_cast<std::uint16_t>(y)) != 0) return IMG_ABORTED;
    if (indexed) {
      GridIndexRowFast(row, indices, width, channels);
      png_write_row(png, indices);
    } else {
      png_write_row(png, row);
    }
  }
  png_write_end(png, nullptr);
  return IMG_OK;
}

}  // namespace

std::int16_t SavePng(ImageDescriptor& descriptor, const char* path) {
  ClearCodecProblem();
  if (descriptor.Source == nullptr) return IMG_ABORTED;  // a save requires a Source
  OutputFile* out = CreateOutput(path);
  if (out == nullptr) return IMG_ERR_CREATE;
  const std::uint16_t width = descriptor.Width, height = descriptor.Height;
  if (!PictureSizeAllowed(width, height)) {
    AbandonOutput(out);
    return IMG_ERR_NOMEM;
  }
  if (width == 0 || height == 0) {
    AbandonOutput(out);
    SetCodecProblem("a PNG file cannot hold an empty picture");
    return IMG_ERR_WRITE;
  }
  // Stands if libpng cannot create its structures, since WriteRows is then not called.
  std::int16_t result = IMG_ERR_NOMEM;
  {
    // The inner block ends the state before the output is finished or given up below, so libpng is
    // done with the file by then.
    WriteState state;
    state.Context.Out = out;
    std::vector<std::uint8_t> row, indices;
    png_color palette[PALETTE_ENTRIES];
    for (std::size_t i = 0; i < PALETTE_ENTRIES; ++i) {
      palette[i] = {descriptor.Palette[i].Red, descriptor.Palette[i].Green,
                    descriptor.Palette[i].Blue};
    }
    try {
      row.assign(static_cast<std::size_t>(width) * 3 + 16, 0);
      indices.assign(static_cast<std::size_t>(width) + 16, 0);
    } catch (const std::bad_alloc&) {
      AbandonOutput(out);
      return IMG_ERR_NOMEM;
    }
    state.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.Context, OnError, OnWarning);
    if (state.Png != nullptr) state.Info = png_create_info_struct(state.Png);
    if (state.Info != nullptr) {
      result = WriteRows(state, descriptor, path, row.data(), indices.data(), palette);
      if (result == IMG_ERR_WRITE) SetCodecProblem(state.Context.Message);
    }
  }
  if (result != IMG_OK) {
    AbandonOutput(out);
    return result;
  }
  if (!FinishOutput(out)) return IMG_ERR_WRITE;
  ShowWriteDone(path);
  return IMG_OK;
}
