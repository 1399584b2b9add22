/*
 * Steps the encoder QP of a screen-content stream against its measured
 * bitrate: up (and the frame rate limited) while the encoder overshoots
 * the target or drops frames at a low frame rate, down while the target
 * leaves room. Decisions come at most once per update period.
 */
#ifndef VIDEO_QUALITY_NBR_SCREEN_BITRATE_ADJUSTER_H_
#define VIDEO_QUALITY_NBR_SCREEN_BITRATE_ADJUSTER_H_

#include <stdint.h>

#include <utility>

#include "media_engine/video_quality/exp_filter.h"

namespace nbr {

struct ScreenBitrateAdjusterParams {
  int32_t mid_fps = 5;
  int32_t min_qp = 20;
  int32_t max_qp = 38;
  int32_t qp_inc_step = 6;
  int32_t qp_dec_step = 2;
  int32_t update_period_ms = 5000;
  int32_t default_qp = 26;
  float min_fps = 3.0f;
  float overuse_ratio = 0.5f;
};

// Per-second rates over the last second.
struct ScreenBitrateMeasurement {
  double dropped_fps = 0.0;
  double encode_fps = 0.0;
  double encoded_bps = 0.0;
  double target_bps = 0.0;
};

class NBRScreenBitrateAdjuster {
 public:
  explicit NBRScreenBitrateAdjuster(const ScreenBitrateAdjusterParams& params);
  virtual ~NBRScreenBitrateAdjuster();

  void Update(const ScreenBitrateMeasurement& measurement);
  // (frame rate limit, QP); the limit is INT32_MAX when there is none.
  std::pair<int32_t, int32_t> Decide();

  // Steady clock in ms.
  virtual int64_t NowMs();

  int32_t qp() const { return qp_; }
  int32_t framerate_limit() const { return framerate_limit_; }
  const ScreenBitrateAdjusterParams& params() const { return params_; }
  float smoothed_encoded_bps() const { return encoded_bps_; }
  float smoothed_target_bps() const { return target_bps_; }

 private:
  ScreenBitrateAdjusterParams params_;
  int32_t qp_;
  int32_t framerate_limit_;
  float alpha_;
  ExpFilter encoded_filter_;
  ExpFilter dropped_filter_;
  ExpFilter encode_fps_filter_;
  ExpFilter target_filter_;
  float encoded_bps_ = 0.0f;
  float dropped_fps_ = 0.0f;
  float encode_fps_ = 0.0f;
  float target_bps_ = 0.0f;
  int64_t last_update_ms_ = -1;
  int64_t last_decision_ms_ = -1;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_SCREEN_BITRATE_ADJUSTER_H_
