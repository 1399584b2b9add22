#include "media_engine/video_jitter_buffer/nbr_net_frame_delay_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_net_frame_delay_estimator {

constexpr int64_t kMaxInterFrameDelayMs = 10000;
constexpr int64_t kTooOldArrivalMs = 60000;
constexpr uint32_t kTooOldTicks = 5400001;  // 60 s of 90 kHz media time.
constexpr size_t kMinSlopeSamples = 5;
constexpr int64_t kRecentDecodeMs = 5000;

bool IsNewerTimestamp(uint32_t a, uint32_t b) {
  if (a == b)
    return false;
  const uint32_t forward = a - b;
  if (forward == 0x80000000u)
    return a > b;
  return forward < 0x80000000u;
}

template <typename T>
T Clamp01(T value) {
  return std::max(static_cast<T>(0), std::min(static_cast<T>(1), value));
}

}  // namespace nbr_net_frame_delay_estimator

bool NBRNetFrameDelayEstimator::OlderFirst::operator()(uint32_t a,
                                                       uint32_t b) const {
  return nbr_net_frame_delay_estimator::IsNewerTimestamp(b, a);
}

NBRNetFrameDelayEstimator::NBRNetFrameDelayEstimator(int64_t now_ms)
    : frame_delay_(now_ms), packet_delay_(now_ms) {
  ResetState(now_ms);
}

NBRNetFrameDelayEstimator::~NBRNetFrameDelayEstimator() = default;

void NBRNetFrameDelayEstimator::ResetState(int64_t now_ms) {
  frames_.clear();
  frame_history_.clear();
  packet_history_.clear();
  decode_history_.clear();
  frame_delay_.Reset(now_ms);
  packet_delay_.Reset(now_ms);
  last_prune_ms_ = 0;
  last_packet_arrival_ms_ = 0;
  last_packet_timestamp_ = 0;
  last_decode_ms_ = 0;
  last_decoded_timestamp_ = 0;
  frame_rate_ = 15.0f;
  frame_interval_ms_ = 66;
  gap_limit_ms_ = 180;
  target_delay_ms_ = 0;
  slope_ = 0;
  cumulative_delay_ = 0;
  complete_count_ = 0;
  newer_count_ = 0;
  incomplete_count_ = 0;
  newer_incomplete_count_ = 0;
  largest_incomplete_age_ = 0;
  average_duration_ = 0;
  largest_duration_ = 0;
  largest_duration_time_ = 0;
  frame_average_ = 0;
  largest_run_ = 0;
  largest_run_time_ = 0;
  stall_bonus_ = 0;
  stall_count_ = 0;
  last_stall_ms_ = 0;
  h_ = 0;
  assembly_estimate_ = 0;
  inter_frame_estimate_ = 0;
  decode_estimate_ = 0;
}

void NBRNetFrameDelayEstimator::Reset(int64_t now_ms) {
  ResetState(now_ms);
  // The configured bounds return with the next Configure.
  config_.target_delay_min_ms = 0;
  config_.target_delay_max_ms = 1000;
}

void NBRNetFrameDelayEstimator::Configure(
    const FrameDelayEstimatorConfig& config) {
  config_ = config;
  SetDelayFusionInfo(config.delay_fusion_info);
  SetUseMaxValueRatio(config.use_max_value_ratio);
  SetTargetDelaySmoothRatio(config.target_delay_smooth_ratio);
}

void NBRNetFrameDelayEstimator::SetDelayFusionInfo(int32_t value) {
  config_.delay_fusion_info = value;
  const int32_t w[4] = {value % 100, (value / 100) % 100, (value / 10000) % 100,
                        (value / 1000000) % 100};
  if (value != 0 && w[0] + w[1] + w[2] + w[3] == 100) {
    fusion_enabled_ = true;
    for (int i = 0; i < 4; ++i)
      weights_[i] = static_cast<float>(w[i]) / 100.0f;
  } else {
    // The weights keep their last values.
    fusion_enabled_ = false;
  }
}

void NBRNetFrameDelayEstimator::SetUseMaxValueRatio(float value) {
  config_.use_max_value_ratio = nbr_net_frame_delay_estimator::Clamp01(value);
}

void NBRNetFrameDelayEstimator::SetTargetDelaySmoothRatio(float value) {
  config_.target_delay_smooth_ratio =
      nbr_net_frame_delay_estimator::Clamp01(value);
}

