/*
 * Reads and writes WebP pictures as 24-bit rows with the WebP library. The reader keeps the whole
 * file in memory and checks its features before any pixels are decoded. ReadAll decodes a still
 * picture straight into the caller's rows, while ReadRows decodes everything into a kept image on
 * first use and hands out rows from there. Of an animation only the first frame is read. Saving
 * gathers the picture top first, encodes it in one call and then writes the result.
 */
#include "codecs/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "codecs/file_io.h"
#include "codecs/picture_internal.h"
#include "codecs/picture_rows.h"
#include "codecs/row_writers.h"

namespace {

// WebP's own bound on either side.
constexpr std::uint32_t WEBP_MAX_SIDE = 16383;

std::int16_t Refuse(std::int16_t result, const std::string& text, std::string& problem) {
  problem = text;
  return result;
}

// The features of the file in bytes, with its size checked. IMG_OK or a refusal.
std::int16_t ReadFeatures(const std::vector<std::uint8_t>& bytes, WebPBitstreamFeatures& f,
                          std::uint32_t widthLimit, std::string& problem) {
  if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK) {
    // The library does not say why; a canvas over the limits is worth naming.
    if (bytes.size() >= 30 && std::memcmp(bytes.data() + 12, "VP8X", 4) == 0) {
      // VP8X stores each side less one in three little-endian bytes: FF 03 00 is 1023, so the
      // width is 1024. The last byte used is number 29, hence the test for 30 bytes.
      const std::uint32_t w = 1u + (bytes[24] | bytes[25] << 8 | bytes[26] << 16);
      const std::uint32_t h = 1u + (bytes[27] | bytes[28] << 8 | bytes[29] << 16);
      problem = PictureSizeProblemFor(w, h, widthLimit);
      if (!problem.empty()) return IMG_ERR_NOMEM;
    }
    return Refuse(IMG_ERR_FORMAT, "not a WebP file, or its header is damaged", problem);
  }
  // Tested while the sides are still signed; a negative one would turn into a huge number in the
  // casts below.
  if (f.width <= 0 || f.height <= 0) return Refuse(IMG_ERR_FORMAT, "WebP: empty picture", problem);
  problem = PictureSizeProblemFor(static_cast<std::uint32_t>(f.width),
                                  static_cast<std::uint32_t>(f.height), widthLimit);
  return problem.empty() ? IMG_OK : IMG_ERR_NOMEM;
}

// The first frame of an animation on its canvas: a key frame, drawn as decoded (no blending)
// onto a transparent black canvas, alpha then dropped, as the animation decoder would.
std::int16_t DecodeFirstFrame(const std::vector<std::uint8_t>& bytes, PictureBuffer& picture,
                              std::string& problem) {
  // Only points at bytes, which must stay unchanged until the demuxer is deleted.
  const WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return Refuse(IMG_ERR_READ, "WebP: the animation is damaged", problem);
  std::int16_t result = IMG_OK;
  // Filled by WebPDemuxGetFrame and released only in the branch where that succeeds. Frames are
  // counted from 1; 0 would ask for the last one.
  WebPIterator frame;
  if (WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH) != picture.Width ||
      WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT) != picture.Height) {
    result =
        Refuse(IMG_ERR_READ, "WebP: the animation's canvas does not match its header", problem);
  } else if (!WebPDemuxGetFrame(demux, 1, &frame)) {
    result = Refuse(IMG_ERR_READ, "WebP: the animation has no frame", problem);
  } else {
    const auto x0 = static_cast<std::uint32_t>(frame.x_offset);
    const auto y0 = static_cast<std::uint32_t>(frame.y_offset);
    const auto w = static_cast<std::uint32_t>(frame.width);
    const auto h = static_cast<std::uint32_t>(frame.height);
    std::vector<std::uint8_t> pixels;
    // Keeps the copy below inside the picture: on a canvas 100 wide, a frame of 20 at offset 90
    // would reach 110 and is refused.
    if (x0 + w > picture.Width || y0 + h > picture.Height) {
      result = Refuse(IMG_ERR_READ, "WebP: the first frame lies outside the canvas", problem);
    } else {
      try {
        // Four bytes a pixel, as the decoder delivers alpha too. Failure is caught here so that
        // the iterator and demuxer are still released at the end.
        pixels.resize(std::size_t{w} * h * 4);
      } catch (const std::bad_alloc&) {
        result = IMG_ERR_NOMEM;
      }
    }
    // The result is tested first, so that no decoding is tried with an unfit frame or an empty
    // buffer.
    if (result == IMG_OK &&
        WebPDecodeBGRAInto(frame.fragment.bytes, frame.fragment.size, pixels.data(), pixels.size(),
                           static_cast<int>(w * 4)) == nullptr) {
      result = Refuse(IMG_ERR_READ, "WebP: the first frame cannot be decoded", problem);
    }
    if (result == IMG_OK) {
      // The frame may cover only part of the canvas; without this the rest would show whatever the
      // buffer held.
      for (std::uint32_t y = 0; y < picture.Height; ++y) {
        std::memset(picture.Row(y), 0, picture.Pitch);
      }
      for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels.data() + std::size_t{y} * w * 4;
        // Steps are 3 bytes out and 4 bytes in, which drops alpha without blending: a
        // half-transparent pixel keeps its full colour.
        std::uint8_t* out = picture.Row(y0 + y) + 3 * std::size_t{x0};
        for (std::uint32_t x = 0; x < w; ++x) {
          out[3 * x] = in[4 * x];
          out[3 * x + 1] = in[4 * x + 1];
          out[3 * x + 2] = in[4 * x + 2];
        }
      }
    }
    WebPDemuxReleaseIterator(&frame);
  }
  WebPDemuxDelete(demux);
  return result;
}

}  // namespace

