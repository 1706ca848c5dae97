#include "app/engine/conversion_steps.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "anaglyph/framing.h"
#include "anaglyph/generate.h"
#include "anaglyph/ghost.h"
#include "anaglyph/modes.h"
#include "app/engine/anaglyph_settings.h"
#include "app/engine/desktop_formats.h"
#include "app/engine/slot_generation.h"
#include "app/engine/slot_images.h"
#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/picture_codec.h"
#include "convert/pair_conversion.h"
#include "display/anaglyph_palette.h"
#include "image/resample.h"
#include "image/result.h"

namespace {

void Fail(const ConversionReport& report, const char* text, const std::string& path,
          std::int16_t result) {
  if (report.Failure != nullptr) report.Failure(report.Context, text, path.c_str(), result);
}

}  // namespace

namespace {

// The desktop's settings records with what its codecs are asked for, as one record.
Conversion DesktopRecord() {
  Conversion c = DesktopConversion();
  c.Quality = CodecOptions.Quality;
  c.ResizeWidth = CodecOptions.ResizeWidth;
  c.ResizeHeight = CodecOptions.ResizeHeight;
  return c;
}

// The header says what the slot's descriptor shows, as the descriptor codecs fill it.
void Describe(const PictureInfo& info, const std::string& path, ImageDescriptor& descriptor) {
  SetDescriptorFileName(descriptor, path.c_str());
  descriptor.Width = static_cast<std::uint16_t>(std::min<std::uint32_t>(info.Width, 0xFFFF));
  descriptor.Height = static_cast<std::uint16_t>(std::min<std::uint32_t>(info.Height, 0xFFFF));
  descriptor.BitsPerPixel = info.BitsPerPixel;
  descriptor.ImageFlags = info.ImageFlags;
  descriptor.BackgroundIndex = info.BackgroundIndex;
  descriptor.FileSize =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(info.FileSize, 0xFFFFFFFFu));
  descriptor.DataSize = ImageDataSize(descriptor.Width, descriptor.Height, descriptor.BitsPerPixel);
  std::memcpy(descriptor.Palette, info.Palette, sizeof descriptor.Palette);
}

// The options an eye is read with: the resize the desktop asks for, the threads of the pool.
// The width is checked here, once the header has filled the descriptor the message names.
LoadOptions DesktopLoadOptions(unsigned picture) {
  LoadOptions options;
  options.ResizeWidth = CodecOptions.ResizeWidth;
  options.ResizeHeight = CodecOptions.ResizeHeight;
  options.WidthLimit = std::numeric_limits<std::uint32_t>::max();
  options.Picture = picture;
  return options;
}

// The slot emptied for an open that starts afresh.
void ClearEyeSlot(std::uint8_t slotIndex) {
  CurrentSlot = slotIndex;
  FreeSlot();
  ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  // FreeSlot keeps what a failed earlier open left in the descriptor; this open starts afresh.
  ClearDescriptor(descriptor);
  descriptor.Sink = PutRow;
}