bool NBRNetFrameDelayEstimator::OnPacketReceived(uint32_t rtp_timestamp,
                                                 int64_t arrival_ms) {
  namespace k = nbr_net_frame_delay_estimator;
  last_packet_arrival_ms_ = arrival_ms;
  if (!frames_.empty()) {
    if (rtp_timestamp == last_packet_timestamp_)
      return false;
    last_packet_timestamp_ = rtp_timestamp;
    const auto oldest = frames_.begin();
    const uint32_t forward = rtp_timestamp - oldest->first;
    const uint32_t distance = std::min(forward, 0u - forward);
    if (arrival_ms - oldest->second.first_packet_ms > k::kTooOldArrivalMs ||
        distance >= k::kTooOldTicks) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "receiving too old video packets, reset delay manager";
      Reset(arrival_ms);
    } else if (frames_.count(rtp_timestamp) != 0) {
      return false;
    }
  } else {
    last_packet_timestamp_ = rtp_timestamp;
  }

  FrameEntry entry;
  entry.first_packet_ms = arrival_ms;
  frames_.emplace(rtp_timestamp, entry);
  while (frames_.size() > kMaxFrames)
    frames_.erase(frames_.begin());

  int64_t delay = 0;
  if (!packet_delay_.CalculateDelay(rtp_timestamp, &delay, arrival_ms))
    delay = 0;
  if (std::llabs(delay) < k::kMaxInterFrameDelayMs) {
    packet_history_.push_back(
        {static_cast<int32_t>(rtp_timestamp), delay, arrival_ms});
  }
  while (packet_history_.size() > kMaxPacketHistory)
    packet_history_.pop_front();
  return true;
}

bool NBRNetFrameDelayEstimator::OnFrameAssembled(uint32_t rtp_timestamp,
                                                 int64_t now_ms) {
  int64_t delay = 0;
  if (!frame_delay_.CalculateDelay(rtp_timestamp, &delay, now_ms))
    delay = 0;
  if (std::llabs(delay) <
      nbr_net_frame_delay_estimator::kMaxInterFrameDelayMs) {
    frame_history_.push_back(
        {static_cast<int32_t>(rtp_timestamp), delay, now_ms});
  }
  while (frame_history_.size() > kMaxFrames)
    frame_history_.pop_front();
  auto it = frames_.find(rtp_timestamp);
  if (it == frames_.end())
    return false;
  it->second.duration_ms = now_ms - it->second.first_packet_ms;
  it->second.complete_ms = now_ms;
  return true;
}

bool NBRNetFrameDelayEstimator::OnFrameDecoded(uint32_t rtp_timestamp,
                                               int64_t now_ms) {
  if (last_decode_ms_ != 0) {
    decode_history_.push_back({static_cast<int32_t>(rtp_timestamp),
                               now_ms - last_decode_ms_, now_ms});
    const int64_t gap = now_ms - last_decode_ms_ - frame_interval_ms_;
    if (gap > std::max<int64_t>(config_.stall_threshold, 200) &&
        newer_incomplete_count_ > 0) {
      if (now_ms - last_stall_ms_ >= 1001) {
        ++stall_count_;
        stall_bonus_ = std::min(static_cast<float>(stall_count_) / 20.0f, 0.3f);
      }
      last_stall_ms_ = now_ms;
    } else if (now_ms - last_stall_ms_ >= 100001) {
      stall_bonus_ = 0;
      stall_count_ = 0;
    }
  }
  while (decode_history_.size() > kMaxFrames)
    decode_history_.pop_front();
  last_decode_ms_ = now_ms;
  last_decoded_timestamp_ = rtp_timestamp;
  return true;
}

float NBRNetFrameDelayEstimator::Decay(double value,
                                       int64_t time_ms,
                                       int64_t now_ms) const {
  const int64_t seconds = (now_ms - time_ms) / 1000;
  return static_cast<float>(value) *
         std::pow(config_.max_value_decay_ratio, static_cast<float>(seconds));
}

