/*
 * Encode-usage estimators of the CPU overuse detector. Two kinds exist; the
 * overuse state picks the second when its option asks for it.
 */
#ifndef MEDIA_ENGINE_NBR_USAGE_ESTIMATOR_H_
#define MEDIA_ENGINE_NBR_USAGE_ESTIMATOR_H_

#include <stdint.h>

#include "media_engine/exp_filter.h"

namespace nbr {

class NBRVideoFrame;

class NBRUsageEstimator {
 public:
  virtual ~NBRUsageEstimator() = default;
  virtual void Reset() = 0;
  // Estimated usage in percent, or -1 before any sample.
  virtual int32_t Value() = 0;
  virtual void SetMaxSampleDiffMs(float diff_ms) = 0;
  virtual void FrameCaptured(const NBRVideoFrame& frame) = 0;
  virtual void CaptureGap(float gap_ms) = 0;
};

// Smooths the capture gaps; the usage is the share of the largest expected
// gap that frames take on average.
class NBRSendProcessingUsage : public NBRUsageEstimator {
 public:
  NBRSendProcessingUsage();
  void Reset() override;
  int32_t Value() override;
  void SetMaxSampleDiffMs(float diff_ms) override {
    max_sample_diff_ms_ = diff_ms;
  }
  void FrameCaptured(const NBRVideoFrame& frame) override;
  void CaptureGap(float gap_ms) override;

  float max_sample_diff_ms() const { return max_sample_diff_ms_; }
  int64_t frames() const { return frames_; }

 protected:
  float max_sample_diff_ms_ = 0.0f;
  ExpFilter gap_filter_;
  int64_t frames_ = 0;
};

// The second kind: same inputs, a slower filter.
class NBRSendProcessingUsage2 : public NBRSendProcessingUsage {
 public:
  NBRSendProcessingUsage2();
  void Reset() override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_USAGE_ESTIMATOR_H_
