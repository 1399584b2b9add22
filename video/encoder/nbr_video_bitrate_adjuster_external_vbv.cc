#include "video/encoder/nbr_video_bitrate_adjuster_external_vbv.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

AdjusterClock DefaultAdjusterClock() {
  return [] { return NbrSteadyNowMs(); };
}

void NBRVideoBitrateAdjuster::SetTargetRates(int32_t bitrate_bps,
                                             int32_t framerate,
                                             int32_t /*vbv_rate_bps*/) {
  target_bitrate_ = bitrate_bps;
  target_framerate_ = framerate;
}

void NBRVideoBitrateAdjuster::GetRates(int32_t* bitrate_bps,
                                       int32_t* framerate) {
  *bitrate_bps = target_bitrate_;
  *framerate = target_framerate_;
}

VbvModel::VbvModel(int32_t buffer_ms, int32_t max_drop_ms) {
  if (buffer_ms > 0)
    buffer_ms_ = static_cast<float>(buffer_ms);
  if (max_drop_ms > 0)
    max_drop_ms_ = max_drop_ms;
  Reset();
}

void VbvModel::Reset() {
  fullness_ = 0;
  rate_ = 900;
  threshold_ = buffer_ms_ * 900 / 1000;
  overflow_started_ = 0;
  overflow_factor_ = 0.5f;
  overflow_value_ = 0;
  drop_run_ = 0;
  below_threshold_ = 1;
  last_keep_ms_ = -1;
  last_leak_ms_ = -1;
}

void VbvModel::SetRate(int32_t kbps) {
  if (kbps <= 0)
    return;
  const float r = static_cast<float>(kbps);
  threshold_ = buffer_ms_ * r / 1000;
  if (last_leak_ms_ < 0)
    fullness_ = 0.6f * threshold_;
  if (rate_ > 0 && r < rate_ && threshold_ < fullness_)
    fullness_ = fullness_ * r / rate_;
  rate_ = r;
  fullness_ = std::min(fullness_, 7 * rate_);
}

void VbvModel::Leak(int64_t now_ms) {
  if (last_leak_ms_ < 0) {
    last_leak_ms_ = now_ms;
    return;
  }
  if (rate_ <= 0)
    return;
  fullness_ = std::max(
      0.0f,
      fullness_ - rate_ * static_cast<float>(now_ms - last_leak_ms_) / 1000.0f);
  last_leak_ms_ = now_ms;
  const bool above = fullness_ > threshold_;
  overflow_factor_ = above ? 0.1f : 0.5f;
  overflow_value_ = overflow_factor_ * overflow_value_ +
                    (1.0f - overflow_factor_) * (above ? 1.0f : 0.0f);
  if (above && below_threshold_)
    overflow_started_ = 1;
  below_threshold_ = above ? 0 : 1;
}

void VbvModel::AddBits(int64_t bits) {
  fullness_ =
      std::min(fullness_ + static_cast<float>(bits) / 1000.0f, 7 * rate_);
}

bool VbvModel::ShouldDrop(int64_t now_ms) {
  const float x = overflow_value_;
  if (overflow_started_) {
    overflow_started_ = 0;
    drop_run_ = 0;
  }
  if (x >= 0.5f) {
    const int32_t limit =
        static_cast<int32_t>(1.0f / std::max(0.00001f, 1.0f - x) - 0.5f);
    drop_run_ = std::max(0, drop_run_);
    if (drop_run_ >= limit) {
      drop_run_ = 0;
      last_keep_ms_ = now_ms;
      return false;
    }
    if (now_ms - last_keep_ms_ < max_drop_ms_) {
      ++drop_run_;
      return true;
    }
    last_keep_ms_ = now_ms;
    return false;
  }
  if (x > 0.0f) {
    const int32_t limit =
        static_cast<int32_t>(1.0f / std::max(0.00001f, x) - 0.5f);
    drop_run_ = std::min(0, drop_run_);
    if (drop_run_ <= -limit) {
      drop_run_ = 0;
      last_keep_ms_ = now_ms;
      return false;
    }
    if (drop_run_ == 0) {
      drop_run_ = -1;
      return true;
    }
    --drop_run_;
    last_keep_ms_ = now_ms;
    return false;
  }
  last_keep_ms_ = now_ms;
  return false;
}

BitrateAdjusterExternalVBV::BitrateAdjusterExternalVBV(int32_t buffer_ms,
                                                       int32_t max_drop_ms,
                                                       AdjusterClock clock)
    : model_(buffer_ms, max_drop_ms), clock_(std::move(clock)) {
  Reset();
}

void BitrateAdjusterExternalVBV::SetTargetRates(int32_t bitrate_bps,
                                                int32_t framerate,
                                                int32_t vbv_rate_bps) {
  NBRVideoBitrateAdjuster::SetTargetRates(bitrate_bps, framerate, vbv_rate_bps);
  model_.SetRate(vbv_rate_bps / 1000);
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "set rate: " << vbv_rate_bps;
}

