/*
 * SpectralGainApplier: the last step of the echo remover in each block.
 * Weights the retained spectrum X (the subtractor's error spectrum, or the
 * capture spectrum) with the suppression gain G, fills what the gain took
 * away with comfort noise N weighted by sqrt(1 - G^2), and, once the echo
 * is strongly attenuated (held ratio above 4) and little high-frequency
 * content is left, softly mutes the kept spectrum at low levels. Spectra are
 * split records of 514 floats (real parts of bins 0..256, then imaginary
 * parts); gains and powers hold 257 floats.
 *
 * Keeps a held suppression ratio (capture level over output level) that the
 * remover turns into its echo state. One owner, capture thread only.
 */
#ifndef VOICE_AEC_AECX_SPECTRAL_GAIN_APPLIER_H_
#define VOICE_AEC_AECX_SPECTRAL_GAIN_APPLIER_H_

#include <stdint.h>

namespace nbr {

class SpectralGainApplier {
 public:
  static constexpr int kBins = 257;
  static constexpr int32_t kMaxCount = 1000;

  SpectralGainApplier(int simd, int rate) : simd_(simd), rate_(rate) {}

  // `capture_level` is the canceller state's slow capture level. Fills `y`
  // (514 floats) and `p` (257 floats, |G X|^2). Null arguments are logged
  // and leave the state unchanged.
  void Apply(const float* n,
             const float* g,
             const float* x,
             int simd,
             float capture_level,
             float* y,
             float* p);

  // 10 log10 of this block's instantaneous ratio (not the held one).
  float GetRatioDb() const { return ratio_db_; }

  int32_t count() const { return count_; }
  float low_level() const { return low_level_; }
  float high_level() const { return high_level_; }
  float output_level() const { return output_level_; }
  float ratio() const { return ratio_; }
  int rate() const { return rate_; }

 private:
  int32_t count_ = 0;
  float low_level_ = 0.0f;
  float high_level_ = 0.0f;
  int32_t simd_;
  int32_t rate_;
  float output_level_ = 0.0f;
  float ratio_ = 0.0f;
  float ratio_db_ = 0.0f;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_SPECTRAL_GAIN_APPLIER_H_
