#include "media_engine/video_quality/nbr_usage_estimator.h"

#include <math.h>

#include <algorithm>

namespace nbr {

namespace nbr_usage_estimator {
// Frame interval of 30 fps, the unit of the filters' exponents.
constexpr float kFrameIntervalUnitMs = 33.333332f;
constexpr float kMaxExponent = 7.0f;
}  // namespace nbr_usage_estimator

FrameDiffProcessingUsage::FrameDiffProcessingUsage(
    const OveruseDetectorOptions& options)
    : options_(options),
      processing_filter_(options.processing_filter_alpha),
      frame_diff_filter_(options.frame_diff_filter_alpha) {}

void FrameDiffProcessingUsage::Reset() {
  sample_count_ = 0;
  last_frame_time_us_ = -1;
  last_dropped_frames_ = -1;
  max_sample_diff_ms_ = 45.0f;
  processing_filter_.Reset(options_.processing_filter_alpha);
  frame_diff_filter_.Reset(options_.frame_diff_filter_alpha);
}

void FrameDiffProcessingUsage::SetOptions(
    const OveruseDetectorOptions& options) {
  options_ = options;
  Reset();
}

void FrameDiffProcessingUsage::FrameCaptured(float diff_ms) {
  using nbr_usage_estimator::kFrameIntervalUnitMs;
  using nbr_usage_estimator::kMaxExponent;
  frame_diff_filter_.Apply(
      std::min(diff_ms / kFrameIntervalUnitMs, kMaxExponent), diff_ms);
}

void FrameDiffProcessingUsage::FrameSent(const EncodeFrameResult& result) {
  using nbr_usage_estimator::kFrameIntervalUnitMs;
  using nbr_usage_estimator::kMaxExponent;
  if (last_frame_time_us_ != -1) {
    // Frames still inside the encoder: the frames in flight, less those
    // dropped since the previous result.
    const int32_t pending = last_dropped_frames_ == -1
                                ? result.frames_in_flight
                                : last_dropped_frames_ - result.dropped_frames +
                                      result.frames_in_flight;
    if (pending < 2) {
      ++sample_count_;
      const int64_t diff_ms = static_cast<int64_t>(
          static_cast<double>(result.timestamp_us - last_frame_time_us_) *
          0.001);
      const float exponent = std::min(
          static_cast<float>(diff_ms) / kFrameIntervalUnitMs, kMaxExponent);
      processing_filter_.Apply(exponent,
                               static_cast<float>(result.encode_duration_ms));
    }
    last_dropped_frames_ = result.dropped_frames;
  }
  last_frame_time_us_ = result.timestamp_us;
}

int32_t FrameDiffProcessingUsage::Value() {
  if (sample_count_ <
      static_cast<uint64_t>(std::max(0, options_.min_frame_samples))) {
    return static_cast<int32_t>(
        static_cast<float>(options_.low_encode_usage_threshold_percent +
                           options_.high_encode_usage_threshold_percent) *
            0.5f +
        0.5f);
  }
  float diff = std::max(frame_diff_filter_.filtered(), 1.0f);
  if (options_.clamp_frame_diff)
    diff = std::min(diff, max_sample_diff_ms_);
  return static_cast<int32_t>(processing_filter_.filtered() * 100.0f / diff +
                              0.5f);
}

float FrameDiffProcessingUsage::InitialUsage() const {
  return static_cast<float>(options_.low_encode_usage_threshold_percent +
                            options_.high_encode_usage_threshold_percent) *
         0.5f;
}

float FrameDiffProcessingUsage::InitialProcessingMs() const {
  return InitialUsage() * options_.initial_sample_diff_ms / 100.0f;
}

FilteredProcessingUsage::FilteredProcessingUsage(
    const OveruseDetectorOptions& options)
    : options_(options) {
  Reset();
}

void FilteredProcessingUsage::Reset() {
  last_frame_time_us_ = -1;
  load_estimate_ = (options_.low_encode_usage_threshold_percent +
                    options_.high_encode_usage_threshold_percent) /
                   200.0;
}

void FilteredProcessingUsage::SetOptions(
    const OveruseDetectorOptions& options) {
  options_ = options;
  Reset();
}

void FilteredProcessingUsage::FrameSent(const EncodeFrameResult& result) {
  int64_t time_us = result.timestamp_us;
  if (last_frame_time_us_ != -1) {
    // A time that goes backwards counts as no time at all.
    time_us = std::max(time_us, last_frame_time_us_);
    const double dt_s =
        static_cast<double>(time_us - last_frame_time_us_) * 1e-6;
    // A time constant of 0 or less would divide by zero: 1 ms at least.
    const double tau_s = std::max(options_.filter_time_ms, 1) * 0.001;
    const double e = dt_s / tau_s;
    const double c = e < 0.0001 ? (1.0 - e / 2.0) / tau_s : -expm1(-e) / dt_s;
    load_estimate_ =
        exp(-e) * load_estimate_ + result.encode_duration_ms * 0.001 * c;
  }
  last_frame_time_us_ = time_us;
}

int32_t FilteredProcessingUsage::Value() {
  return static_cast<int32_t>(load_estimate_ * 100.0 + 0.5);
}

}  // namespace nbr
