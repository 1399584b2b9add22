/*
 * EchoSuppressorGain: once per block of the echo remover, the per-bin
 * suppression gain G (257 values) of the lowest band and the single gain
 * of the upper bands. The per-bin gain weighs the near-end power against
 * the residual echo power in 24 critical bands (ComputeBandGains, whose
 * state and band map live at the start of this object); a dominant
 * near-end detector, an anti-howling limit from the render's band energies
 * and an echo bound decide the upper-band gain.
 *
 * Built from the canceller configuration with the echo remover; capture
 * thread only. The remover runs it only at a suppression level other than
 * 0. Null spectra are logged and leave G and the upper-band gain untouched.
 */
#ifndef VOICE_AEC_AECX_ECHO_SUPPRESSOR_GAIN_H_
#define VOICE_AEC_AECX_ECHO_SUPPRESSOR_GAIN_H_

#include <stdint.h>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/band_gains.h"
#include "voice/aec/aecx/suppression_band_map.h"

namespace nbr {

class CancellerState;

// Decides from the near-end, echo and noise powers of bins 4..63 whether
// the near end dominates: a few qualifying blocks in a row start a phase
// that holds for a while; strong echo ends it at once.
struct DominantNearendDetector {
  explicit DominantNearendDetector(const AecxConfig::Suppressor& config);

  // One block; `initial_hold` limits detection to configurations that use
  // it during the canceller's initial phase.
  void Update(const float* nearend,
              const float* echo,
              const float* noise,
              bool initial_hold);

  float enr_threshold;
  float enr_exit_threshold;
  float snr_threshold;
  int32_t hold_duration;
  int32_t trigger_threshold;
  bool use_during_initial_phase;
  bool nearend_state = false;
  int32_t trigger_count = 0;
  int32_t hold_count = 0;
};

class EchoSuppressorGain {
 public:
  static constexpr int kBins = kAecxPowerBins;

  // `simd` selects an implementation only; `rate` is the processor's rate.
  EchoSuppressorGain(const AecxConfig& config, int simd, int rate);
  EchoSuppressorGain(const EchoSuppressorGain&) = delete;
  EchoSuppressorGain& operator=(const EchoSuppressorGain&) = delete;
  ~EchoSuppressorGain();

  // Set at a new-delay change, cleared when the canceller state leaves its
  // initial phase.
  void SetInitialHold(bool hold) { initial_hold_ = hold; }

  // `nearend` near-end power, `upper_echo` the echo power for the upper
  // bands (S2 with a usable linear estimate, else R2), `r2` the residual
  // echo and `noise` the comfort noise power (257 floats each). `full_gain`
  // (delay mode not 3 and no echo saturation) takes the square root of the
  // band gains. Writes `gains` (257 floats) and `echo_gain`.
  void GetGain(const float* nearend,
               const float* upper_echo,
               const float* r2,
               const float* noise,
               const CancellerState& state,
               bool full_gain,
               const RenderView* front,
               const RenderView* main,
               float* echo_gain,
               float* gains);

  bool initial_hold() const { return initial_hold_; }
  bool nearend_state() const { return detector_.nearend_state; }
  const DominantNearendDetector& detector() const { return detector_; }
  const SuppressionBandMap& band_map() const { return band_map_; }
  const BandGainState& band_state() const { return band_state_; }
  const float* echo_smooth() const { return echo_smooth_; }

 private:
  float UpperBandGain(const float* upper_echo,
                      const float* noise,
                      const CancellerState& state,
                      const RenderView* front,
                      const RenderView* main,
                      const float* gains) const;

  SuppressionBandMap band_map_;
  BandGainState band_state_;
  float echo_smooth_[kBins];
  int32_t simd_;
  AecxConfig config_;
  bool initial_hold_ = true;
  BlockAverager nearend_average_;
  DominantNearendDetector detector_;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_ECHO_SUPPRESSOR_GAIN_H_
