/*
 * Maps a result code to a fixed lower-case phrase without a full stop, static text that the caller
 * must not free; a value with no case, such as 7, gives "unknown error".
 */
#include "image/result.h"

const char* ResultText(std::int16_t result) {
  switch (result) {
    case IMG_OK:
      return "done";
    case IMG_ERR_OPEN:
      return "cannot open the file";
    case IMG_ERR_FORMAT:
      return "not a file of this format, or a kind of it that is not read";
    case IMG_ERR_READ:
      return "the file ends early or its pixel data is damaged";
    case IMG_ERR_NOMEM:
      return "image wider than 1024 pixels, or not enough memory";
    case IMG_ERR_CREATE:
      return "cannot create the file";
    case IMG_ERR_WRITE:
      return "writing the file failed";
    case IMG_ABORTED:
      return "stopped";
    default:
      return "unknown error";
  }
}
