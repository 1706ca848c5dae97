// libFuzzer entry for the demux-and-decode glue of films: the bytes opened from memory as
// orvanel-cli video opens a file (every container FFmpeg probes), the first video stream
// decoded and each frame converted to 24-bit pixels, at most a few frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "video/video_input.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Result<std::unique_ptr<VideoInput>> input = VideoInput::OpenBytes(data, size, "fuzz input");
  if (!input) {
    // A refusal names the input and says why.
    if (input.Failure().Path.empty() || input.Failure().Text().empty()) std::abort();
    return 0;
  }
  const Result<int> frames = DecodeVideoFrames(*input.Value(), 8);
  if (frames && (frames.Value() < 0 || frames.Value() > 8)) std::abort();
  return 0;
}