// The last half: the loaded picture resampled to the size CodecOptions asks for.
std::int16_t FinishEye(std::uint8_t slotIndex, const std::string& path,
                       const ConversionReport& report) {
  CurrentSlot = slotIndex;
  const ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  // A size asked for in CodecOptions: a JPEG may have come smaller already (decoded at 1/2, 1/4
  // or 1/8), the resampler does the rest.
  std::uint32_t width = 0, height = 0;
  ResizeTarget(descriptor.Width, descriptor.Height, width, height);
  if (width > ImageWidthLimit() || height > MAX_IMAGE_HEIGHT) {
    SetCodecProblem("resized to " + std::to_string(width) + " x " + std::to_string(height) +
                    " it would be more than the limit of " + std::to_string(ImageWidthLimit()) +
                    " x " + std::to_string(MAX_IMAGE_HEIGHT));
    Fail(report, RESIZE_FAILED_TEXT, path, IMG_ERR_NOMEM);
    FreeSlot();
    return IMG_ERR_NOMEM;
  }
  const std::int16_t result =
      ResampleSlot(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  if (result != IMG_OK) {
    Fail(report, RESIZE_FAILED_TEXT, path, result);
    FreeSlot();
    return result;
  }
  return IMG_OK;
}

// The rows into picture with the "Loading" captions of the descriptor codecs, every
// PROGRESS_INTERVAL rows and at the end, where the reader reads rows by position (uncompressed
// 24-bit Targa and bitmap files). Every other reader is asked for all rows at once, the road
// that decodes them straight into the picture (a large JPEG in bands on the pool; a library
// that decodes whole pictures without a copy), and tells no rows in order: its caption comes
// at the end.
Result<void> ReadWithCaptions(PictureReader& reader, Image& picture, const std::string& path) {
  const PictureInfo& info = reader.Info();
  const RowBlock rows = RowsOf(picture);
  if (!reader.RandomAccess()) {
    Result<void> read = reader.ReadAll(rows);
    if (read) ShowLoadDone(path.c_str());
    return read;
  }
  for (std::uint32_t y = 0; y < info.Height; y += PROGRESS_INTERVAL) {
    ShowLoadProgress(path.c_str(), y, info.Height);
    const std::uint32_t count = std::min(PROGRESS_INTERVAL, info.Height - y);
    Result<void> read = reader.ReadRows(RowBlock{rows.Row(y), rows.Pitch}, count);
    if (!read) return read;
  }
  ShowLoadDone(path.c_str());
  return {};
}

// An eye through the format's descriptor operations: a format without a codec on values, and
// the refusals whose messages they give.
std::int16_t OpenEyeByDescriptor(std::uint8_t slotIndex, const std::string& path,
                                 const ImageFormat& format, const ConversionReport& report) {
  ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  std::int16_t result = format.ReadInfo(descriptor, path.c_str());
  if (result != IMG_OK) {
    Fail(report, INFO_FAILED_TEXT, path, result);
    return result;
  }
  if (descriptor.BitsPerPixel < 8) {
    Fail(report, FEW_COLOURS_TEXT, path, IMG_OK);
    return IMG_ERR_FORMAT;
  }
  if (!WidthLimitProblem(descriptor.Width).empty()) {
    Fail(report, LOAD_FAILED_TEXT, path, IMG_ERR_NOMEM);
    return IMG_ERR_NOMEM;
  }
  if (!AllocSlotPixels(descriptor)) {
    Fail(report, NO_MEMORY_TEXT, path, IMG_OK);
    return IMG_ERR_NOMEM;
  }
  if (report.LoadStarts != nullptr) report.LoadStarts(report.Context);
  result = format.Load(descriptor, path.c_str());
  CurrentSlot = slotIndex;
  if (result != IMG_OK) {
    Fail(report, LOAD_FAILED_TEXT, path, result);
    FreeSlot();
    return result;
  }
  return FinishEye(slotIndex, path, report);
}

// An eye from a reader whose header is read: refused below 8 bits and above the width limit,
// then its rows decoded (a large JPEG in bands on the pool) straight into the block the slot
// takes over.
std::int16_t OpenEyeFrom(std::uint8_t slotIndex, PictureReader& reader, const std::string& path,
                         const ImageFormat& byDescriptor, const ConversionReport& report) {
  ImageDescriptor& descriptor = ImageSlots[slotIndex].Descriptor;
  const PictureInfo& info = reader.Info();
  const bool refused = info.BitsPerPixel < 8 || !WidthLimitProblem(info.Width).empty() ||
                       info.Height > MAX_IMAGE_HEIGHT;
  // The descriptor operations refuse such a header with the messages the desktop has always
  // given (some before the descriptor holds the size); it is read once more, the picture never.
  if (refused && byDescriptor.ReadInfo != nullptr && byDescriptor.Load != nullptr) {
    return OpenEyeByDescriptor(slotIndex, path, byDescriptor, report);
  }
  Describe(info, path, descriptor);
  if (descriptor.BitsPerPixel < 8) {
    Fail(report, FEW_COLOURS_TEXT, path, IMG_OK);
    return IMG_ERR_FORMAT;
  }
  // A header may claim a picture of gigabytes: refused before the block is obtained. The report
  // names the width from the slot.
  if (!WidthLimitProblem(info.Width).empty() || info.Height > MAX_IMAGE_HEIGHT) {
    Fail(report, LOAD_FAILED_TEXT, path, IMG_ERR_NOMEM);
    return IMG_ERR_NOMEM;
  }
  Result<Image> block = Image::Make(info.Width, info.Height);
  if (!block) {
    Fail(report, NO_MEMORY_TEXT, path, IMG_OK);
    return IMG_ERR_NOMEM;
  }
  if (report.LoadStarts != nullptr) report.LoadStarts(report.Context);
  Image& picture = block.Value();
  const Result<void> read = ReadWithCaptions(reader, picture, path);
  CurrentSlot = slotIndex;
  ReturnToSlot(slotIndex, std::move(picture));
  if (!read) {
    Fail(report, LOAD_FAILED_TEXT, path, read.Code());
    FreeSlot();
    return read.Code();
  }
  return FinishEye(slotIndex, path, report);
}

// Picture 0 or 1 of the file (its bytes in source when already read) into the eye slot.
std::int16_t OpenEyePictureOf(std::uint8_t slotIndex, const Source& source,
                              const ImageFormat& format, unsigned picture,
                              const ConversionReport& report) {
  const std::string& path = source.Path;
  ClearEyeSlot(slotIndex);
  KeepFilterIndex(format, path);
  ImageFormat byDescriptor = format;
  if (picture == 1) {
    byDescriptor.ReadInfo = format.ReadSecondInfo;
    byDescriptor.Load = format.LoadSecond;
  }
  if (format.Codec == nullptr) return OpenEyeByDescriptor(slotIndex, path, byDescriptor, report);
  Result<std::unique_ptr<PictureReader>> opened =
      OpenPicture(*format.Codec, source, DesktopLoadOptions(picture));
  if (!opened) {
    // The descriptor operations tell why, as they always have (a depth below 8 bits, a header
    // that is not of the format); a refusal costs a second reading of the header only.
    if (byDescriptor.ReadInfo != nullptr && byDescriptor.Load != nullptr) {
      return OpenEyeByDescriptor(slotIndex, path, byDescriptor, report);
    }
    Fail(report, opened.Code() == IMG_ERR_NOMEM ? LOAD_FAILED_TEXT : INFO_FAILED_TEXT, path,
         opened.Code());
    return opened.Code();
  }
  return OpenEyeFrom(slotIndex, *opened.Value(), path, byDescriptor, report);
}

void FreeSlots(std::initializer_list<std::uint8_t> slots) {
  for (std::uint8_t slot : slots) {
    CurrentSlot = slot;
    FreeSlot();
  }
}

}  // namespace

