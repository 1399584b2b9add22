#include "video/nbr_video_codec_utils.h"

#include <math.h>
#include <stdio.h>

#include <string>

#include "base/rtc/logging.h"

namespace nbr {

int CodecLogCallback(const char* tag,
                     int severity,
                     const char* format,
                     va_list args) {
  if (tag == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "tag is null";
    return -1;
  }
  if (format == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "[" << tag << "] format is empty";
    return -1;
  }
  std::string text;
  va_list measure;
  va_copy(measure, args);
  const int needed = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed > 0) {
    text.resize(static_cast<size_t>(needed) + 1);
    va_list copy;
    va_copy(copy, args);
    const int written = vsnprintf(&text[0], text.size(), format, copy);
    va_end(copy);
    text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  }
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  rtc::LoggingSeverity level = rtc::LS_INFO;
  switch (severity) {
    case 0:
      level = rtc::LS_DEBUG;
      break;
    case 1:
      level = rtc::LS_TRACE;
      break;
    case 3:
      level = rtc::LS_WARNING;
      break;
    case 4:
      level = rtc::LS_ERROR;
      break;
    default:
      level = rtc::LS_INFO;
      break;
  }
  RTC_LOG_M_V(rtc::LM_VIDEO, level) << "[" << tag << "]: " << text;
  return 0;
}

void SetDecimalDigit(int position, int digit, uint64_t* value) {
  if (value == nullptr)
    return;
  const uint64_t p = static_cast<uint64_t>(pow(10.0, position));
  if (p == 0)
    return;
  *value = *value + p * (static_cast<uint64_t>(digit) - (*value / p) % 10);
}

const std::vector<EncoderThreadEntry>& H264EncoderThreadTable() {
  static const std::vector<EncoderThreadEntry>* table =
      new std::vector<EncoderThreadEntry>{{1920, 1080, 1}};
  return *table;
}

const std::vector<EncoderThreadEntry>& VexoVC1EncoderThreadTable() {
  static const std::vector<EncoderThreadEntry>* table =
      new std::vector<EncoderThreadEntry>{{1920, 1080, 1}, {2560, 1440, 1}};
  return *table;
}

}  // namespace nbr
