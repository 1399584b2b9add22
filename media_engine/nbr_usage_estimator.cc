#include "media_engine/nbr_usage_estimator.h"

#include <algorithm>

namespace nbr {

NBRSendProcessingUsage::NBRSendProcessingUsage() : gap_filter_(0.98f) {}

void NBRSendProcessingUsage::Reset() {
  gap_filter_.Reset(0.98f);
  frames_ = 0;
}

int32_t NBRSendProcessingUsage::Value() {
  if (gap_filter_.filtered() == ExpFilter::kValueUndefined ||
      gap_filter_.filtered() <= 0.0f)
    return -1;
  const float usage = max_sample_diff_ms_ / gap_filter_.filtered() * 100.0f;
  return static_cast<int32_t>(std::min(usage, 100.0f));
}

void NBRSendProcessingUsage::FrameCaptured(const NBRVideoFrame& /*frame*/) {
  ++frames_;
}

void NBRSendProcessingUsage::CaptureGap(float gap_ms) {
  if (gap_ms <= 0.0f)
    return;
  // Gaps beyond the largest expected one are clipped, not dropped.
  if (max_sample_diff_ms_ > 0.0f)
    gap_ms = std::min(gap_ms, max_sample_diff_ms_);
  gap_filter_.Apply(1.0f, gap_ms);
}

NBRSendProcessingUsage2::NBRSendProcessingUsage2() {
  gap_filter_.Reset(0.995f);
}

void NBRSendProcessingUsage2::Reset() {
  gap_filter_.Reset(0.995f);
  frames_ = 0;
}

}  // namespace nbr