std::int16_t OpenEye(std::uint8_t slotIndex, const std::string& path, const ImageFormat& format,
                     const ConversionReport& report) {
  return OpenEyePictureOf(slotIndex, Source{path}, format, 0, report);
}

Result<std::unique_ptr<PictureReader>> OpenEyeReader(const std::string& path,
                                                     const ImageFormat& format) {
  if (format.Codec == nullptr) return MakeError(IMG_ERR_FORMAT, path);
  return OpenPicture(*format.Codec, Source{path}, DesktopLoadOptions(0));
}

std::int16_t OpenEyeFromReader(std::uint8_t slotIndex, PictureReader& reader,
                               const std::string& path, const ImageFormat& format,
                               const ConversionReport& report) {
  ClearEyeSlot(slotIndex);
  KeepFilterIndex(format, path);
  return OpenEyeFrom(slotIndex, reader, path, format, report);
}

std::int16_t OpenStereo(const std::string& path, const ImageFormat& format,
                        const StereoLayout* layout, const ConversionReport& report) {
  // Two pictures in one file (MPO): told by the codec's kind, or by the descriptor operations of
  // a format without one.
  const bool twoPictures = format.Codec != nullptr
                               ? format.Codec->Kind == PictureKind::Mpo
                               : format.ReadSecondInfo != nullptr && format.LoadSecond != nullptr;
  if (twoPictures) {
    // Both pictures from one reading of the file, kept in memory.
    std::vector<std::uint8_t> bytes;
    Source source{path};
    std::unique_ptr<PictureReader> first;
    if (format.Codec != nullptr && ReadWholeFile(path.c_str(), bytes) == IMG_OK) {
      source = Source{path, bytes.data(), bytes.size()};
      Result<std::unique_ptr<PictureReader>> opened =
          OpenPicture(*format.Codec, source, DesktopLoadOptions(0));
      if (opened) first = std::move(opened).Value();
    }
    // A file of one picture is told apart from a broken one, so that the user learns why.
    const bool onePicture =
        first != nullptr ? first->Info().Pictures == 1
                         : format.PictureCount != nullptr && format.PictureCount(path.c_str()) == 1;
    if (onePicture) {
      FreeSlots({SLOT_LEFT, SLOT_RIGHT});
      Fail(report, ONE_PICTURE_TEXT, path, IMG_OK);
      return IMG_ERR_FORMAT;
    }
    std::int16_t result = first != nullptr
                              ? OpenEyeFromReader(SLOT_LEFT, *first, path, format, report)
                              : OpenEyePictureOf(SLOT_LEFT, source, format, 0, report);
    first.reset();
    if (result == IMG_OK) result = OpenEyePictureOf(SLOT_RIGHT, source, format, 1, report);
    if (result != IMG_OK) FreeSlots({SLOT_LEFT, SLOT_RIGHT});
    return result;
  }
  if (layout == nullptr) layout = format.OwnLayout;
  if (layout == nullptr) {
    Fail(report, NO_LAYOUT_TEXT, path, IMG_OK);
    FreeSlots({SLOT_LEFT, SLOT_RIGHT});
    return IMG_ERR_FORMAT;
  }
  std::int16_t result = OpenEye(SLOT_LEFT, path, format, report);
  if (result == IMG_OK) {
    result = SplitStereoSlot(*layout);
    // IMG_ERR_FORMAT: a view would be empty; otherwise no memory.
    if (result == IMG_ERR_FORMAT) Fail(report, SPLIT_TOO_SMALL_TEXT, path, IMG_OK);
    if (result != IMG_OK && result != IMG_ERR_FORMAT) Fail(report, SPLIT_FAILED_TEXT, path, result);
  }
  if (result != IMG_OK) FreeSlots({SLOT_LEFT, SLOT_RIGHT});
  return result;
}

