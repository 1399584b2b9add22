#include "video/frame_rate_limiter.h"

namespace vexo {

bool FrameRateLimiter::ShouldDrop(int64_t timestamp_ns, int32_t rate) {
  if (rate < 1)
    return true;
  const int64_t interval = 1000000000LL / rate;
  if (next_ns_ == -1) {
    next_ns_ = timestamp_ns + interval / 2;
    return false;
  }
  int64_t ahead = next_ns_ - timestamp_ns;
  int64_t distance = ahead < 0 ? -ahead : ahead;
  if (distance >= 2 * interval) {
    next_ns_ = timestamp_ns + interval / 2;
    return false;
  }
  if (ahead > 0)
    return true;
  next_ns_ += interval;
  return false;
}

}  // namespace vexo