// Abandons out on failure but leaves it open on success, so the caller must then call FinishOutput
// and must not touch it otherwise.
std::int16_t WriteWebpRows(OutputFile* out, const PictureBuffer& picture, int quality,
                           std::string& problem) {
  const int width = static_cast<int>(picture.Width), height = static_cast<int>(picture.Height);
  std::uint8_t* encoded = nullptr;
  const int stride = static_cast<int>(picture.Pitch);
  // Quality 1 to 100 means lossy encoding; anything outside, such as 0 or 101, means lossless. A
  // size of 0 is the library's sign of failure.
  const std::size_t size =
      quality >= 1 && quality <= 100
          ? WebPEncodeBGR(picture.Data.get(), width, height, stride, static_cast<float>(quality),
                          &encoded)
          : WebPEncodeLosslessBGR(picture.Data.get(), width, height, stride, &encoded);
  if (size == 0) {
    WebPFree(encoded);
    AbandonOutput(out);
    return Refuse(IMG_ERR_WRITE, "WebP: the encoder failed", problem);
  }
  const bool written = WriteOutput(out, encoded, size);
  // The library allocated this buffer, so it is released with WebPFree, before the test, so that
  // both outcomes free it.
  WebPFree(encoded);
  if (!written) {
    AbandonOutput(out);
    return IMG_ERR_WRITE;
  }
  return IMG_OK;
}

namespace {

class WebpReader final : public PictureReader {
 public:
  Result<void> Start(const Source& source, const LoadOptions& options) {
    path_ = source.Path;
    // Any non-zero result is an error, and is passed on as the cause.
    if (const std::int16_t read = picture_internal::ReadSourceBytes(source, bytes_)) {
      return picture_internal::SourceError(source, read);
    }
    std::string problem;
    const std::int16_t result =
        ReadFeatures(bytes_, features_, picture_internal::WidthLimitOf(options), problem);
    if (result != IMG_OK) return MakeError(result, path_, problem);
    const auto width = static_cast<std::uint32_t>(features_.width);
    const auto height = static_cast<std::uint32_t>(features_.height);
    const std::string size =
        picture_internal::SizeProblem(width, height, picture_internal::WidthLimitOf(options));
    if (!size.empty()) return MakeError(IMG_ERR_NOMEM, path_, size);
    info_.Width = width;
    info_.Height = height;
    // Rows come out as 24 bits even when the file has alpha, which is only mentioned in Detail.
    info_.BitsPerPixel = 24;
    info_.FormatName = "WEBP";
    info_.Detail = std::string("WebP, ") +
                   (features_.format == 2   ? "lossless"
                    : features_.format == 1 ? "lossy"
                                            : "mixed") +
                   (features_.has_alpha ? ", alpha" : "") +
                   (features_.has_animation ? ", animated" : "");
    info_.Kind = PictureKind::Webp;
    info_.FileSize = bytes_.size();
    return {};
  }

  const PictureInfo& Info() const override { return info_; }

