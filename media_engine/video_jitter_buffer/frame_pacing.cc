#include "media_engine/video_jitter_buffer/frame_pacing.h"

#include <algorithm>

namespace nbr {

namespace frame_pacing {
constexpr int64_t kStatisticsMinSpanMs = 500;
constexpr int32_t kMinCountedIntervalMs = 16;
constexpr int64_t kNewSetJumpTicks = 90001;
constexpr int64_t kTicksPerSecond = 90000;
}  // namespace frame_pacing

IntervalWindow::IntervalWindow() = default;

void IntervalWindow::Reset() {
  for (Sample& s : samples_)
    s = Sample();
  count_ = 0;
  start_ = 0;
  fps_ = 0;
  typical_interval_ = 0;
  max_interval_ = 0;
}

int64_t IntervalWindow::oldest_time() const {
  return count_ > 0 ? samples_[start_].time_ms : -1;
}

void IntervalWindow::Prune(int64_t now_ms, int64_t window_ms) {
  const int64_t limit = now_ms - window_ms;
  int32_t dropped = 0;
  while (count_ > 0 && samples_[start_].time_ms <= limit) {
    --count_;
    start_ = (start_ + 1) % kCapacity;
    ++dropped;
    // At most half of the samples per prune, so a long pause does not
    // empty the statistics at once.
    if (dropped >= count_)
      break;
  }
}

void IntervalWindow::Push(int64_t time_ms, int32_t interval_ms) {
  const int32_t position = (start_ + count_) % kCapacity;
  if (count_ == kCapacity) {
    start_ = (start_ + 1) % kCapacity;
  } else {
    ++count_;
  }
  samples_[position].time_ms = time_ms;
  samples_[position].interval_ms = interval_ms;
  UpdateStatistics();
}

void IntervalWindow::UpdateStatistics() {
  const int32_t n = count_;
  fps_ = 0;
  typical_interval_ = 0;
  max_interval_ = 0;
  if (n <= 0)
    return;
  const int64_t first = samples_[start_].time_ms;
  const int64_t last = samples_[(start_ + n - 1) % kCapacity].time_ms;
  const int64_t span = last - first;
  if (span <= frame_pacing::kStatisticsMinSpanMs)
    return;
  fps_ = static_cast<int32_t>((n * int64_t{1000} + span / 2) / span);
  if (fps_ > 0)
    typical_interval_ = 1000 / fps_;
  int32_t maximum = 0;
  int32_t k = 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t interval = samples_[(start_ + i) % kCapacity].interval_ms;
    maximum = std::max(maximum, interval);
    if (interval >= frame_pacing::kMinCountedIntervalMs &&
        interval < typical_interval_) {
      ++k;
      sum += interval;
    }
  }
  max_interval_ = maximum;
  if (n - k < 3)
    max_interval_ = (max_interval_ + typical_interval_) / 2;
  if (k >= 3 && typical_interval_ > (sum / k) * 3 / 2 && k > n * 3 / 4)
    typical_interval_ = static_cast<int32_t>(sum / k);
}

int32_t PacingStallLimitMs(int32_t stall_threshold,
                           bool low_delay_jitter_mode,
                           double expected_frame_interval_ms,
                           const IntervalWindow& capture_window) {
  int32_t stall = stall_threshold * 9 / 10;
  if (low_delay_jitter_mode) {
    const int32_t m = std::max(
        190, static_cast<int32_t>(expected_frame_interval_ms * 1.2 + 0.5));
    return std::min(m, stall);
  }
  const int32_t max_interval = capture_window.max_interval();
  const int32_t typical = capture_window.typical_interval();
  if (max_interval >= 1 && max_interval <= 399 && typical >= 1 &&
      typical <= 199 && stall_threshold > 200) {
    stall = 200;
  }
  return stall;
}

int32_t PacingSmoothDelayMs(int32_t stall_limit,
                            int32_t max_smooth_delay,
                            const IntervalWindow& insertion_window,
                            const IntervalWindow& capture_window) {
  auto excess = [stall_limit](const IntervalWindow& w) {
    const int32_t typical =
        w.typical_interval() <= stall_limit ? w.typical_interval() : 0;
    return w.max_interval() - typical;
  };
  const int32_t v = std::max(excess(insertion_window), excess(capture_window)) -
                    stall_limit / 2;
  return std::max(0, std::min(v, max_smooth_delay));
}

