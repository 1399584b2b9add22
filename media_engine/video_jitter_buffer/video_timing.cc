#include "media_engine/video_jitter_buffer/video_timing.h"

#include <algorithm>
#include <cmath>

namespace nbr {

VideoTiming::VideoTiming(std::shared_ptr<NbrClock> clock, VideoTiming* master)
    : clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      master_(master),
      decode_filter_(new DecodeTimeFilter()) {
  if (!master_)
    own_extrapolator_.reset(new TimestampExtrapolator(NowMs()));
}

VideoTiming::~VideoTiming() = default;

int64_t VideoTiming::NowMs() const {
  return clock_->NowNs() / 1000000;
}

TimestampExtrapolator* VideoTiming::extrapolator() const {
  return master_ ? master_->extrapolator() : own_extrapolator_.get();
}

void VideoTiming::Reset() {
  rtc::CritScope lock(&crit_);
  extrapolator()->Reset(NowMs());
  decode_filter_.reset(new DecodeTimeFilter());
  render_delay_ms_ = kDefaultRenderDelayMs;
  min_playout_delay_ms_ = 0;
  jitter_delay_ms_ = 0;
  current_delay_ms_ = 0;
  prev_frame_timestamp_ = 0;
  was_reset_ = true;
}

void VideoTiming::SetRenderDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  render_delay_ms_ = ms;
}

void VideoTiming::SetMinPlayoutDelay(int32_t ms, bool force) {
  rtc::CritScope lock(&crit_);
  if (!force) {
    ms = std::max(ms, ramp_delay_ms_);
    if (configurable_ramp_)
      ms = std::max(ms, min_playout_floor_ms_);
  }
  min_playout_delay_ms_ = ms;
}

void VideoTiming::SetMinPlayoutFloor(int32_t ms, bool force) {
  rtc::CritScope lock(&crit_);
  min_playout_floor_ms_ = ms;
  SetMinPlayoutDelay(ms, force);
}

int32_t VideoTiming::MinPlayoutDelay() const {
  rtc::CritScope lock(&crit_);
  return min_playout_delay_ms_;
}

void VideoTiming::SetMaxPlayoutDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  if (ms < 0 || (ms == 0 && !allow_zero_delay_))
    ms = kMaxPlayoutDelayMs;
  max_playout_delay_ms_ = ms;
}

int32_t VideoTiming::MaxPlayoutDelay() const {
  rtc::CritScope lock(&crit_);
  return max_playout_delay_ms_;
}

void VideoTiming::SetJitterDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  if (ms == jitter_delay_ms_)
    return;
  jitter_delay_ms_ =
      allow_zero_delay_ ? ms : std::min(ms, jitter_delay_cap_ms_);
  if (current_delay_ms_ == 0)
    current_delay_ms_ = jitter_delay_ms_;
}

void VideoTiming::SetMinTargetDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  min_target_delay_ms_ = ms;
  if (current_delay_ms_ == 0)
    current_delay_ms_ = ms;
}

void VideoTiming::SetCurrentDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  current_delay_ms_ = ms;
  applied_delay_ms_ = ClampedCurrentDelay();
}

void VideoTiming::SetBaseExtraDelay(int32_t ms) {
  rtc::CritScope lock(&crit_);
  base_extra_delay_ms_ = ms;
}

void VideoTiming::SetAllowZeroDelay(bool allow) {
  rtc::CritScope lock(&crit_);
  allow_zero_delay_ = allow;
}

void VideoTiming::SetJitterDelayCap(int32_t ms) {
  rtc::CritScope lock(&crit_);
  jitter_delay_cap_ms_ = ms;
}

void VideoTiming::SetExtraTarget(int32_t ms) {
  rtc::CritScope lock(&crit_);
  extra_target_ms_ = ms;
}

void VideoTiming::SetFixedTarget(int32_t ms) {
  rtc::CritScope lock(&crit_);
  fixed_target_ms_ = ms;
}

void VideoTiming::SetFixedTargetMode(bool enable) {
  rtc::CritScope lock(&crit_);
  fixed_target_mode_ = enable;
}

void VideoTiming::SetSmoothIncrease(bool enable) {
  rtc::CritScope lock(&crit_);
  smooth_increase_ = enable;
}

void VideoTiming::SetLowLatencyRender(bool enable) {
  rtc::CritScope lock(&crit_);
  low_latency_render_ = enable;
}

void VideoTiming::SetAllowSmoothDecrease(bool enable) {
  rtc::CritScope lock(&crit_);
  allow_smooth_decrease_ = enable;
}

void VideoTiming::SetConfigurableRamp(bool enable) {
  rtc::CritScope lock(&crit_);
  configurable_ramp_ = enable;
}

void VideoTiming::SetRampSteps(int32_t steps) {
  rtc::CritScope lock(&crit_);
  ramp_steps_ = steps;
}

void VideoTiming::SetExtrapolatorValue(int32_t value) {
  rtc::CritScope lock(&crit_);
  extrapolator()->SetLimitMs(value);
}

