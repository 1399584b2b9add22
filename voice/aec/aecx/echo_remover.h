/*
 * EchoRemoverImplX: removes the echo of up to two render references (the
 * front and the main reference of the audio processor) from the lowest
 * capture band, one 10 ms block at a time, in the 257-bin spectrum of a
 * 512-point transform.
 *
 * Per block ProcessCapture() runs, in this order: delay estimation against
 * each reference, the linear echo subtractor (or the mode-three filter in
 * its place), an optional second subtractor in cascade on the first one's
 * output (a second render channel), the canceller state, the residual echo
 * model, the comfort noise source, the echo suppressor gain and the spectral
 * gain applier. The capture spectrum is rewritten in place with the
 * echo-free, gain-weighted, noise-filled result; the near-end power (the
 * smaller of error and capture power), the power of the output and the
 * upper-band gain go back to the capture stage.
 *
 * Safe forms: a two-channel frame runs the cascade stage only when the
 * cascade subtractor and its coherence detector exist (two-channel render
 * configured); in mode three without a main view or a mode-three filter the
 * block has no error spectrum and E and E2 are zero.
 *
 * Capture thread only. The front delay estimator and the combined render
 * rings are created at the first block that needs them and kept until
 * destruction; nothing else is allocated after construction.
 */
#ifndef VOICE_AEC_AECX_ECHO_REMOVER_H_
#define VOICE_AEC_AECX_ECHO_REMOVER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/canceller_state.h"
#include "voice/aec/aecx/coherence_detector.h"
#include "voice/aec/aecx/comfort_noise_source.h"
#include "voice/aec/aecx/echo_delay_estimator.h"
#include "voice/aec/aecx/echo_path_change.h"
#include "voice/aec/aecx/echo_suppressor_gain.h"
#include "voice/aec/aecx/mode_three_echo_filter.h"
#include "voice/aec/aecx/residual_echo_model.h"
#include "voice/aec/aecx/spectral_gain_applier.h"
#include "voice/aec/aecx/subtractor_summary.h"
#include "voice/aec/aecx/subtractor_x.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

// The canceller's figures as the audio processor reports them.
struct AecxStatistics {
  // -10 log10 of the time-domain echo return loss (dB).
  double echo_return_loss = 0.0;
  // The full-band echo return loss enhancement (dB).
  double echo_return_loss_enhancement = 0.0;
  // Always 0.
  double reserved = 0.0;
  // The main reference's echo delay.
  int32_t delay_ms = 0;
};

class EchoRemoverImplX {
 public:
  static constexpr int kBins = kAecxPowerBins;
  static constexpr int32_t kBlockSize = 160;
  // Blocks between two level lines.
  static constexpr int32_t kLevelLogInterval = 1001;
  // The mode in which the mode-three filter replaces the subtractor.
  static constexpr int32_t kModeThree = 3;

  EchoRemoverImplX(const AecxConfig& config, int32_t rate);
  EchoRemoverImplX(const EchoRemoverImplX&) = delete;
  EchoRemoverImplX& operator=(const EchoRemoverImplX&) = delete;
  ~EchoRemoverImplX();

  // One block. `y` (the capture spectrum) is rewritten with the output;
  // `noise_reference` and `gain_reference` receive 257 floats; the caller
  // sets `echo_gain` to 1 and receives the upper-band gain. Either view may
  // be null. `capture_bands` is passed on for the record and not read.
  void ProcessCapture(EchoPathChange change,
                      bool saturated,
                      const RenderView* front,
                      const RenderView* main,
                      const std::vector<std::vector<float>>* capture_bands,
                      SplitSpectrum* y,
                      int32_t delay_mode,
                      float* noise_reference,
                      float* gain_reference,
                      float* echo_gain,
                      bool front_active,
                      bool main_active,
                      int32_t front_channels,
                      int32_t main_channels);

  // `level` 0..5 (the audio processor clamps it); 0 turns the suppressor
  // gain off, leaving linear echo removal only.
  void SetSuppressionLevel(int32_t level);
  void ResetDelayEstimators();
  // A device change: the new-delay change for the subtractors and the state
  // and cleared render counters. Nothing in mode three.
  void HandleDeviceChange();
  void GetMetrics(AecxStatistics* statistics) const;
  // 0: little attenuation; 1: strong suppression; 2: attenuating.
  int32_t GetEchoState() const { return echo_state_; }

