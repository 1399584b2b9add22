/*
 * Tells whether the encoder of one video layer is overloaded. It measures
 * the encode usage (the share of the time between frames that the encoder
 * spends on a frame) and turns it into a verdict: adapt down while the
 * usage stays above the high threshold, adapt up while it stays below the
 * low threshold after a ramp-up delay. One per encoder layer in the video
 * send context.
 *
 * Encode threads feed it (FrameCaptured, FrameEncoded) while the analyses
 * and the performance control configure and check it, so every public
 * operation takes the detector's mutex.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_OVERUSE_FRAME_DETECTOR_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_OVERUSE_FRAME_DETECTOR_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "media_engine/video_quality/nbr_encode_frame_result.h"
#include "media_engine/video_quality/nbr_usage_estimator.h"

namespace nbr {

enum : int {
  kAdaptNone = 0,
  kAdaptDown = 1,
  kAdaptUp = 2,
};

class NBROveruseFrameDetector {
 public:
  NBROveruseFrameDetector();
  // Takes the options, the state and the estimator of `other` under its
  // lock; the new detector has its own mutex.
  NBROveruseFrameDetector(NBROveruseFrameDetector&& other);
  NBROveruseFrameDetector& operator=(NBROveruseFrameDetector&& other);
  ~NBROveruseFrameDetector();

  // Enables the detector with `options` and a fresh estimator of the kind
  // they select; a reconfiguration also resets the estimate.
  void Configure(const OveruseDetectorOptions& options);
  // The following answer whether the detector is enabled.
  bool SetTargetFramerate(int32_t fps);
  bool FrameCaptured(int64_t time_us);
  bool FrameEncoded(const EncodeFrameResult& result);

  // 0 nothing, 1 overuse (adapt down), 2 underuse (adapt up). The first
  // verdict comes 100 ms after the first call, then every check interval.
  int Check(int64_t now_ms);
  // The same verdicts without the timing gate and the ramp-up rules.
  int CheckWithoutTiming();
  // The estimator's usage, -1 without an estimator.
  int32_t EncodeUsage();

  bool enabled() const;
  OveruseDetectorOptions options() const;
  int32_t target_framerate() const;
  int32_t current_rampup_delay_ms() const;
  int32_t last_encode_usage() const;
  int32_t overuse_detections() const;

  // 1000 / max(7, fps) * 1.35 milliseconds.
  static float MaxSampleDiffMs(int32_t fps);

 private:
  void ResetAllLocked();
  bool IsOverusingLocked(int32_t usage);
  bool IsUnderusingLocked(int32_t usage, int64_t now_ms) const;
  bool FrameTimeoutDetectedLocked(int64_t now_us) const;

  mutable std::mutex mutex_;
  OveruseDetectorOptions options_;
  bool enabled_ = false;
  int64_t last_check_time_ms_ = -1;
  int32_t last_encode_usage_ = -1;
  int64_t last_capture_time_us_ = -1;
  int32_t num_pixels_ = 0;
  int32_t target_framerate_ = 30;
  int64_t last_overuse_time_ms_ = -1;
  int32_t checks_above_threshold_ = 0;
  int32_t num_overuse_detections_ = 0;
  int64_t last_rampup_time_ms_ = -1;
  bool in_quick_rampup_ = false;
  int32_t current_rampup_delay_ms_ = 40000;
  bool first_check_done_ = false;
  std::unique_ptr<ProcessingUsage> usage_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_OVERUSE_FRAME_DETECTOR_H_