std::int16_t GenerateFromEyes(const ConversionReport& report, const std::string& rightPath) {
  for (ImageSlot& slot : ImageSlots) {
    slot.Descriptor.Sink = PutRow;
    slot.Descriptor.Source = GetRow;
  }
  CurrentSlot = SLOT_ANAGLYPH;
  std::int16_t result = GenerateFramedAnaglyph();
  if (LastFraming.Aligned && report.Aligned != nullptr) {
    const std::string path = rightPath.empty() ? ImageSlots[SLOT_RIGHT].Path : rightPath;
    report.Aligned(report.Context, AlignmentText(LastFraming).c_str(), path.c_str());
  }
  // The glasses' leaks are cancelled on the finished picture, whatever the mode made it.
  if (result == IMG_OK) result = CompensateAnaglyphGhost();
  if (result != IMG_OK) Fail(report, GENERATE_FAILED_TEXT, std::string(), result);
  return result;
}

namespace {

std::int16_t PrepareDepth(ImageDescriptor& anaglyph, const Conversion& conversion,
                          PaletteIndexRule& rule) {
  if (conversion.TrueColor) {
    anaglyph.BitsPerPixel = 24;
    return IMG_OK;
  }
  anaglyph.BitsPerPixel = 8;
  return BuildAnaglyphPalette(anaglyph, conversion, rule);
}

}  // namespace

std::int16_t PrepareOutputDepth(ImageDescriptor& anaglyph) {
  PaletteIndexRule unused;
  return PrepareDepth(anaglyph, DesktopRecord(), unused);
}

