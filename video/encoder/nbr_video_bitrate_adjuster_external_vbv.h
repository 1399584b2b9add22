// Bitrate adjusters: they stand between the rates quality control wants for
// a layer and the rates the encode node gives its encoder. The base class is
// the pass-through adjuster. The external-VBV adjuster models the encoder's
// output as a leaky bucket and asks the node to drop frames while it
// overflows; the monitor-fps adjuster reports the measured input frame rate;
// the fixed-frame-rate adjuster keeps the encoder on one frame rate and
// scales the bitrate with the real rate instead.
#ifndef VIDEO_ENCODER_NBR_VIDEO_BITRATE_ADJUSTER_EXTERNAL_VBV_H_
#define VIDEO_ENCODER_NBR_VIDEO_BITRATE_ADJUSTER_EXTERNAL_VBV_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include "base/media/nbr_metrics.h"

namespace nbr {

// Steady milliseconds; adjusters take their clock from one of these so that
// tests can drive it.
using AdjusterClock = std::function<int64_t()>;
AdjusterClock DefaultAdjusterClock();

class NBRVideoBitrateAdjuster {
 public:
  NBRVideoBitrateAdjuster() = default;
  virtual ~NBRVideoBitrateAdjuster() = default;

  virtual void SetTargetRates(int32_t bitrate_bps,
                              int32_t framerate,
                              int32_t vbv_rate_bps);
  virtual void SetOverrideBitrate(int32_t bps) { override_bitrate_ = bps; }
  virtual void OnFrameStart() {}
  virtual void OnFrameEncoded(int64_t /*bits*/, bool /*is_key_frame*/) {}
  virtual void GetRates(int32_t* bitrate_bps, int32_t* framerate);
  virtual bool ShouldDropFrame() { return false; }
  virtual void Reset() { target_bitrate_ = 0; }

 protected:
  int32_t target_bitrate_ = 0;
  int32_t target_framerate_ = 0;
  int32_t override_bitrate_ = 0;
};

// The leaky bucket of the external VBV (kbit, kbit/s, ms).
class VbvModel {
 public:
  VbvModel(int32_t buffer_ms, int32_t max_drop_ms);
  void Reset();
  // Ignored for a rate that is not positive.
  void SetRate(int32_t kbps);
  void Leak(int64_t now_ms);
  void AddBits(int64_t bits);
  bool ShouldDrop(int64_t now_ms);

  float fullness() const { return fullness_; }
  float threshold() const { return threshold_; }
  float rate() const { return rate_; }
  float overflow_value() const { return overflow_value_; }
  void set_overflow_value_for_testing(float x) { overflow_value_ = x; }

 private:
  float fullness_ = 0;
  float threshold_ = 0;
  float rate_ = 0;
  float buffer_ms_ = 500;
  uint8_t overflow_started_ = 0;
  float overflow_factor_ = 0.5f;
  float overflow_value_ = 0;
  int32_t drop_run_ = 0;
  uint8_t below_threshold_ = 1;
  int32_t max_drop_ms_ = 7000;
  int64_t last_keep_ms_ = -1;
  int64_t last_leak_ms_ = -1;
};

class BitrateAdjusterExternalVBV : public NBRVideoBitrateAdjuster {
 public:
  BitrateAdjusterExternalVBV(int32_t buffer_ms,
                             int32_t max_drop_ms,
                             AdjusterClock clock = DefaultAdjusterClock());

  void SetTargetRates(int32_t bitrate_bps,
                      int32_t framerate,
                      int32_t vbv_rate_bps) override;
  void OnFrameStart() override;
  void OnFrameEncoded(int64_t bits, bool is_key_frame) override;
  void GetRates(int32_t* bitrate_bps, int32_t* framerate) override;
  bool ShouldDropFrame() override;
  void Reset() override;

  void set_override_mode(bool on) { override_mode_ = on ? 1 : 0; }
  VbvModel& model() { return model_; }

 private:
  VbvModel model_;
  uint8_t override_mode_ = 0;
  AdjusterClock clock_;
};

class BitrateAdjusterMonitorFps : public NBRVideoBitrateAdjuster {
 public:
  explicit BitrateAdjusterMonitorFps(
      AdjusterClock clock = DefaultAdjusterClock());

  void SetTargetRates(int32_t bitrate_bps,
                      int32_t framerate,
                      int32_t vbv_rate_bps) override;
  void OnFrameStart() override;
  void GetRates(int32_t* bitrate_bps, int32_t* framerate) override;
  void Reset() override;

 private:
  AdjusterClock clock_;
  NbrRateStatistics input_rate_;
  int32_t reported_bitrate_ = 0;
  int32_t measured_framerate_ = 0;
  int64_t last_measurement_ms_ = 0;
  int64_t frame_count_ = 0;
  int64_t frames_at_measurement_ = 0;
};

class NBRVideoBitrateAdjusterFixedFramerate : public NBRVideoBitrateAdjuster {
 public:
  NBRVideoBitrateAdjusterFixedFramerate() = default;

  void set_source(std::unique_ptr<BitrateAdjusterMonitorFps> source) {
    source_ = std::move(source);
  }
  void set_inner(std::unique_ptr<BitrateAdjusterExternalVBV> inner) {
    inner_ = std::move(inner);
  }
  void set_min_framerate(int32_t fps) { min_framerate_ = fps; }
  void set_hysteresis(int32_t fps) { hysteresis_ = fps; }

  void SetTargetRates(int32_t bitrate_bps,
                      int32_t framerate,
                      int32_t vbv_rate_bps) override;
  void OnFrameStart() override;
  void OnFrameEncoded(int64_t bits, bool is_key_frame) override;
  void GetRates(int32_t* bitrate_bps, int32_t* framerate) override;
  bool ShouldDropFrame() override;
  void Reset() override;

  BitrateAdjusterMonitorFps* source() { return source_.get(); }
  BitrateAdjusterExternalVBV* inner() { return inner_.get(); }

 private:
  std::unique_ptr<BitrateAdjusterMonitorFps> source_;
  std::unique_ptr<BitrateAdjusterExternalVBV> inner_;
  int32_t locked_framerate_ = 0;
  int32_t min_framerate_ = 5;
  int32_t last_smoothed_framerate_ = 0;
  int32_t hysteresis_ = 0;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_BITRATE_ADJUSTER_EXTERNAL_VBV_H_
