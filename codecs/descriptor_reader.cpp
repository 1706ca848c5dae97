/*
 * Adapts a pair of format functions, one reading the header and one decoding the whole picture
 * through a row callback, to the PictureReader interface. Start opens the source, fills the
 * descriptor and checks the size before anything is decoded. ReadAll then lets the rows land
 * straight in the caller's block, while ReadRows decodes everything into an image of its own once
 * and hands out pieces of it. Both go through Load, which points the callback at the right block.
 */
#include <cstring>

#include "codecs/picture_internal.h"

namespace picture_internal {
namespace {

// Where the sink of the load running on this thread puts its rows.
struct SinkTarget {
  RowBlock Rows;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  const ImageDescriptor* Descriptor = nullptr;
};
// The sink gets a row and its number but no context, so its destination is kept here, one per
// thread, and loads on different threads don't mix.
thread_local SinkTarget* target = nullptr;

std::int16_t SinkToTarget(std::uint8_t* row, std::uint16_t rowNumber) {
  // A nonzero answer refuses the row; this keeps a decoder from writing past the block's last row.
  if (target == nullptr || rowNumber >= target->Height) return 1;
  std::uint8_t* out = target->Rows.Row(rowNumber);
  const ImageDescriptor& descriptor = *target->Descriptor;
  if (descriptor.BitsPerPixel >= 8) {
    std::memcpy(out, row, std::size_t{target->Width} * 3);
    return 0;
  }
  // Pictures of fewer bits come as their indices: the colours of the palette.
  for (std::uint32_t x = 0; x < target->Width; ++x) {
    // An index of 5 in row[2] writes palette entry 5 to bytes 6, 7 and 8, blue first.
    const PaletteEntry& c = descriptor.Palette[row[x]];
    out[3 * x] = c.Blue;
    out[3 * x + 1] = c.Green;
    out[3 * x + 2] = c.Red;
  }
  return 0;
}

class DescriptorReader final : public PictureReader {
 public:
  DescriptorReader(InfoFromFile info, LoadFromFile load) : infoFrom_(info), loadFrom_(load) {}
  ~DescriptorReader() override { CloseInput(in_); }

  Result<void> Start(const Source& source, const LoadOptions& options, const char* name,
                     PictureKind kind) {
    path_ = source.Path;
    // Kept in the member before any check, so the destructor closes the file on every early return
    // below.
    in_ = OpenSource(source);
    if (in_ == nullptr) return OpenError(source);
    descriptor_.FileSize = InputLength(in_);
    const std::int16_t result = infoFrom_(in_, descriptor_);
    if (result != IMG_OK) {
      return MakeError(result, path_,
                       result == IMG_ERR_READ
                           ? std::string("the file ends inside its header")
                           : std::string("not a ") + name + " file of a kind that is read");
    }
    if (descriptor_.Width == 0 || descriptor_.Height == 0) {
      return MakeError(IMG_ERR_FORMAT, path_, "the picture has no pixels");
    }
    const std::string size =
        SizeProblem(descriptor_.Width, descriptor_.Height, WidthLimitOf(options));
    if (!size.empty()) return MakeError(IMG_ERR_NOMEM, path_, size);
    info_.Width = descriptor_.Width;
    info_.Height = descriptor_.Height;
    info_.BitsPerPixel = descriptor_.BitsPerPixel;
    info_.FormatName = name;
    info_.Kind = kind;
    info_.FileSize = descriptor_.FileSize;
    info_.ImageFlags = descriptor_.ImageFlags;
    info_.BackgroundIndex = descriptor_.BackgroundIndex;
    std::memcpy(info_.Palette, descriptor_.Palette, sizeof info_.Palette);
    return {};
  }

  const PictureInfo& Info() const override { return info_; }

  Result<void> ReadAll(RowBlock rows, const RowsArrived& arrived) override {
    // Decoding directly is possible only while no row has been handed out and no decoded copy
    // exists; otherwise the base class carries on from the current state.
    if (rowsRead_ != 0 || !whole_.Empty()) return PictureReader::ReadAll(rows, arrived);
    Result<void> done = Load(rows);
    if (!done) return done;
    rowsRead_ = info_.Height;
    if (arrived) arrived(0, info_.Height);
    return {};
  }

  Result<void> ReadRows(RowBlock rows, std::uint32_t count) override {
    const std::uint32_t height = info_.Height;
    if (Result<void> left = CheckRowsLeft(count, path_); !left) return left;
    if (whole_.Empty()) {
      Result<Image> made = Image::Make(info_.Width, height);
      if (!made) return MakeError(IMG_ERR_NOMEM, path_, made.Failure().Cause);
      Image image = std::move(made).Value();
      Result<void> done = Load(RowsOf(image));
      if (!done) return done;
      // Stored only after a complete load: a failed one leaves whole_ empty, and the next call
      // decodes again.
      whole_ = std::move(image);
    }
    TakeRows(whole_, rows, count);
    return {};
  }

 private:
  Result<void> Load(RowBlock rows) {
    // The header again from the same open (still in the buffer for small files).
    SeekInput(in_, 0);
    SinkTarget here{rows, info_.Width, info_.Height, &descriptor_};
    // The previous target is put back after the load, since this one lives on the stack and must
    // not be reached once Load returns.
    SinkTarget* const before = target;
    target = &here;
    descriptor_.Sink = SinkToTarget;
    const std::int16_t result = loadFrom_(in_, descriptor_, path_.c_str());
    target = before;
    if (result == IMG_OK) return {};
    std::string cause;
    if (result == IMG_ERR_READ) cause = "the file ends before its last row, or its data is damaged";
    return MakeError(result, path_, cause.empty() ? std::string(ResultText(result)) : cause);
  }

  InfoFromFile infoFrom_;
  LoadFromFile loadFrom_;
  InputFile* in_ = nullptr;
  std::string path_;
  ImageDescriptor descriptor_{};
  PictureInfo info_;
  Image whole_;
};

}  // namespace

Result<std::unique_ptr<PictureReader>> OpenDescriptorPicture(const Source& source,
                                                             const LoadOptions& options,
                                                             InfoFromFile info, LoadFromFile load,
                                                             const char* name, PictureKind kind) {
  return picture_internal::Started(std::make_unique<DescriptorReader>(info, load), source, options,
                                   name, kind);
}

}  // namespace picture_internal
