// Row callbacks of the tests: a sink that records what a loader delivers, a source that hands a
// writer the rows of a picture, and a recorder of the progress captions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/caption.h"
#include "image/image_store.h"
#include "support/pictures.h"

namespace testsupport {

// Every delivered row: its number (Order) and its first Width * 3 bytes, both in delivery order
// (Delivered) and by row number (Rows: Height entries, the last delivery of each wins).
struct SinkRecord {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint16_t> Order;
  std::vector<Bytes> Delivered;
  std::vector<Bytes> Rows;
  int StopAt = 0;  // answer nonzero for the n-th row received (1 = the first); 0: never
};
std::int16_t RecordingSink(std::uint8_t* row, std::uint16_t number);
// Makes record the one RecordingSink fills, emptied, for a picture of width x height.
void BeginRecording(SinkRecord& record, std::uint32_t width, std::uint32_t height);
// The same for the descriptor's size (after read-info), and sets its Sink.
void BeginRecording(SinkRecord& record, ImageDescriptor& descriptor);
// The rows by number, as recorded (rows never delivered are empty).
Picture RecordedPicture(const SinkRecord& record);
// height rows by number, rows never delivered all zero.
Picture DeliveredPicture(const SinkRecord& record, std::uint32_t height);

// Hands out the picture's rows (a Stride of bytes, padding zero) and records the order.
struct SourceRecord {
  const Picture* Pic = nullptr;
  std::vector<std::uint16_t> Order;
  int StopAt = 0;
};
std::int16_t PictureSource(std::uint8_t* buffer, std::uint16_t number);
// Makes record the one PictureSource reads from, over picture.
void BeginSource(SourceRecord& record, const Picture& picture);
// The same, and sets the descriptor's Source.
void BeginSource(SourceRecord& record, const Picture& picture, ImageDescriptor& descriptor);

// Captions shown while the recorder is installed.
struct CaptionRecorder {
  CaptionRecorder();
  ~CaptionRecorder();
  CaptionRecorder(const CaptionRecorder&) = delete;
  CaptionRecorder& operator=(const CaptionRecorder&) = delete;
  std::vector<std::string> Captions;
  CaptionHook Previous;
};

}  // namespace testsupport
