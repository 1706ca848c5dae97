#include <cctype>
#include <cstdio>

#include "app/commands/commands.h"
#include "codecs/codec.h"
#include "codecs/codec_options.h"
#include "image/result.h"

std::string WithCause(const char* text, std::int16_t result, int width) {
  if (result == IMG_OK) return text;  // the text says it all
  std::string cause;
  if (width > ImageWidthLimit() && result != IMG_ERR_OPEN && result != IMG_ERR_CREATE) {
    char line[96];
    std::snprintf(line, sizeof line, "The picture is %d pixels wide; at most %d are read.", width,
                  static_cast<int>(ImageWidthLimit()));
    cause = line;
  } else if (!CodecProblem().empty() && result != IMG_ERR_NOMEM) {
    // The codec's own reason ("CMYK JPEG files are not read ...") says more than its code. A
    // picture over the limits keeps the text the desktop has always given for it.
    cause = CodecProblem();
    if (cause[0] >= 'a' && cause[0] <= 'z') cause[0] = static_cast<char>(cause[0] - 'a' + 'A');
    if (cause.back() != '.') cause += '.';
  } else {
    cause = ResultText(result);
    if (!cause.empty())
      cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
    cause += '.';
  }
  ClearCodecProblem();
  return std::string(text) + "\n" + cause;
}
