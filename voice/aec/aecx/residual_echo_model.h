/*
 * ResidualEchoModel: estimates, per bin of the 257-bin spectrum, the power
 * R2 of the echo left in the subtractor's output, once per block of the
 * echo remover. While the canceller state calls the linear estimate usable,
 * R2 follows the linear echo estimate S2 (capture minus error) divided by
 * the per-bin enhancement, scaled by a level-dependent table and shaped by
 * a near-end presence measure (level 5 has an estimate of its own driven by
 * the per-bin coherence); a saturated capture that carries echo gives
 * 16 x S2. Otherwise R2 is the recent render power of both references, the
 * main one above its stationary noise floor, times a fixed echo path gain.
 *
 * Built from the canceller configuration with the echo remover; nothing
 * resets it. Capture thread only. Null spectra are logged and leave R2
 * untouched.
 */
#ifndef VOICE_AEC_AECX_RESIDUAL_ECHO_MODEL_H_
#define VOICE_AEC_AECX_RESIDUAL_ECHO_MODEL_H_

#include <stdint.h>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/aecx_rings.h"

namespace nbr {

class CancellerState;

class ResidualEchoModel {
 public:
  static constexpr int kBins = kAecxPowerBins;
  // Render power spectra (the newest and 20 older ones) of the render-based
  // estimate.
  static constexpr int32_t kRenderHistory = 21;

  explicit ResidualEchoModel(const AecxConfig& config);
  ResidualEchoModel(const ResidualEchoModel&) = delete;
  ResidualEchoModel& operator=(const ResidualEchoModel&) = delete;

  // Sets both the suppression level and the level the tables use.
  void SetLevel(int32_t level);
  // The coherence detector's overall value and its 257 per-bin values of
  // this block; a null `per_bin` keeps the previous per-bin values.
  void SetCoherence(float overall, const float* per_bin);
  // One block: `s2` linear echo, `y2` capture and `e2` error power (257
  // floats each) into `r2` (257 floats). Either view may be null.
  void Estimate(const CancellerState& state,
                const RenderView* front,
                const RenderView* main,
                const float* s2,
                const float* y2,
                const float* e2,
                float* r2);

  int32_t level() const { return level_; }
  int32_t work_level() const { return work_level_; }
  bool loud() const { return loud_; }
  float loud_energy() const { return loud_energy_; }
  float near_ratio() const { return near_ratio_; }
  float coherence_overall() const { return coherence_overall_; }
  const float* noise_floor() const { return noise_floor_; }
  const float* echo_smooth() const { return echo_smooth_; }

 private:
  void LinearEstimate(const float* erle, const float* s2, float* r2);
  void Shape(const float* e2, float* r2);
  void LevelFiveEstimate(const float* erle,
                         const float* s2,
                         const float* e2,
                         float* r2);
  void RenderEstimate(const CancellerState& state,
                      const RenderView* front,
                      const RenderView* main,
                      const float* y2,
                      float* r2);

  AecxConfig config_;
  float noise_floor_[kBins];
  int32_t floor_hold_[kBins];
  float echo_smooth_[kBins];
  float loud_energy_ = 0.0f;
  int32_t work_level_ = 2;
  int32_t level_ = 2;
  float near_ratio_ = 0.0f;
  float coherence_overall_ = 1.0f;
  bool loud_ = false;
  float coherence_[kBins];
  bool main_active_now_ = false;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_RESIDUAL_ECHO_MODEL_H_
