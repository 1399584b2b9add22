/*
 * CancellerState: what the echo remover knows about the echo situation from
 * block to block. It counts active render blocks per reference, runs the
 * initial phase (a number of strong render blocks after construction or a
 * new-delay change), decides whether the linear echo estimate may be used
 * for suppression and whether the canceller is transparent (no echo path
 * found), flags a saturated capture that carries echo, keeps the echo
 * return loss and enhancement trackers, a reverberation tail of the render
 * power, and a set of smoothed capture and error levels that stand in for a
 * filter-convergence analysis: a block counts as converged or diverged by
 * comparing the subtractor's error level with the capture level.
 *
 * One per echo remover, built from the canceller configuration and used on
 * the capture thread only. Only HandleEchoPathChange and
 * ClearRenderCounters reset anything. Spectra are 257-bin power spectra;
 * null spectra are logged and leave the state unchanged.
 */
#ifndef VOICE_AEC_AECX_CANCELLER_STATE_H_
#define VOICE_AEC_AECX_CANCELLER_STATE_H_

#include <stdint.h>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/echo_path_change.h"
#include "voice/aec/aecx/enhancement_tracker.h"
#include "voice/aec/aecx/return_loss_tracker.h"
#include "voice/aec/aecx/subtractor_summary.h"

namespace nbr {

// Smoothed capture and error levels of the subtractor's block summaries and
// the convergence verdicts drawn from them.
struct CancellerLevels {
  float capture_slow = 0.0f;
  float error_slow = 0.0f;
  float capture_sym = 0.0f;
  float error_sym = 0.0f;
  float attenuation_db = 0.0f;
  float long_attenuation_db = 0.0f;
  bool strongly_converged = false;
  bool diverged = false;
  bool converged = false;
};

class CancellerState {
 public:
  static constexpr int kBins = kAecxPowerBins;
  // Start-up blocks of both trackers.
  static constexpr int64_t kTrackerStartup = 200;

  explicit CancellerState(const AecxConfig& config);
  CancellerState(const CancellerState&) = delete;
  CancellerState& operator=(const CancellerState&) = delete;

  // Stores the echo suppression level. Level 5 raises the enhancement
  // limits (sub-band 400 in bins 0..127 and 1.5 above, full band 400); any
  // other level puts the configured limits back.
  void SetLevel(int32_t level);
  // A new delay restarts the initial phase and the enhancement tracker
  // (with its start-up period) and makes the linear estimate unusable; a
  // gain change alone resets the enhancement estimates. The level tracker
  // is zeroed in every case.
  void HandleEchoPathChange(EchoPathChange change);
  // Zeroes the per-reference activity counters (device change).
  void ClearRenderCounters();
  // Capture saturation of the block, written by the remover before Update.
  void set_saturated(bool saturated) { saturated_ = saturated; }

  // One block. `front` and `main` may be null (reference absent); the
  // delays are in blocks. `e2` error and `y2` capture power (257 floats);
  // the summary's error and capture levels drive the level tracker.
  void Update(int32_t delay_mode,
              int32_t front_delay,
              int32_t main_delay,
              const RenderView* front,
              const RenderView* main,
              const float* e2,
              const float* y2,
              const SubtractorSummary& summary);

  const AecxConfig& config() const { return config_; }
  int32_t level() const { return level_; }
  bool usable_linear() const { return usable_linear_; }
  bool echo_saturation() const { return echo_saturation_; }
  bool transition() const { return transition_; }
  bool initial_phase() const { return initial_phase_; }
  bool transparent() const { return transparent_; }
  bool saturated() const { return saturated_; }
  bool finite_erl() const { return finite_erl_; }
  bool ever_converged() const { return ever_converged_; }
  bool main_active_now() const { return main_active_now_; }
  const CancellerLevels& levels() const { return levels_; }
  // The level tracker's verdict of the last block.
  bool converged() const { return levels_.converged; }
  float capture_slow() const { return levels_.capture_slow; }
  float long_attenuation_db() const { return levels_.long_attenuation_db; }

  int32_t strong_blocks() const { return strong_blocks_; }
  int32_t transparent_blocks() const { return transparent_blocks_; }
  uint64_t unconverged_run() const { return unconverged_run_; }
  uint64_t diverged_run() const { return diverged_run_; }
  uint64_t active_unconverged_run() const { return active_unconverged_run_; }
  uint64_t converged_blocks() const { return converged_blocks_; }
  uint64_t strong_since_change() const { return strong_since_change_; }
  uint64_t strong_total() const { return strong_total_; }
  int32_t front_strong() const { return front_strong_; }
  int32_t main_strong() const { return main_strong_; }
  int32_t front_active_capped() const { return front_active_capped_; }
  int32_t main_active_capped() const { return main_active_capped_; }
  const float* reverb() const { return reverb_; }

  const ReturnLossTracker& erl() const { return erl_; }
  const EnhancementTracker& erle() const { return erle_; }
  // Time-domain echo return loss (capture over render power, linear) and
  // the full-band enhancement in log2 units, as the statistics read them.
  float erl_full() const { return erl_.erl_full(); }
  float erle_log2() const { return erle_.erle_log2(); }

 private:
  void UpdateLevels(float error_level, float capture_level);
  bool BlockActive(const RenderView* view, int32_t delay) const;

  AecxConfig config_;
  int32_t level_ = 2;
  bool conservative_start_;
  float initial_seconds_;
  bool transition_ = false;
  bool initial_phase_ = true;
  int32_t strong_blocks_ = 0;
  bool bounded_erl_;
  bool transparent_ = false;
  uint64_t unconverged_run_ = 0;
  uint64_t diverged_run_ = 0;
  uint64_t active_unconverged_run_ = 0;
  uint64_t converged_blocks_ = 0;
  bool finite_erl_ = false;
  int32_t transparent_blocks_ = 0;
  bool usable_linear_ = false;
  uint64_t strong_since_change_ = 0;
  uint64_t strong_total_ = 0;
  bool ever_converged_ = false;
  bool echo_saturation_ = false;
  ReturnLossTracker erl_;
  EnhancementTracker erle_;
  int32_t front_strong_ = 0;
  int32_t main_strong_ = 0;
  int32_t front_active_capped_ = 0;
  int32_t main_active_capped_ = 0;
  bool saturated_ = false;
  float reverb_[kBins];
  CancellerLevels levels_;
  bool main_active_now_ = false;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_CANCELLER_STATE_H_
