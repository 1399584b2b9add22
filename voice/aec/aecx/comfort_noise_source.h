/*
 * ComfortNoiseSource: tracks the stationary background noise of the capture
 * signal in the 257-bin domain and synthesises two random-phase noise
 * spectra from it each frame: one shaped bin by bin for the lowest band and
 * one flat spectrum (the mean amplitude of bins 128..256) for the upper
 * bands. Spectra are split records of 514 floats: real parts of bins
 * 0..256, then their imaginary parts.
 *
 * A fast-starting initial estimate shapes the noise for the first 1000
 * learning updates, then the slowly tracking floor estimate alone does.
 * Both are kept at or above 440. While the capture is saturated nothing is
 * learnt, but noise is still generated. The echo remover owns one and calls
 * it from its capture thread only.
 */
#ifndef VOICE_AEC_AECX_COMFORT_NOISE_SOURCE_H_
#define VOICE_AEC_AECX_COMFORT_NOISE_SOURCE_H_

#include <stdint.h>

#include <memory>

namespace nbr {

class CancellerState;

class ComfortNoiseSource {
 public:
  static constexpr int kBins = 257;
  static constexpr int kSpectrumFloats = 2 * kBins;
  static constexpr int kInitialUpdates = 1000;

  // `simd` selects an implementation only; results are the same.
  explicit ComfortNoiseSource(int simd);
  ~ComfortNoiseSource();
  ComfortNoiseSource(const ComfortNoiseSource&) = delete;
  ComfortNoiseSource& operator=(const ComfortNoiseSource&) = delete;

  // Learns unless the canceller state's capture of this frame is saturated;
  // `y2` is the capture power spectrum (257 floats). Writes `n_low` and
  // `n_high` (514 floats each). Null arguments are logged and ignored.
  void Generate(const CancellerState& state,
                const float* y2,
                float* n_low,
                float* n_high);

  int32_t seed() const { return seed_; }
  int32_t updates() const { return updates_; }
  bool has_initial_estimate() const { return initial_estimate_ != nullptr; }
  // Bin k of the initial estimate, or 0 once it has been dropped.
  float initial_estimate(int k) const {
    return initial_estimate_ ? initial_estimate_[k] : 0.0f;
  }
  const float* noise() const { return noise_; }
  const float* floor_estimate() const { return floor_estimate_; }

 private:
  int32_t simd_;
  int32_t seed_ = 42;
  std::unique_ptr<float[]> initial_estimate_;
  float noise_[kBins];
  float floor_estimate_[kBins];
  int32_t updates_ = 0;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_COMFORT_NOISE_SOURCE_H_