std::int16_t PrepareOutputDepth(ImageDescriptor& anaglyph, const Conversion& conversion,
                                PaletteIndexRule& rule) {
  return PrepareDepth(anaglyph, conversion, rule);
}

namespace {

// A 24-bit picture through the format's row writer, PROGRESS_INTERVAL rows at a time in the
// file's order, with the "Writing" captions of the descriptor savers.
std::int16_t WriteWithCaptions(const Image& picture, const SaveOptions& options,
                               const std::string& path, const ImageFormat& format) {
  const std::uint32_t width = picture.Width(), height = picture.Height();
  Result<std::unique_ptr<PictureWriter>> created =
      format.Codec->CreateWriter(width, height, options, Target{path});
  if (!created) return created.Code();
  PictureWriter& writer = *created.Value();
  const auto stride = static_cast<std::ptrdiff_t>(picture.Stride());
  for (std::uint32_t k = 0; k < height; k += PROGRESS_INTERVAL) {
    ShowWriteProgress(path.c_str(), k, height);
    const std::uint32_t count = std::min(PROGRESS_INTERVAL, height - k);
    // Rows k .. k + count - 1 of the file (the writer only reads them): from the bottom up they
    // follow each other in the picture's block, from the top down they go backwards.
    const RowBlock rows =
        writer.BottomFirst()
            ? RowBlock{const_cast<std::uint8_t*>(picture.Row(height - 1 - k)), stride}
            : RowBlock{const_cast<std::uint8_t*>(picture.Row(k)), -stride};
    if (Result<void> written = writer.WriteRows(rows, count); !written) return written.Code();
  }
  if (Result<void> finished = writer.Finish(); !finished) return finished.Code();
  ShowWriteDone(path.c_str());
  return IMG_OK;
}

// The anaglyph slot's picture written by the format's codec on values: the 8-bit indices
// computed once from the palette's rule, the slot's block lent to the writer and taken back.
std::int16_t SaveSlotPicture(ImageDescriptor& anaglyph, const PaletteIndexRule& rule,
                             const Conversion& conversion, const std::string& path,
                             const ImageFormat& format) {
  if (format.Codec->Save == nullptr) return IMG_ERR_CREATE;
  Image picture = TakeFromSlot(SLOT_ANAGLYPH);
  if (picture.Empty()) return IMG_ERR_FORMAT;
  std::int16_t result = IMG_OK;
  SaveOptions options{conversion.Quality, nullptr, 0};
  std::optional<IndexedColours> colours;
  try {
    if (anaglyph.BitsPerPixel == 8 || format.Codec->IndexedOnly) {
      colours.emplace();
      std::memcpy(colours->Palette, anaglyph.Palette, sizeof colours->Palette);
      const std::uint32_t width = picture.Width(), height = picture.Height();
      colours->Indices.resize(std::size_t{width} * height);
      for (std::uint32_t y = 0; y < height; ++y) {
        rule.Row(picture.Row(y), colours->Indices.data() + std::size_t{y} * width, width);
      }
      options.Colours = &*colours;
    }
  } catch (const std::bad_alloc&) {
    result = IMG_ERR_NOMEM;
  }
  if (result == IMG_OK && options.Colours == nullptr && format.Codec->CreateWriter != nullptr) {
    result = WriteWithCaptions(picture, options, path, format);
  } else if (result == IMG_OK) {
    // The other savers tell no progress: the captions come around the save.
    ShowWriteProgress(path.c_str(), 0, picture.Height());
    result = format.Codec->Save(picture, options, Target{path}).Code();
    if (result == IMG_OK) ShowWriteDone(path.c_str());
  }
  const std::uint16_t bits = anaglyph.BitsPerPixel;
  ReturnToSlot(SLOT_ANAGLYPH, std::move(picture));
  anaglyph.BitsPerPixel = bits;
  return result;
}

}  // namespace

