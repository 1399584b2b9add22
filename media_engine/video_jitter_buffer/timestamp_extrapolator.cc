#include "media_engine/video_jitter_buffer/timestamp_extrapolator.h"

#include <algorithm>
#include <cmath>

namespace nbr {

namespace timestamp_extrapolator {
// Weight of the previous offset when an observation arrives later than
// expected.
constexpr double kRiseWeight = 0.95;
}  // namespace timestamp_extrapolator

TimestampExtrapolator::TimestampExtrapolator(int64_t start_ms)
    : start_ms_(start_ms) {}

void TimestampExtrapolator::Reset(int64_t now_ms) {
  start_ms_ = now_ms;
  has_sample_ = false;
  last_timestamp_ = 0;
  last_unwrapped_ = 0;
  offset_ms_ = 0;
}

int64_t TimestampExtrapolator::Unwrap(uint32_t rtp_timestamp) const {
  // Signed 32-bit distance from the newest timestamp.
  const int32_t diff = static_cast<int32_t>(rtp_timestamp - last_timestamp_);
  return last_unwrapped_ + diff;
}

void TimestampExtrapolator::Update(int64_t receive_ms, uint32_t rtp_timestamp) {
  if (!has_sample_) {
    has_sample_ = true;
    last_timestamp_ = rtp_timestamp;
    last_unwrapped_ = rtp_timestamp;
    offset_ms_ = static_cast<double>(receive_ms) -
                 static_cast<double>(last_unwrapped_) / 90.0;
    return;
  }
  const int64_t unwrapped = Unwrap(rtp_timestamp);
  if (unwrapped > last_unwrapped_) {
    last_unwrapped_ = unwrapped;
    last_timestamp_ = rtp_timestamp;
  }
  const double observed =
      static_cast<double>(receive_ms) - static_cast<double>(unwrapped) / 90.0;
  if (observed <= offset_ms_) {
    offset_ms_ = observed;
  } else {
    double next = timestamp_extrapolator::kRiseWeight * offset_ms_ +
                  (1 - timestamp_extrapolator::kRiseWeight) * observed;
    if (limit_enabled_ && limit_ms_ >= 0)
      next = std::min(next, offset_ms_ + limit_ms_);
    offset_ms_ = next;
  }
}

int64_t TimestampExtrapolator::ExtrapolateLocalTime(
    uint32_t rtp_timestamp) const {
  if (!has_sample_)
    return -1;
  const double local =
      static_cast<double>(Unwrap(rtp_timestamp)) / 90.0 + offset_ms_;
  return static_cast<int64_t>(std::floor(local + 0.5));
}

}  // namespace nbr