int64_t PacingSmoothRenderTime(int64_t render_ms,
                               int64_t now_ms,
                               int64_t last_pacing_render_ms,
                               int32_t stall_limit) {
  if (render_ms >= now_ms && last_pacing_render_ms > 0 &&
      render_ms - last_pacing_render_ms > stall_limit) {
    return last_pacing_render_ms + stall_limit;
  }
  return render_ms;
}

int64_t FlexibleFrameIntervalMs(const FlexibleRenderInput& in, int* state) {
  int unused = 0;
  if (!state)
    state = &unused;
  if (in.target_ms <= 9) {
    *state = 0;
    return 0;
  }
  const float target = static_cast<float>(in.target_ms);
  const float buffered = static_cast<float>(in.buffered_ms);
  const float ratio_now = buffered / target;
  const uint32_t distance = (in.rtp_timestamp - in.pulled_timestamp) / 90;
  if (buffered > in.accelerate_threshold * target) {
    *state = 1;
    const float ratio =
        std::max(0.5f, std::min(in.accelerate_max_ratio, ratio_now));
    const int64_t result =
        static_cast<int64_t>(static_cast<float>(distance) / ratio);
    return std::max(in.min_interval_ms, std::min(result, in.gap_limit_ms));
  }
  if (in.decelerate_threshold * target > buffered) {
    *state = 2;
    if (in.decelerate_min_ratio < 0.1f)
      return 0;
    if (!in.new_frame_since_pull)
      return in.gap_limit_ms;
    const float ratio =
        std::max(0.1f, std::max(in.decelerate_min_ratio, ratio_now));
    return std::min(static_cast<int64_t>(static_cast<float>(distance) / ratio),
                    in.gap_limit_ms);
  }
  *state = 0;
  return std::max(in.min_interval_ms,
                  std::min(static_cast<int64_t>(distance), in.gap_limit_ms));
}

void RecentTimestamps::Reset() {
  recent_.clear();
}

int64_t RecentTimestamps::Unwrap(uint32_t rtp_timestamp) {
  if (unwrapped_ < 0) {
    unwrapped_ = rtp_timestamp;
    last_timestamp_ = rtp_timestamp;
    return unwrapped_;
  }
  const uint32_t forward = rtp_timestamp - last_timestamp_;
  const bool newer =
      forward != 0 &&
      (forward < 0x80000000u ||
       (forward == 0x80000000u && rtp_timestamp > last_timestamp_));
  if (newer || forward == 0) {
    unwrapped_ += forward;
  } else {
    const uint32_t backward = last_timestamp_ - rtp_timestamp;
    if (unwrapped_ - static_cast<int64_t>(backward) < 0) {
      unwrapped_ += forward;
    } else {
      unwrapped_ -= backward;
    }
  }
  last_timestamp_ = rtp_timestamp;
  return unwrapped_;
}

void RecentTimestamps::Add(uint32_t rtp_timestamp, bool remember) {
  const int64_t value = Unwrap(rtp_timestamp);
  if (!remember)
    return;
  if (!recent_.empty() &&
      value - *recent_.rbegin() >= frame_pacing::kNewSetJumpTicks) {
    recent_.clear();
  }
  recent_.insert(value);
  if (recent_.size() > kMaxEntries)
    recent_.erase(recent_.begin());
}

void RecentTimestamps::MediaRate(int32_t* q, int32_t* ts_interval_ms) const {
  int32_t rate = 0;
  int32_t interval = 0;
  if (recent_.size() == kMaxEntries) {
    const int64_t span = *recent_.rbegin() - *recent_.begin();
    const int64_t full = int64_t{10} * frame_pacing::kTicksPerSecond;
    if (span > 0 && span <= full)
      rate = static_cast<int32_t>(full / span);
    // Ten timestamps spanning more than ten seconds give no rate; the
    // interval is 0 then instead of a division by zero.
    if (rate > 0)
      interval = 1000 / rate;
  }
  if (q)
    *q = rate;
  if (ts_interval_ms)
    *ts_interval_ms = interval;
}

}  // namespace nbr
