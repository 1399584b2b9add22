#include "media_engine/audio_jitter_buffer/buffer_level_smoother.h"

#include <algorithm>
#include <cstdint>

namespace nbr {

void BufferLevelSmoother::Reset() {
  level_factor_ = 253;
  filtered_level_ = 0;
}

void BufferLevelSmoother::Update(int32_t buffer_size_packets,
                                 int32_t time_stretched_samples,
                                 uint64_t packet_len_samples) {
  // The level is Q8 and arriving packets set the buffer size, so the
  // products are taken in 64 bits and the sum kept within 32.
  const int64_t level =
      ((static_cast<int64_t>(level_factor_) * filtered_level_) >> 8) +
      static_cast<int64_t>(256 - level_factor_) * buffer_size_packets;
  filtered_level_ = static_cast<int32_t>(
      std::min<int64_t>(std::max<int64_t>(level, INT32_MIN), INT32_MAX));
  if (time_stretched_samples != 0 && packet_len_samples != 0) {
    const int64_t stretched_q8 = static_cast<int64_t>(time_stretched_samples) *
                                 256 / static_cast<int64_t>(packet_len_samples);
    const int64_t level = static_cast<int64_t>(filtered_level_) - stretched_q8;
    filtered_level_ = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(0, level), 2147483647));
  }
}

void BufferLevelSmoother::SetTargetBufferLevel(int32_t target_packets) {
  if (target_packets <= 1)
    level_factor_ = 251;
  else if (target_packets <= 3)
    level_factor_ = 252;
  else if (target_packets <= 7)
    level_factor_ = 253;
  else
    level_factor_ = 254;
}

int32_t BufferLevelSmoother::FilteredLevel() const {
  if (config_.enable_target_level_unit_ms)
    return (filtered_level_ >> 8) * config_.target_level_unit_ms;
  return filtered_level_;
}

}  // namespace nbr
