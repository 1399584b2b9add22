#include "media_engine/nbr_cpu_overuse_state.h"

#include <algorithm>

#include "media_engine/nbr_video_frame.h"

namespace nbr {

float NBRCpuOveruseState::LargestSampleGapMs() const {
  return 1000.0f / static_cast<float>(std::max(max_frame_rate, 7)) * 1.35f;
}

bool NBRCpuOveruseState::CreateUsageEstimator() {
  if (!enabled)
    return false;
  if (second_estimator)
    usage_estimator = std::make_unique<NBRSendProcessingUsage2>();
  else
    usage_estimator = std::make_unique<NBRSendProcessingUsage>();
  return true;
}

bool NBRCpuOveruseState::FrameSizeChanged(int32_t pixels) const {
  return enabled && pixels != pixel_count;
}

bool NBRCpuOveruseState::FrameTimeout(int64_t now_us) const {
  if (!enabled || last_capture_time_us == -1)
    return false;
  return now_us - last_capture_time_us >
         static_cast<int64_t>(frame_timeout_ms) * 1000;
}

bool NBRCpuOveruseState::ResetAll(int32_t pixels) {
  if (!enabled)
    return false;
  pixel_count = pixels;
  if (usage_estimator)
    usage_estimator->Reset();
  counter = -1;
  first_check_done = false;
  timing_value = 0;
  last_capture_time_us = -1;
  max_frame_rate = std::min(max_frame_rate, 60);
  if (usage_estimator)
    usage_estimator->SetMaxSampleDiffMs(LargestSampleGapMs());
  return true;
}

bool NBRCpuOveruseState::OnTargetFramerateUpdated(int32_t frame_rate) {
  if (!enabled)
    return false;
  max_frame_rate = std::min(frame_rate, 60);
  if (usage_estimator)
    usage_estimator->SetMaxSampleDiffMs(LargestSampleGapMs());
  return true;
}

bool NBRCpuOveruseState::FrameCaptured(const NBRVideoFrame& frame) {
  if (!enabled)
    return false;
  const int32_t pixels = frame.width() * frame.height();
  if (pixels != pixel_count)
    ResetAll(pixels);
  if (usage_estimator)
    usage_estimator->FrameCaptured(frame);
  return true;
}

bool NBRCpuOveruseState::CaptureTime(int64_t time_us) {
  if (!enabled)
    return false;
  if (last_capture_time_us != -1 &&
      (time_us < last_capture_time_us ||
       time_us - last_capture_time_us >
           static_cast<int64_t>(frame_timeout_ms) * 1000)) {
    ResetAll(pixel_count);
  } else if (last_capture_time_us != -1 && usage_estimator) {
    usage_estimator->CaptureGap(
        static_cast<float>(time_us - last_capture_time_us) * 0.001f);
  }
  last_capture_time_us = time_us;
  return true;
}

bool NBRCpuOveruseState::CheckDue(int64_t now_ms) {
  if (!enabled)
    return false;
  if (last_check_time_ms == -1) {
    last_check_time_ms = now_ms;
    return false;
  }
  const int64_t elapsed = now_ms - last_check_time_ms;
  if (elapsed >= 100 && !first_check_done) {
    last_check_time_ms = now_ms;
    first_check_done = true;
    return true;
  }
  if (elapsed >= check_period_ms) {
    last_check_time_ms = now_ms;
    return true;
  }
  return false;
}

}  // namespace nbr