  int32_t main_delay() const { return main_delay_; }
  int32_t front_delay() const { return front_delay_; }
  int32_t cascade_delay() const { return cascade_delay_; }
  int32_t level() const { return level_; }
  int32_t mode() const { return mode_; }
  int32_t rate() const { return rate_; }
  int simd() const { return simd_; }
  bool linear_used() const { return linear_used_; }
  int32_t log_count() const { return log_count_; }
  float y_level() const { return y_level_; }
  float e_level() const { return e_level_; }
  float r_level() const { return r_level_; }
  const CancellerState& state() const { return state_; }
  const EchoDelayEstimator& main_estimator() const { return main_estimator_; }
  const EchoDelayEstimator* front_estimator() const {
    return front_estimator_.get();
  }
  const SubtractorX& subtractor() const { return subtractor_; }
  const SubtractorX* cascade_subtractor() const {
    return cascade_subtractor_.get();
  }
  const CoherenceDetector* cascade_coherence() const {
    return cascade_coherence_.get();
  }
  const ModeThreeEchoFilter* mode_three_filter() const {
    return mode_three_filter_.get();
  }
  const FftRing* combined_render() const { return combined_render_.get(); }
  const FftRing* cascade_combined_render() const {
    return cascade_combined_render_.get();
  }
  const EchoSuppressorGain& suppressor_gain() const { return suppressor_gain_; }
  const SubtractorSummary& summary() const { return summary_; }
  // This block's error spectrum and powers, kept for inspection.
  const SplitSpectrum& error() const { return error_; }
  const float* error_power() const { return error_power_; }
  const float* linear_echo_power() const { return linear_echo_power_; }
  const float* residual_echo_power() const { return residual_echo_power_; }
  const float* gains() const { return gains_; }

 private:
  // Steps back both rings' write positions and stores `spectrum` and its
  // power (`power`, or |spectrum|^2 when null) as the newest entry.
  static void PushSpectrum(const SplitSpectrum& spectrum,
                           const float* power,
                           FftRing* spectra,
                           PowerRing* powers);
  void RunSubtractors(bool saturated,
                      const RenderView* front,
                      const RenderView* main,
                      int32_t delay_mode,
                      bool front_active,
                      bool main_active,
                      int32_t front_channels,
                      int32_t main_channels,
                      int32_t front_raw,
                      int32_t main_raw);
  void RunModeThree(const RenderView* main,
                    int32_t delay_mode,
                    int32_t main_raw);

  AecxConfig config_;
  int simd_;
  int32_t rate_;
  int32_t main_delay_ = 0;
  int32_t front_delay_ = 0;
  int32_t cascade_delay_ = 0;
  EchoDelayEstimator main_estimator_;
  PowerRing capture_powers_;
  FftRing capture_spectra_;
  CoherenceDetector coherence_;
  SubtractorX subtractor_;
  std::unique_ptr<ModeThreeEchoFilter> mode_three_filter_;
  EchoSuppressorGain suppressor_gain_;
  ComfortNoiseSource comfort_noise_;
  SpectralGainApplier gain_applier_;
  ResidualEchoModel residual_model_;
  CancellerState state_;
  std::unique_ptr<CoherenceDetector> cascade_coherence_;
  std::unique_ptr<SubtractorX> cascade_subtractor_;
  std::unique_ptr<PowerRing> cascade_powers_;
  std::unique_ptr<FftRing> cascade_spectra_;
  std::unique_ptr<EchoDelayEstimator> front_estimator_;
  std::unique_ptr<FftRing> combined_render_;
  std::unique_ptr<FftRing> cascade_combined_render_;
  bool linear_used_ = true;
  int32_t level_ = 0;
  int32_t log_count_ = 0;
  float y_level_ = 0.0f;
  float e_level_ = 0.0f;
  float r_level_ = 0.0f;
  int32_t mode_ = 2;
  int32_t echo_state_ = 0;

  // Per-block work areas, sized at construction.
  std::vector<int32_t> front_candidates_;
  std::vector<int32_t> main_candidates_;
  SubtractorSummary summary_;
  SplitSpectrum error_;
  float error_power_[kBins];
  float linear_echo_power_[kBins];
  float residual_echo_power_[kBins];
  float gains_[kBins];
  SplitSpectrum comfort_low_;
  SplitSpectrum comfort_high_;
  SplitSpectrum retained_;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_ECHO_REMOVER_H_
