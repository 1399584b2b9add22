/*
 * The bookkeeping part of the video send path's CPU overuse detector: its
 * options, the frame size, frame rate and capture timing it tracks, and when
 * a check is due. The estimators and the overuse decision live with the
 * quality controller. Every operation does nothing (and answers false) while
 * the state is not enabled. One per video send stream; not thread safe.
 */
#ifndef MEDIA_ENGINE_NBR_CPU_OVERUSE_STATE_H_
#define MEDIA_ENGINE_NBR_CPU_OVERUSE_STATE_H_

#include <stdint.h>

#include <memory>

#include "media_engine/nbr_usage_estimator.h"

namespace nbr {

class NBRVideoFrame;

class NBRCpuOveruseState {
 public:
  NBRCpuOveruseState() = default;

  // Options.
  int64_t check_period_ms = 5000;
  int32_t low_usage_threshold = 44;
  int32_t high_usage_threshold = 90;
  float ratio = 0.8f;
  int32_t frame_timeout_ms = 1500;
  int32_t min_frame_samples = 120;
  int32_t min_process_count = 3;
  int32_t high_threshold_consecutive_count = 2;
  int32_t filter_time_ms = 10000;
  bool second_estimator = false;
  float factors[2] = {0.98f, 0.98f};
  float level = 66.6f;
  bool flag = false;
  int32_t interval_ms = 5000;
  bool enabled = false;

  // State.
  int64_t last_check_time_ms = -1;
  int32_t counter = -1;
  int64_t timing_value = 0;
  int64_t last_capture_time_us = -1;
  int32_t pixel_count = 0;
  int32_t max_frame_rate = 30;
  int64_t timing_values[3] = {-1, 0, -1};
  bool second_flag = false;
  int32_t threshold = 40000;
  bool first_check_done = false;
  std::unique_ptr<NBRUsageEstimator> usage_estimator;

  bool CreateUsageEstimator();
  bool FrameSizeChanged(int32_t pixels) const;
  bool FrameTimeout(int64_t now_us) const;
  bool ResetAll(int32_t pixels);
  bool OnTargetFramerateUpdated(int32_t frame_rate);
  bool FrameCaptured(const NBRVideoFrame& frame);
  bool CaptureTime(int64_t time_us);
  bool CheckDue(int64_t now_ms);

  // 1000 / max(max_frame_rate, 7) * 1.35 milliseconds.
  float LargestSampleGapMs() const;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_CPU_OVERUSE_STATE_H_
