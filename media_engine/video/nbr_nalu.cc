#include "media_engine/video/nbr_nalu.h"

#include <string.h>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_memory.h"

namespace nbr {

std::vector<NaluIndex> FindNaluIndices(const uint8_t* data, size_t size) {
  std::vector<NaluIndex> result;
  if (data == nullptr || size <= 3)
    return result;
  // Every start code ends in an 01 octet: memchr finds those a word at a
  // time, and each is a start code when the two octets before it are zero.
  // Its 01 lies at 2 .. size - 2 (a start code whose 01 is the last octet
  // is not found).
  const uint8_t* const last = data + size - 1;
  const uint8_t* p = data + 2;
  while (p < last) {
    const uint8_t* one = static_cast<const uint8_t*>(
        memchr(p, 1, static_cast<size_t>(last - p)));
    if (one == nullptr)
      break;
    if (one[-1] == 0 && one[-2] == 0) {
      const size_t i = static_cast<size_t>(one - data) - 2;
      const size_t start = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
      if (!result.empty())
        result.back().payload_size = start - result.back().payload_start_offset;
      result.push_back({start, i + 3, 0});
    }
    p = one + 1;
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
