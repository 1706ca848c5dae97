// libFuzzer entry for the GIF reader and writer. The work blocks are obtained once, as the
// program does at start-up.
#include "codecs/gif_reader.h"
#include "codecs/gif_work_blocks.h"
#include "codecs/gif_writer.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  AllocGifWorkBlocks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FuzzCodec codec{&GIF_CODEC, ".gif", ReadGifInfo, LoadGif, false, false, false};
  return RunFuzzInput(codec, data, size);
}
