#include "media_engine/video/nbr_nalu.h"

#include "base/rtc/logging.h"
#include "media_engine/nbr_memory.h"

namespace nbr {

std::vector<NaluIndex> FindNaluIndices(const uint8_t* data, size_t size) {
  std::vector<NaluIndex> result;
  if (data == nullptr || size <= 3)
    return result;
  size_t i = 0;
  while (i < size - 3) {
    if (data[i + 2] > 1) {
      i += 3;
    } else if (data[i + 2] == 1 && data[i + 1] == 0 && data[i] == 0) {
      const size_t start = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
      if (!result.empty())
        result.back().payload_size = start - result.back().payload_start_offset;
      result.push_back({start, i + 3, 0});
      i += 3;
    } else {
      ++i;
    }
  }
  if (!result.empty())
    result.back().payload_size = size - result.back().payload_start_offset;
  return result;
}

std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    if (size - i >= 3 && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 3) {
      out.push_back(0);
      out.push_back(0);
      i += 3;
    } else {
      out.push_back(data[i]);
      ++i;
    }
  }
  return out;
}

void WriteRbsp(const uint8_t* data, size_t size, NBRCpuMemory* output) {
  if (size == 0 || data == nullptr || output == nullptr)
    return;
  static const uint8_t kEscape = 0x03;
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (zeros >= 2 && b <= 3) {
      if (!output->append(&kEscape, 1)) {
        RTC_LOG_M(LM_VIDEO, LS_ERROR)
            << "nbr_h264 writeRbsp error, src len: " << size
            << "dest len: " << output->size();
        return;
      }
      zeros = 0;
    }
    if (!output->append(&b, 1)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "nbr_h264 writeRbsp error, src len: " << size
          << "dest len: " << output->size();
    }
    zeros = b == 0 ? zeros + 1 : 0;
  }
}

}  // namespace nbr
