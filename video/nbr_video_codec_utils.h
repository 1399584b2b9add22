// Small shared pieces of the video codec code: the bridge from a codec
// library's printf-style log calls to log lines, the decimal-digit setter of
// status words and the built-in encoder thread tables.
#ifndef VIDEO_NBR_VIDEO_CODEC_UTILS_H_
#define VIDEO_NBR_VIDEO_CODEC_UTILS_H_

#include <stdarg.h>
#include <stdint.h>

#include <vector>

namespace nbr {

// One entry of an encoder thread table.
struct EncoderThreadEntry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t threads = 0;
};

// Logs "[tag]: message" (trailing line feeds removed) at the severity (0 D,
// 1 T, 2 I, 3 W, 4 E): 0, or -1 for a null tag or format.
int CodecLogCallback(const char* tag,
                     int severity,
                     const char* format,
                     va_list args);

// Sets decimal digit `position` (0: units) of the value to `digit`.
void SetDecimalDigit(int position, int digit, uint64_t* value);

// The built-in tables, made once and kept for the life of the process.
const std::vector<EncoderThreadEntry>& H264EncoderThreadTable();
const std::vector<EncoderThreadEntry>& VexoVC1EncoderThreadTable();

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_CODEC_UTILS_H_
