/*
 * CoherenceDetector: per-bin coherence between the capture spectrum and a
 * reference spectrum (the render spectrum at the estimated echo delay),
 * taken over the last three frames, and the two per-bin permission masks
 * it gives the adaptive filters: where capture and render are coherent the
 * capture is echo and the filters may adapt.
 *
 * Per frame the echo remover calls SelectReference() (which render spectrum
 * is the reference), SetThresholds() and Update(). Update() stores |A|^2,
 * the capture power and A * conj(B) of this frame in one of three slots and
 * computes c_k = |sum cross|^2 / (sum |A|^2 * sum capture power) per bin; the
 * smoothed coherence follows c_k with weight 0.43. The overall ratio of the
 * band of interest (bins 20..79 after Reset()) rises at once and falls
 * slowly (weight 0.2). While it is above its threshold, the first mask is
 * c_k > main threshold and the second c_k > second threshold; otherwise
 * both are all zeros.
 *
 * A missing reference, or an index outside the given spectra, reads as a
 * silent reference (taken modulo the count when the count is positive).
 * Nothing is allocated. Capture thread of the echo remover only.
 */
#ifndef VOICE_AEC_AECX_COHERENCE_DETECTOR_H_
#define VOICE_AEC_AECX_COHERENCE_DETECTOR_H_

#include <stdint.h>

#include "voice/aec/aecx/aecx_rings.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

class CoherenceDetector {
 public:
  static constexpr int kBins = kAecxPowerBins;
  static constexpr int kFrames = 3;

  // `kind` identifies the detector (0 first, 1 cascade); not read here.
  explicit CoherenceDetector(int32_t kind);

  // Zeroes the coherence, the overall ratio, the frame count and the
  // histories; the band of interest becomes bins 20..79. Kind, reference
  // index and thresholds stay.
  void Reset();

  // With only the front (only the main) reference active: the front (main)
  // view's FftRing read position plus `front_lag` (`main_lag`), modulo the
  // ring size; otherwise, or without that view or ring, `fallback_index`.
  void SelectReference(bool front_active,
                       bool main_active,
                       int32_t front_lag,
                       int32_t main_lag,
                       const RenderView* front,
                       const RenderView* main,
                       int32_t fallback_index);

  // Overall, main and second thresholds: 0.6, 0.6, 0.55 when `relaxed`,
  // else 0.7, 0.7, 0.6.
  void SetThresholds(bool relaxed);

  // One frame. `reference` holds `reference_count` spectra (those of the
  // selected render ring); the capture spectrum and power are the newest of
  // the two rings (at the FftRing's write position). Writes 257 values of 0
  // or 1 into each mask.
  void Update(const SplitSpectrum* reference,
              int32_t reference_count,
              const FftRing& capture_spectra,
              const PowerRing& capture_powers,
              uint64_t* first_mask,
              uint64_t* second_mask);

  const float* coherence() const { return coherence_; }
  float overall() const { return overall_; }
  int32_t kind() const { return kind_; }
  uint64_t frame_count() const { return frame_count_; }
  int32_t first_bin() const { return first_bin_; }
  int32_t end_bin() const { return end_bin_; }
  int32_t reference_index() const { return reference_index_; }
  float overall_threshold() const { return overall_threshold_; }
  float main_threshold() const { return main_threshold_; }
  float second_threshold() const { return second_threshold_; }

 private:
  float coherence_[kBins];
  float overall_ = 0.0f;
  int32_t kind_;
  uint64_t frame_count_ = 0;
  float reference_power_[kFrames][kBins];
  float capture_power_[kFrames][kBins];
  // (re, im) pairs per bin.
  float cross_[kFrames][2 * kBins];
  int32_t first_bin_ = 20;
  int32_t end_bin_ = 20;
  int32_t reference_index_ = 0;
  float overall_threshold_ = 0.8f;
  float main_threshold_ = 0.8f;
  float second_threshold_ = 0.7f;
  // Unsmoothed coherence of the last frame.
  float instant_[kBins];
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_COHERENCE_DETECTOR_H_