void VideoTiming::SetExtrapolatorFlag(bool flag) {
  rtc::CritScope lock(&crit_);
  extrapolator_flag_ = flag;
  extrapolator()->SetLimitEnabled(flag);
}

void VideoTiming::StopDecodeTimer(int32_t decode_ms, int64_t now_ms) {
  rtc::CritScope lock(&crit_);
  decode_filter_->AddSample(decode_ms, now_ms);
  last_decode_ms_ = decode_ms;
  ++num_decoded_frames_;
}

void VideoTiming::IncomingTimestamp(uint32_t rtp_timestamp,
                                    int64_t receive_ms) {
  rtc::CritScope lock(&crit_);
  extrapolator()->Update(receive_ms, rtp_timestamp);
}

int64_t VideoTiming::RequiredDecodeTimeMs() const {
  rtc::CritScope lock(&crit_);
  return decode_filter_->PercentileMs();
}

int VideoTiming::TargetDelayInternal() const {
  if (fixed_target_mode_)
    return std::max(min_playout_delay_ms_, fixed_target_ms_);
  int t = static_cast<int>(jitter_delay_ms_ + RequiredDecodeTimeMs() +
                           render_delay_ms_);
  t = std::max(t, min_target_delay_ms_);
  if (low_latency_render_)
    t = min_target_delay_ms_;
  return std::max(t, min_playout_delay_ms_);
}

int32_t VideoTiming::ClampedCurrentDelay() const {
  return std::max(min_playout_delay_ms_,
                  std::min(current_delay_ms_, max_playout_delay_ms_));
}

int VideoTiming::TargetDelay() const {
  rtc::CritScope lock(&crit_);
  return TargetDelayInternal();
}

int VideoTiming::ReportedTargetDelay() const {
  rtc::CritScope lock(&crit_);
  const int base =
      allow_smooth_decrease_ ? ClampedCurrentDelay() : TargetDelayInternal();
  return base + extra_target_ms_;
}

int VideoTiming::CurrentTarget() const {
  rtc::CritScope lock(&crit_);
  return static_cast<int>(jitter_delay_ms_ + RequiredDecodeTimeMs() +
                          render_delay_ms_);
}

int VideoTiming::CurrentDelay() const {
  rtc::CritScope lock(&crit_);
  return current_delay_ms_;
}

int VideoTiming::JitterDelay() const {
  rtc::CritScope lock(&crit_);
  return jitter_delay_ms_;
}

int VideoTiming::AppliedDelay() const {
  rtc::CritScope lock(&crit_);
  return applied_delay_ms_;
}

void VideoTiming::UpdateCurrentDelay(uint32_t rtp_timestamp) {
  rtc::CritScope lock(&crit_);
  const int target = TargetDelayInternal();
  if (current_delay_ms_ == 0) {
    current_delay_ms_ = target;
  } else if (target != current_delay_ms_) {
    // At most 100 ms of change per second of media time.
    const int64_t max_change =
        static_cast<uint32_t>(rtp_timestamp - prev_frame_timestamp_) / 900;
    if (max_change == 0)
      return;
    const int64_t diff = static_cast<int64_t>(target) - current_delay_ms_;
    const int64_t step = std::max(-max_change, std::min(diff, max_change));
    current_delay_ms_ = static_cast<int32_t>(current_delay_ms_ + step);
  }
  prev_frame_timestamp_ = rtp_timestamp;
}

void VideoTiming::UpdateCurrentDelay(int64_t render_ms,
                                     int64_t decode_done_ms) {
  rtc::CritScope lock(&crit_);
  const int target = TargetDelayInternal();
  const int64_t delayed =
      decode_done_ms - (render_ms - RequiredDecodeTimeMs() - render_delay_ms_);
  if (delayed < 0)
    return;
  if (smooth_increase_ || low_latency_render_) {
    double h = 30;
    if (last_smooth_update_ms_ != 0) {
      h = std::min(
          200.0, static_cast<double>(decode_done_ms - last_smooth_update_ms_) *
                     smooth_rate_.load());
    }
    last_smooth_update_ms_ = decode_done_ms;
    if (current_delay_ms_ < target) {
      const double grow = std::min(
          h, static_cast<double>(std::max<int64_t>(
                 delayed, static_cast<int64_t>(target) - current_delay_ms_)));
      current_delay_ms_ = static_cast<int32_t>(current_delay_ms_ + grow);
    } else if (allow_smooth_decrease_) {
      const double shrink =
          std::min(h / 4, static_cast<double>(current_delay_ms_ - target));
      current_delay_ms_ = static_cast<int32_t>(current_delay_ms_ - shrink);
    } else {
      current_delay_ms_ = target;
    }
  } else {
    current_delay_ms_ = static_cast<int32_t>(std::min<int64_t>(
        current_delay_ms_ + delayed, static_cast<int64_t>(target)));
  }
}

int64_t VideoTiming::RenderTimeMs(uint32_t rtp_timestamp,
                                  int64_t now_ms) const {
  rtc::CritScope lock(&crit_);
  return RenderTimeMsInternal(rtp_timestamp, now_ms);
}