  // The direct path needs no second copy of the picture. It serves only a still picture of which
  // nothing has been read or kept yet; other cases go to the base class.
  Result<void> ReadAll(RowBlock rows, const RowsArrived& arrived) override {
    if (rowsRead_ != 0 || !whole_.Empty() || features_.has_animation) {
      return PictureReader::ReadAll(rows, arrived);
    }
    // Straight into the rows; a bottom-up block is filled by the decoder's flip.
    const std::uint32_t width = info_.Width, height = info_.Height;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return MakeError(IMG_ERR_NOMEM, path_);
    std::uint8_t* first = rows.First;
    std::ptrdiff_t pitch = rows.Pitch;
    if (pitch < 0) {
      // With a negative pitch the last row has the lowest address. For 3 rows at pitch -12,
      // decoding starts at row 2 with pitch 12, and flip makes the decoder store the picture
      // upside down, so row 0 still receives the top.
      first = rows.Row(height - 1);
      pitch = -pitch;
      config.options.flip = 1;
    }
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = first;
    config.output.u.RGBA.stride = static_cast<int>(pitch);
    // The last row counts only its pixels, since a block need not have padding after it: width 5,
    // pitch 16 and height 3 give 16 * 2 + 15 = 47.
    config.output.u.RGBA.size = static_cast<std::size_t>(pitch) * (height - 1) + width * 3;
    const VP8StatusCode status = WebPDecode(bytes_.data(), bytes_.size(), &config);
    // Frees what the library itself allocated; the rows are marked as external memory and stay the
    // caller's.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
      return MakeError(IMG_ERR_READ, path_, "WebP: the picture data is damaged or ends early");
    }
    rowsRead_ = height;
    if (arrived) arrived(0, height);
    return {};
  }

  Result<void> ReadRows(RowBlock rows, std::uint32_t count) override {
    // Comes before decoding, so that asking for too many rows does not cost a full decode.
    if (Result<void> left = CheckRowsLeft(count, path_); !left) return left;
    if (whole_.Empty()) {
      Result<void> decoded = DecodeWhole();
      if (!decoded) return decoded;
    }
    TakeRows(whole_, rows, count);
    return {};
  }

 private:
  // Fills whole_ only once everything has succeeded. After a failure it stays empty, and the next
  // ReadRows tries again.
  Result<void> DecodeWhole() {
    Result<Image> made = Image::Make(info_.Width, info_.Height);
    if (!made) return MakeError(IMG_ERR_NOMEM, path_, made.Failure().Cause);
    Image image = std::move(made).Value();
    if (features_.has_animation) {
      PictureBuffer picture;
      if (!picture.Obtain(info_.Width, info_.Height)) return MakeError(IMG_ERR_NOMEM, path_);
      std::string problem;
      const std::int16_t result = DecodeFirstFrame(bytes_, picture, problem);
      if (result != IMG_OK) return MakeError(result, path_, problem);
      for (std::uint32_t y = 0; y < info_.Height; ++y) {
        std::memcpy(image.Row(y), picture.Row(y), picture.Pitch);
      }
    } else {
      // ReadAll counts all rows as read, but here they only went into the kept image. The count is
      // put back so that ReadRows can still hand them out.
      const std::uint32_t saved = rowsRead_;
      Result<void> done = ReadAll(RowsOf(image), {});
      rowsRead_ = saved;
      if (!done) return done;
    }
    whole_ = std::move(image);
    return {};
  }

  std::string path_;
  std::vector<std::uint8_t> bytes_;
  WebPBitstreamFeatures features_{};
  PictureInfo info_;
  Image whole_;
};

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenWebpPicture(const Source& source,
                                                       const LoadOptions& options) {
  return picture_internal::Started(std::make_unique<WebpReader>(), source, options);
}

Result<void> SaveWebpPicture(const Image& image, const SaveOptions& options, const Target& target) {
  const std::uint32_t width = image.Width(), height = image.Height();
  if (width > WEBP_MAX_SIDE || height > WEBP_MAX_SIDE) {
    return MakeError(IMG_ERR_WRITE, target.Path,
                     "a WebP file holds 1 to " + std::to_string(WEBP_MAX_SIDE) +
                         " pixels a side, not " + std::to_string(width) + " x " +
                         std::to_string(height));
  }
  // The encoder takes rows top first: the picture (or its 8-bit colours) gathered so.
  PictureBuffer picture;
  if (!picture.Obtain(width, height)) return MakeError(IMG_ERR_NOMEM, target.Path);
  picture_internal::ImageFeed feed(image, options.Colours);
  for (std::uint32_t y = 0; y < height; ++y) feed.Row(picture.Row(y), y);
  // Created only once the picture is gathered, so running out of memory before this point leaves
  // no output behind.
  OutputFile* out = CreateOutput(target.Path.c_str());
  if (out == nullptr) return picture_internal::SaveError(IMG_ERR_CREATE, target.Path);
  std::string problem;
  const std::int16_t result = WriteWebpRows(out, picture, options.Quality, problem);
  if (result != IMG_OK) return picture_internal::SaveError(result, target.Path, problem);
  // Reached only on success; after a failure WriteWebpRows has already abandoned out.
  if (!FinishOutput(out)) return picture_internal::SaveError(IMG_ERR_WRITE, target.Path);
  return {};
}
