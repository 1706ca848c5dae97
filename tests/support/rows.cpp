/*
 * Connects the row and caption callbacks to records owned by the tests. The callbacks receive no
 * context argument, so they find their record through one file-level pointer per kind, and a Begin
 * function or a CaptionRecorder must set it first. Only one record of each kind is active at a
 * time, and it must outlive the calls that use it.
 */
#include "support/rows.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {
SinkRecord* currentSink = nullptr;
SourceRecord* currentSource = nullptr;
CaptionRecorder* currentCaptions = nullptr;

void RecordCaption(const char* caption) {
  if (currentCaptions != nullptr) currentCaptions->Captions.emplace_back(caption);
}
}  // namespace

std::int16_t RecordingSink(std::uint8_t* row, std::uint16_t number) {
  SinkRecord& r = *currentSink;
  r.Order.push_back(number);
  Bytes bytes(row, row + static_cast<std::size_t>(r.Width) * 3);
  // A number past the expected height is kept in Order and Delivered only, so a test can still see
  // the stray row.
  if (number < r.Rows.size()) r.Rows[number] = bytes;
  r.Delivered.push_back(std::move(bytes));
  // Order already counts this row, so StopAt 1 stops at the first one. The test is for equality: a
  // caller that carries on gets 0 again.
  return r.StopAt != 0 && static_cast<int>(r.Order.size()) == r.StopAt ? 1 : 0;
}

void BeginRecording(SinkRecord& record, std::uint32_t width, std::uint32_t height) {
  record.Width = width;
  record.Height = height;
  record.Order.clear();
  record.Delivered.clear();
  record.Rows.assign(height, Bytes{});
  currentSink = &record;
}

void BeginRecording(SinkRecord& record, ImageDescriptor& descriptor) {
  BeginRecording(record, descriptor.Width, descriptor.Height);
  descriptor.Sink = RecordingSink;
}

Picture RecordedPicture(const SinkRecord& record) {
  Picture p;
  p.Width = record.Width;
  p.Height = record.Height;
  p.Rows = record.Rows;
  return p;
}

Picture DeliveredPicture(const SinkRecord& record, std::uint32_t height) {
  Picture picture;
  picture.Width = record.Width;
  picture.Height = height;
  picture.Rows.assign(height, Bytes(static_cast<std::size_t>(record.Width) * 3, 0));
  for (std::size_t i = 0; i < record.Order.size(); ++i) {
    // Order and Delivered grow together, so index i names the same delivery in both; a repeated
    // number overwrites the earlier row.
    if (record.Order[i] < height) picture.Rows[record.Order[i]] = record.Delivered[i];
  }
  return picture;
}

std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number) {
  SourceRecord& s = *currentSource;
  s.Order.push_back(number);
  const std::size_t stride = SlotStride(static_cast<std::uint16_t>(s.Pic->Width));
  // Clearing the whole stride first leaves zeros in the padding, after a short row and for a
  // number beyond the picture.
  std::fill(buffer, buffer + stride, 0);
  if (number < s.Pic->Rows.size()) {
    const Bytes& row = s.Pic->Rows[number];
    std::copy_n(row.begin(), std::min(row.size(), stride), buffer);
  }
  return s.StopAt != 0 && static_cast<int>(s.Order.size()) == s.StopAt ? 1 : 0;
}

void BeginSource(SourceRecord& record, const Picture& picture) {
  // Only the address is kept, so picture must stay alive while rows are read. Order and StopAt are
  // left as they were, so a reused record goes on counting.
  record.Pic = &picture;
  currentSource = &record;
}

void BeginSource(SourceRecord& record, const Picture& picture, ImageDescriptor& descriptor) {
  BeginSource(record, picture);
  descriptor.Source = PictureSource;
}

CaptionRecorder::CaptionRecorder() : Previous(SetCaptionHook(RecordCaption)) {
  currentCaptions = this;
}

CaptionRecorder::~CaptionRecorder() {
  SetCaptionHook(Previous);
  currentCaptions = nullptr;
}

}  // namespace testsupport