int64_t VideoTiming::RenderTimeMsInternal(uint32_t rtp_timestamp,
                                          int64_t now_ms) const {
  if (min_playout_delay_ms_ == 0 && max_playout_delay_ms_ == 0 &&
      allow_zero_delay_) {
    // Render as soon as possible.
    return 0;
  }
  int64_t estimate = extrapolator()->ExtrapolateLocalTime(rtp_timestamp);
  if (estimate == -1)
    estimate = now_ms;
  if (low_latency_render_) {
    estimate = std::min(estimate, now_ms + 50) -
               static_cast<int64_t>(render_offset_ms_);
  } else {
    estimate = std::min(estimate, now_ms);
  }
  applied_delay_ms_ = ClampedCurrentDelay();
  return estimate + applied_delay_ms_;
}

int64_t VideoTiming::EstimatedCompleteTime(uint32_t rtp_timestamp,
                                           int64_t fallback_ms) const {
  rtc::CritScope lock(&crit_);
  int64_t local = extrapolator()->ExtrapolateLocalTime(rtp_timestamp);
  if (local != -1 && low_latency_render_) {
    local =
        std::min(local, NowMs() + 50) - static_cast<int64_t>(render_offset_ms_);
  }
  return std::min(local, fallback_ms);
}

int64_t VideoTiming::MaxWaitingTime(int64_t render_ms, int64_t now_ms) const {
  rtc::CritScope lock(&crit_);
  return render_ms - now_ms - RequiredDecodeTimeMs() - render_delay_ms_;
}

bool VideoTiming::GetTimings(int* last_decode_ms,
                             int* required_decode_ms,
                             int* applied_delay_ms,
                             int* target_delay_ms,
                             int* jitter_delay_ms,
                             int* min_playout_delay_ms,
                             int* render_delay_ms) const {
  rtc::CritScope lock(&crit_);
  if (last_decode_ms)
    *last_decode_ms = last_decode_ms_;
  if (required_decode_ms)
    *required_decode_ms = static_cast<int>(RequiredDecodeTimeMs());
  if (applied_delay_ms)
    *applied_delay_ms = ClampedCurrentDelay();
  if (target_delay_ms)
    *target_delay_ms = TargetDelayInternal();
  if (jitter_delay_ms)
    *jitter_delay_ms = jitter_delay_ms_;
  if (min_playout_delay_ms)
    *min_playout_delay_ms = min_playout_delay_ms_;
  if (render_delay_ms)
    *render_delay_ms = render_delay_ms_;
  return num_decoded_frames_ > 0;
}

void VideoTiming::SetTimingFrameInfo(const TimingFrameInfo& info) {
  rtc::CritScope lock(&crit_);
  timing_frame_info_ = std::make_shared<const TimingFrameInfo>(info);
}

std::shared_ptr<const TimingFrameInfo> VideoTiming::GetTimingFrameInfo() const {
  rtc::CritScope lock(&crit_);
  return timing_frame_info_;
}

void VideoTiming::SetMinDelayTarget(int32_t ms, bool remember, bool immediate) {
  rtc::CritScope lock(&crit_);
  if (ms == -1) {
    const int32_t larger =
        std::max(base_extra_delay_ms_, last_ramp_request_ms_.load());
    ms = larger == 0 ? 5 : larger + 3;
  }
  if (ms == 0 || ms == ramp_target_ms_)
    return;
  ramp_target_ms_ = ms;
  ramp_total_ms_ = ms - ramp_delay_ms_;
  if (immediate) {
    min_playout_delay_ms_ = ms;
    ramp_delay_ms_ = ms;
    ramp_total_ms_ = 0;
  }
  if (remember)
    last_ramp_request_ms_ = ms;
  ramp_steps_done_ = 0;
  ramp_active_ = true;
}

void VideoTiming::RampStep() {
  rtc::CritScope lock(&crit_);
  const int32_t steps = configurable_ramp_ ? std::max(ramp_steps_, 1) : 10;
  if (ramp_steps_done_ >= steps) {
    ramp_active_ = true;
    return;
  }
  if (ramp_active_) {
    if (ramp_delay_ms_ != ramp_target_ms_)
      ramp_delay_ms_ += ramp_total_ms_ / steps;
  } else if (base_extra_delay_ms_ != 0) {
    ramp_delay_ms_ += base_extra_delay_ms_ / steps;
  }
  ++ramp_steps_done_;
  min_playout_delay_ms_ = ramp_delay_ms_;
  if (configurable_ramp_)
    min_playout_delay_ms_ =
        std::max(min_playout_delay_ms_, min_playout_floor_ms_);
}

void VideoTiming::SmoothRenderOffset(double offset_ms) {
  rtc::CritScope lock(&crit_);
  if (offset_ms < -0.001) {
    render_offset_ms_ = 0;
    return;
  }
  if (offset_ms <= 0)
    offset_ms = 0.01;
  offset_ms = std::min(offset_ms, 90.0);
  render_offset_ms_ += (offset_ms - render_offset_ms_) / 2;
}

double VideoTiming::render_offset_ms() const {
  rtc::CritScope lock(&crit_);
  return render_offset_ms_;
}

}  // namespace nbr
