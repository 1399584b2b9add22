// Feeds arbitrary octets to the public-stream SEI parse; every message it
// hands out must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/frames/rtc_frame_data_observer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20)
    return 0;
  vexo::FrameDataObserver::ParsePublicStreamSei(
      data, static_cast<int>(size), [&](const uint8_t* message, int length) {
        if (length < 0 || message < data || message + length > data + size)
          std::abort();
        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i)
          sum = sum + message[i];
      });
  return 0;
}
