/*
 * Decides from the encoder's QP and from dropped frames whether a video
 * layer should lower (1) or raise (2) its quality. One per encoder layer in
 * the video send context: the encode node reports every encoded frame and
 * every frame dropped for the rate limit, the quality controllers configure
 * it and ask for a verdict at their own pace.
 *
 * The encode thread reports while the analysis thread checks and
 * reconfigures (Configure replaces the averages and smoothers), so every
 * public operation takes the scaler's mutex.
 */
#ifndef MEDIA_ENGINE_VIDEO_QUALITY_NBR_QUALITY_SCALER_H_
#define MEDIA_ENGINE_VIDEO_QUALITY_NBR_QUALITY_SCALER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>

#include "base/media/nbr_locked_metrics.h"
#include "media_engine/video_quality/exp_filter.h"
#include "media_engine/video_quality/nbr_encode_frame_result.h"

namespace nbr {

struct QualityScalerSettings {
  int64_t sampling_period_ms = 2000;
  int32_t low_qp_threshold = 22;
  int32_t high_qp_threshold = 35;
  // No verdict while the caller's bitrate is above it.
  int32_t max_bitrate_kbps = 3000;
  // The plain QP average holds window * 30 / 1000 samples.
  int32_t average_qp_window_ms = 3000;
  bool use_qp_smoother = false;
  int32_t qp_smoother_high_tau_ms = 2000;
  // Also the hold time of the drop flag.
  int32_t qp_smoother_low_tau_ms = 0;
  // The period grows by this factor after the first high-QP verdict.
  float sampling_period_factor = 2.5f;
  int32_t min_frames_to_scale = 60;
  int32_t frame_drop_window = 150;
};

// An exponential filter with a time constant: alpha = 0.293^(1 / tau).
class QpSmoother {
 public:
  explicit QpSmoother(int32_t tau_ms);
  void Add(int64_t now_ms, float sample);
  // 0 while no sample arrived.
  float Value() const;
  bool HasValue() const;
  void Reset();
  float alpha() const { return alpha_; }

 private:
  float alpha_;
  ExpFilter filter_;
  int64_t last_sample_ms_ = 0;
};

class NBRQualityScaler {
 public:
  NBRQualityScaler();
  // Keeps the settings, the enabled flag, the last check time and fast
  // ramp-up, takes the averages and smoothers over; the last verdict's
  // values and the drop flag start at 0. The new scaler has its own mutex.
  NBRQualityScaler(NBRQualityScaler&& other);
  NBRQualityScaler& operator=(NBRQualityScaler&& other);
  virtual ~NBRQualityScaler();

  void Configure(const QualityScalerSettings& settings);
  void Reset();
  // False while not configured.
  bool ReportFrame(const EncodeFrameResult& result, int64_t now_ms);
  // 0 nothing, 1 adapt down, 2 adapt up.
  int CheckQp(int64_t now_ms, int32_t bitrate_kbps);

  int32_t AverageQp() const;
  int32_t DropRate() const;
  int32_t HighQpSmoothed() const;
  int32_t LowQpSmoothed() const;
  size_t QpSampleCount() const;
  size_t DropSampleCount() const;
  void ClearSamples();

  bool enabled() const;
  bool drop_flag() const;
  bool fast_rampup() const;
  QualityScalerSettings settings() const;

 private:
  void ResetLocked();
  int ReportQpHighLocked(int32_t bitrate_kbps);
  int ReportQpLowLocked(int32_t bitrate_kbps);

  mutable std::mutex mutex_;
  QualityScalerSettings settings_;
  bool enabled_ = false;
  int32_t average_qp_ = -1;
  int32_t drop_rate_ = 0;
  bool drop_flag_ = false;
  int64_t drop_flag_time_ms_ = 0;
  int64_t last_check_time_ms_ = -1;
  bool fast_rampup_ = true;
  std::unique_ptr<NbrMovingAverage> average_qp_samples_;
  std::unique_ptr<NbrMovingAverage> drop_samples_;
  std::unique_ptr<QpSmoother> high_qp_smoother_;
  std::unique_ptr<QpSmoother> low_qp_smoother_;
  std::unique_ptr<QpSmoother> high_drop_smoother_;
  std::unique_ptr<QpSmoother> low_drop_smoother_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_QUALITY_NBR_QUALITY_SCALER_H_