int64_t NBRNetFrameDelayEstimator::UpdateEstimate(int64_t now_ms) {
  namespace k = nbr_net_frame_delay_estimator;
  if (now_ms - last_prune_ms_ < kUpdateIntervalMs ||
      last_packet_arrival_ms_ == 0) {
    return target_delay_ms_;
  }
  last_prune_ms_ = now_ms;
  const int64_t window = config_.window_max_ms;
  while (!frames_.empty() &&
         now_ms - frames_.begin()->second.first_packet_ms > window) {
    frames_.erase(frames_.begin());
  }
  for (std::deque<Sample>* history :
       {&frame_history_, &packet_history_, &decode_history_}) {
    while (!history->empty() && now_ms - history->front().time_ms > window)
      history->pop_front();
  }

  // Frame interval from the span of the tracked timestamps.
  if (frames_.size() > 1) {
    const uint32_t span =
        (frames_.rbegin()->first - frames_.begin()->first) / 90;
    const uint32_t gaps = static_cast<uint32_t>(frames_.size() - 1);
    uint32_t interval = span < gaps ? 0 : span / gaps;
    interval = std::max<uint32_t>(interval, 5);
    frame_interval_ms_ = static_cast<int32_t>(interval);
    frame_rate_ = 1000.0f / static_cast<float>(interval);
  }
  const int64_t stall = config_.stall_threshold;
  gap_limit_ms_ =
      std::max(stall + (frame_interval_ms_ - stall) * 2 / 3, stall * 9 / 10);

  // Completion statistics.
  complete_count_ = 0;
  newer_count_ = 0;
  incomplete_count_ = 0;
  newer_incomplete_count_ = 0;
  largest_incomplete_age_ = 0;
  average_duration_ = 0;
  largest_duration_ = 0;
  largest_duration_time_ = now_ms;
  if (frames_.size() > 1) {
    const bool have_decode = last_decode_ms_ != 0;
    const bool recent = now_ms - last_decode_ms_ <= k::kRecentDecodeMs;
    int64_t duration_sum = 0;
    for (const auto& frame : frames_) {
      const bool newer =
          !have_decode ||
          (recent && k::IsNewerTimestamp(frame.first, last_decoded_timestamp_));
      if (newer)
        ++newer_count_;
      const FrameEntry& e = frame.second;
      if (e.complete_ms > 0) {
        ++complete_count_;
        duration_sum += e.duration_ms;
        if (e.duration_ms >= largest_duration_) {
          largest_duration_ = e.duration_ms;
          largest_duration_time_ = e.complete_ms;
        }
      } else {
        ++incomplete_count_;
        if (newer) {
          ++newer_incomplete_count_;
          largest_incomplete_age_ =
              std::max(largest_incomplete_age_,
                       last_packet_arrival_ms_ - e.first_packet_ms);
        }
      }
    }
    if (complete_count_ > 0)
      average_duration_ = duration_sum / complete_count_;
  }

  // Frame-history statistics.
  frame_average_ = 0;
  largest_run_ = 0;
  largest_run_time_ = now_ms;
  if (!frame_history_.empty()) {
    int64_t sum = 0;
    int64_t run = 0;
    for (const Sample& s : frame_history_) {
      sum += s.value;
      if (s.value <= 0) {
        run = 0;
        continue;
      }
      run += s.value;
      if (run >= largest_run_) {
        largest_run_ = run;
        largest_run_time_ = s.time_ms;
      }
    }
    frame_average_ = sum / static_cast<int64_t>(frame_history_.size());
  }

  // Decode-history statistics.
  decode_average_ = 0;
  largest_gap_ = 0;
  largest_gap_time_ = now_ms;
  if (!decode_history_.empty()) {
    int64_t sum = 0;
    for (const Sample& s : decode_history_) {
      sum += s.value;
      if (s.value >= largest_gap_) {
        largest_gap_ = s.value;
        largest_gap_time_ = s.time_ms;
      }
    }
    decode_average_ = sum / static_cast<int64_t>(decode_history_.size());
  }

  // Trend of the cumulative packet delay.
  if (packet_history_.size() < k::kMinSlopeSamples) {
    slope_ = 0;
    cumulative_delay_ = 0;
  } else {
    const int64_t t0 = packet_history_.front().time_ms;
    int64_t cumulative = packet_history_.front().value;
    double sx = 0, sy = 0;
    size_t n = 0;
    double xs[kMaxPacketHistory];
    double ys[kMaxPacketHistory];
    for (size_t i = 1; i < packet_history_.size(); ++i) {
      cumulative += packet_history_[i].value;
      xs[n] = static_cast<double>(packet_history_[i].time_ms - t0);
      ys[n] = static_cast<double>(cumulative);
      sx += xs[n];
      sy += ys[n];
      ++n;
    }
    cumulative_delay_ = cumulative;
    const double mx = sx / n;
    const double my = sy / n;
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
      num += (xs[i] - mx) * (ys[i] - my);
      den += (xs[i] - mx) * (xs[i] - mx);
    }
    if (den != 0)
      slope_ = static_cast<float>(num / den);
  }

  // Fusion.
  const float smooth = config_.target_delay_smooth_ratio;
  const float f =
      static_cast<float>(static_cast<int32_t>(std::max(frame_rate_, 10.0f)));
  float h = (static_cast<float>(newer_incomplete_count_) /
                 std::max(static_cast<float>(newer_count_), f) +
             std::min(1.0f, static_cast<float>(incomplete_count_) / (2 * f))) *
            0.5f;
  if (h_ > h)
    h = h * (1 - smooth) + h_ * smooth;
  h_ = h;
  const float u =
      std::min(1.0f, config_.use_max_value_ratio + h + stall_bonus_);
  const float max_ms = static_cast<float>(config_.target_delay_max_ms);

  int64_t r = static_cast<int64_t>(Decay(static_cast<double>(largest_duration_),
                                         largest_duration_time_, now_ms));
  if (newer_incomplete_count_ >= 2)
    r = std::max(r, largest_incomplete_age_);
  r = std::min(r, config_.target_delay_max_ms);
  assembly_estimate_ = std::max<int64_t>(
      0, static_cast<int64_t>(static_cast<float>(average_duration_) * (1 - u) +
                              static_cast<float>(r) * u));

  r = static_cast<int64_t>(std::min(
      Decay(static_cast<double>(largest_run_), largest_run_time_, now_ms),
      2 * max_ms));
  if (slope_ < -0.1f) {
    r = static_cast<int64_t>(
        static_cast<float>(std::min(r, config_.target_delay_max_ms)) *
        std::max(1 + slope_, 0.1f));
  }
  inter_frame_estimate_ = std::max<int64_t>(
      0, static_cast<int64_t>(static_cast<float>(frame_average_) * (1 - u) +
                              static_cast<float>(r) * u));

  r = static_cast<int64_t>(
      Decay(static_cast<double>(largest_gap_), largest_gap_time_, now_ms));
  int64_t c =
      static_cast<int64_t>(static_cast<float>(decode_average_) * (1 - h) +
                           static_cast<float>(r) * h);
  if (newer_incomplete_count_ >= 3 && last_decode_ms_ != 0)
    c = std::max(c, last_packet_arrival_ms_ - last_decode_ms_);
  decode_estimate_ = std::max<int64_t>(0, c - frame_interval_ms_);

  int64_t g = 0;
  if (slope_ > config_.delay_slope_threshold) {
    g = static_cast<int64_t>(
        static_cast<float>(
            std::max(std::min(cumulative_delay_, config_.target_delay_max_ms),
                     largest_incomplete_age_)) *
        std::min(1.0f, slope_));
  }

  int64_t x;
  if (fusion_enabled_) {
    x = static_cast<int64_t>(
        static_cast<float>(assembly_estimate_) * weights_[0] +
        static_cast<float>(inter_frame_estimate_) * weights_[1] +
        static_cast<float>(decode_estimate_) * weights_[2] +
        static_cast<float>(g) * weights_[3]);
  } else {
    x = std::max(
        {assembly_estimate_, inter_frame_estimate_, decode_estimate_, g});
  }
  x = std::max<int64_t>(
      0, static_cast<int64_t>(static_cast<float>(x) -
                              (1 - std::min(1.0f, h + stall_bonus_)) *
                                  static_cast<float>(gap_limit_ms_) *
                                  config_.delay_noise_ratio));
  if (x < target_delay_ms_) {
    // Rises are taken at once, falls smoothed.
    x = static_cast<int64_t>(static_cast<float>(x) * (1 - smooth) +
                             static_cast<float>(target_delay_ms_) * smooth);
  }
  target_delay_ms_ = std::min(std::max(x, config_.target_delay_min_ms),
                              config_.target_delay_max_ms);
  return target_delay_ms_;
}

void NBRNetFrameDelayEstimator::GetStatistics(int32_t* assembly_estimate,
                                              int32_t* inter_frame_estimate,
                                              int32_t* decode_estimate,
                                              int32_t* unused,
                                              int32_t* stall_count,
                                              int32_t* incomplete_percent,
                                              int32_t* largest_incomplete_age,
                                              int32_t* slope_code) const {
  if (assembly_estimate)
    *assembly_estimate = static_cast<int32_t>(assembly_estimate_);
  if (inter_frame_estimate)
    *inter_frame_estimate = static_cast<int32_t>(inter_frame_estimate_);
  if (decode_estimate)
    *decode_estimate = static_cast<int32_t>(decode_estimate_);
  if (unused)
    *unused = 0;
  if (stall_count)
    *stall_count = stall_count_;
  if (incomplete_percent)
    *incomplete_percent = static_cast<int32_t>(h_ * 100);
  if (largest_incomplete_age)
    *largest_incomplete_age = static_cast<int32_t>(largest_incomplete_age_);
  if (slope_code) {
    *slope_code = slope_ >= 0 ? static_cast<int32_t>(slope_ * 100) % 1000
                              : static_cast<int32_t>((1 - slope_) * 100) % 1000;
  }
}

}  // namespace nbr