void BitrateAdjusterExternalVBV::OnFrameStart() {
  model_.Leak(clock_());
}

void BitrateAdjusterExternalVBV::OnFrameEncoded(int64_t bits,
                                                bool /*is_key_frame*/) {
  model_.AddBits(bits);
}

void BitrateAdjusterExternalVBV::GetRates(int32_t* bitrate_bps,
                                          int32_t* framerate) {
  NBRVideoBitrateAdjuster::GetRates(bitrate_bps, framerate);
  if (override_mode_ && override_bitrate_ != 0)
    *bitrate_bps = override_bitrate_;
}

bool BitrateAdjusterExternalVBV::ShouldDropFrame() {
  return model_.ShouldDrop(clock_());
}

void BitrateAdjusterExternalVBV::Reset() {
  target_bitrate_ = 0;
  model_.Reset();
}

BitrateAdjusterMonitorFps::BitrateAdjusterMonitorFps(AdjusterClock clock)
    : clock_(std::move(clock)), input_rate_(100, 30) {}

void BitrateAdjusterMonitorFps::SetTargetRates(int32_t bitrate_bps,
                                               int32_t framerate,
                                               int32_t vbv_rate_bps) {
  NBRVideoBitrateAdjuster::SetTargetRates(bitrate_bps, framerate, vbv_rate_bps);
  reported_bitrate_ = bitrate_bps;
  if (measured_framerate_ <= 0)
    measured_framerate_ = framerate;
}

void BitrateAdjusterMonitorFps::OnFrameStart() {
  const int64_t now = clock_();
  ++frame_count_;
  input_rate_.UpdateAt(1, now);
  if (frame_count_ >= 10 && frame_count_ - frames_at_measurement_ >= 5 &&
      now - last_measurement_ms_ >= 3000) {
    const double rate = input_rate_.RateAt(3000, now);
    measured_framerate_ =
        std::max<int32_t>(1, static_cast<int32_t>(std::lround(rate)));
    frames_at_measurement_ = frame_count_;
    last_measurement_ms_ = now;
  }
}

void BitrateAdjusterMonitorFps::GetRates(int32_t* bitrate_bps,
                                         int32_t* framerate) {
  *bitrate_bps = reported_bitrate_;
  *framerate = measured_framerate_;
}

void BitrateAdjusterMonitorFps::Reset() {
  target_bitrate_ = 0;
  target_framerate_ = 0;
  reported_bitrate_ = 0;
  measured_framerate_ = 0;
  last_measurement_ms_ = 0;
  frame_count_ = 0;
  frames_at_measurement_ = 0;
  input_rate_.Reset();
}

void NBRVideoBitrateAdjusterFixedFramerate::SetTargetRates(
    int32_t bitrate_bps,
    int32_t framerate,
    int32_t vbv_rate_bps) {
  if (source_)
    source_->SetTargetRates(bitrate_bps, framerate, vbv_rate_bps);
  else
    NBRVideoBitrateAdjuster::SetTargetRates(bitrate_bps, framerate,
                                            vbv_rate_bps);
  if (inner_)
    inner_->SetTargetRates(bitrate_bps, framerate, vbv_rate_bps);
}

void NBRVideoBitrateAdjusterFixedFramerate::OnFrameStart() {
  if (source_)
    source_->OnFrameStart();
  if (inner_)
    inner_->OnFrameStart();
}

void NBRVideoBitrateAdjusterFixedFramerate::OnFrameEncoded(int64_t bits,
                                                           bool is_key_frame) {
  if (inner_)
    inner_->OnFrameEncoded(bits, is_key_frame);
}

bool NBRVideoBitrateAdjusterFixedFramerate::ShouldDropFrame() {
  return inner_ ? inner_->ShouldDropFrame() : false;
}

void NBRVideoBitrateAdjusterFixedFramerate::GetRates(int32_t* bitrate_bps,
                                                     int32_t* framerate) {
  int32_t bitrate = 0, fps = 0;
  if (source_)
    source_->GetRates(&bitrate, &fps);
  else
    NBRVideoBitrateAdjuster::GetRates(&bitrate, &fps);
  const int32_t e = std::max(min_framerate_, fps);
  if (locked_framerate_ == 0) {
    locked_framerate_ = e;
    *bitrate_bps = bitrate;
    *framerate = e;
    return;
  }
  if (hysteresis_ == 0 || last_smoothed_framerate_ == 0 ||
      std::abs(e - last_smoothed_framerate_) > hysteresis_) {
    last_smoothed_framerate_ = e;
  }
  *bitrate_bps = static_cast<int32_t>(int64_t{bitrate} * locked_framerate_ /
                                      last_smoothed_framerate_);
  *framerate = locked_framerate_;
}

void NBRVideoBitrateAdjusterFixedFramerate::Reset() {
  if (source_)
    source_->Reset();
  else
    NBRVideoBitrateAdjuster::Reset();
  if (inner_)
    inner_->Reset();
}

}  // namespace nbr