std::int16_t SaveAnaglyphAs(ImageDescriptor& anaglyph, const std::string& path,
                            const ImageFormat& format, const ConversionReport& report) {
  if (report.ShowWaitCursor != nullptr) report.ShowWaitCursor(report.Context);
  const Conversion conversion = DesktopRecord();
  PaletteIndexRule rule = GridIndexRule(conversion.Grey.LeftMask, conversion.Grey.RightMask);
  const bool byCodec =
      format.Codec != nullptr && &anaglyph == &ImageSlots[SLOT_ANAGLYPH].Descriptor;
  std::int16_t result = PrepareDepth(anaglyph, conversion, rule);
  if (result != IMG_OK) {
    if (report.RestoreCursor != nullptr) report.RestoreCursor(report.Context);
    Fail(report, QUANTIZE_FAILED_TEXT, path, result);
    return result;
  }
  if (!format.WaitWhileWriting && report.RestoreCursor != nullptr) {
    report.RestoreCursor(report.Context);
  }
  CurrentSlot = SLOT_ANAGLYPH;
  anaglyph.Source = GetRow;
  KeepFilterIndex(format, path);
  if (byCodec) {
    result = SaveSlotPicture(anaglyph, rule, conversion, path, format);
  } else if (rule.Nearest != nullptr || format.Save == nullptr) {
    // The descriptor writers map 8-bit pixels by the grid only; a format that is only read (MPO,
    // JPS) writes nothing.
    result = format.Save == nullptr ? IMG_ERR_CREATE : IMG_ERR_FORMAT;
  } else {
    result = format.Save(anaglyph, path.c_str());
  }
  if (report.RestoreCursor != nullptr) report.RestoreCursor(report.Context);
  if (result != IMG_OK) Fail(report, SAVE_FAILED_TEXT, path, result);
  return result;
}

std::int16_t ConvertPair(const PairJob& job, FormatRule formats, const ConversionReport& report) {
  const Result<PairFormats> chosen = FormatsOfPair(job, formats);
  if (!chosen) {
    // The rule's reason names the file.
    Fail(report, chosen.Failure().Cause.c_str(), std::string(), IMG_OK);
    return IMG_ERR_FORMAT;
  }
  const PairFormats& format = chosen.Value();
  std::int16_t result = IMG_OK;
  if (job.Stereo) {
    result = OpenStereo(job.Left, *format.Left, job.LayoutGiven ? &job.Layout : nullptr, report);
  } else {
    result = OpenEye(SLOT_LEFT, job.Left, *format.Left, report);
    if (result == IMG_OK) result = OpenEye(SLOT_RIGHT, job.Right, *format.Right, report);
  }
  if (result != IMG_OK) return result;
  result = GenerateFromEyes(report, job.Stereo ? job.Left : job.Right);
  if (result != IMG_OK) return result;
  if (!job.PairText.empty() && report.PairDone != nullptr) {
    report.PairDone(report.Context, job.PairText.c_str());
  }
  return SaveAnaglyphAs(ImageSlots[SLOT_ANAGLYPH].Descriptor, job.Output, *format.Output, report);
}

std::int16_t SplitStereoSlot(StereoLayout layout) {
  CurrentSlot = SLOT_RIGHT;
  FreeSlot();
  if (ImageSlots[SLOT_LEFT].Pixels == nullptr) return IMG_ERR_FORMAT;
  Image whole = TakeFromSlot(SLOT_LEFT);
  Result<EyePictures> eyes = SplitStereoPicture(whole, layout);
  if (!eyes) {
    ReturnToSlot(SLOT_LEFT, std::move(whole));
    return eyes.Code();
  }
  whole = Image{};
  ImageSlot& left = ImageSlots[SLOT_LEFT];
  ImageSlot& right = ImageSlots[SLOT_RIGHT];
  right.Descriptor = left.Descriptor;
  std::memcpy(right.Path, left.Path, sizeof right.Path);
  right.Loaded = false;
  ReturnToSlot(SLOT_RIGHT, std::move(eyes.Value().Right));
  ReturnToSlot(SLOT_LEFT, std::move(eyes.Value().Left));
  for (ImageSlot* slot : {&left, &right}) {
    ImageDescriptor& d = slot->Descriptor;
    d.DataSize = static_cast<std::uint32_t>((d.Width + 7u) / 8u) * 24u * d.Height;
  }
  return IMG_OK;
}
