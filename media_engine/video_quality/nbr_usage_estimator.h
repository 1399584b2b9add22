/*
 * Encode-usage estimators of the overuse frame detector: the share of the
 * time between frames that the encoder spends on a frame, in percent. Two
 * kinds exist; the detector's options choose one.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_USAGE_ESTIMATOR_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_USAGE_ESTIMATOR_H_

#include <stdint.h>

#include "media_engine/video_quality/exp_filter.h"
#include "media_engine/video_quality/nbr_encode_frame_result.h"

namespace nbr {

struct OveruseDetectorOptions {
  // Minimum time between two verdicts of Check.
  int64_t check_interval_ms = 5000;
  int32_t low_encode_usage_threshold_percent = 44;
  int32_t high_encode_usage_threshold_percent = 90;
  float high_usage_ratio = 0.8f;  // Carried, not read.
  // A longer gap between captured frames resets the estimate.
  int32_t frame_timeout_interval_ms = 1500;
  int32_t min_frame_samples = 120;
  int32_t spare_count = 3;  // Carried, not read.
  int32_t high_threshold_consecutive_count = 2;
  int32_t quick_rampup_delay_ms = 10000;
  bool use_filter_estimator = false;
  float frame_diff_filter_alpha = 0.98f;
  float processing_filter_alpha = 0.98f;
  float initial_sample_diff_ms = 66.6f;
  bool clamp_frame_diff = false;
  int32_t filter_time_ms = 5000;
};

class ProcessingUsage {
 public:
  virtual ~ProcessingUsage() = default;
  virtual void Reset() = 0;
  // Keeps a copy of the options, then resets.
  virtual void SetOptions(const OveruseDetectorOptions& options) = 0;
  virtual void SetMaxSampleDiffMs(float diff_ms) = 0;
  virtual void FrameSent(const EncodeFrameResult& result) = 0;
  // Milliseconds since the previous captured frame.
  virtual void FrameCaptured(float diff_ms) = 0;
  virtual int32_t Value() = 0;
};

// Filters the encode durations and the capture gaps; the usage is their
// ratio once enough samples arrived.
class FrameDiffProcessingUsage : public ProcessingUsage {
 public:
  explicit FrameDiffProcessingUsage(const OveruseDetectorOptions& options);

  void Reset() override;
  void SetOptions(const OveruseDetectorOptions& options) override;
  void SetMaxSampleDiffMs(float diff_ms) override {
    max_sample_diff_ms_ = diff_ms;
  }
  void FrameSent(const EncodeFrameResult& result) override;
  void FrameCaptured(float diff_ms) override;
  int32_t Value() override;

  float InitialUsage() const;
  float InitialProcessingMs() const;
  float max_sample_diff_ms() const { return max_sample_diff_ms_; }
  uint64_t sample_count() const { return sample_count_; }

 private:
  OveruseDetectorOptions options_;
  ExpFilter processing_filter_;
  ExpFilter frame_diff_filter_;
  uint64_t sample_count_ = 0;
  int64_t last_frame_time_us_ = -1;
  int32_t last_dropped_frames_ = -1;
  float max_sample_diff_ms_ = 45.0f;
};

// A load estimate decayed with the time between encoded frames.
class FilteredProcessingUsage : public ProcessingUsage {
 public:
  explicit FilteredProcessingUsage(const OveruseDetectorOptions& options);

  void Reset() override;
  void SetOptions(const OveruseDetectorOptions& options) override;
  void SetMaxSampleDiffMs(float) override {}
  void FrameSent(const EncodeFrameResult& result) override;
  void FrameCaptured(float) override {}
  int32_t Value() override;

  double load_estimate() const { return load_estimate_; }

 private:
  OveruseDetectorOptions options_;
  int64_t last_frame_time_us_ = -1;
  double load_estimate_ = 0.0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_USAGE_ESTIMATOR_H_
