/*
 * ComputeBandGains: per-bin echo suppression gains from a signal power
 * spectrum and a residual-echo spectrum. An MMSE short-time spectral
 * amplitude estimator with speech-presence probability, evaluated in the 24
 * overlapping critical bands of a SuppressionBandMap and interpolated back to
 * the bins; the residual echo takes the place of the noise.
 *
 * The echo suppressor gain keeps a BandGainState next to its band map (the
 * map's Build zeroes it) and calls this once per frame on one thread.
 * A residual echo whose first bin is negative, not finite or at least
 * 2.56e11 is ignored for the whole frame; any other unusable echo bin counts
 * as 0, so the held peaks never turn into NaN.
 */
#ifndef VOICE_AEC_AECX_BAND_GAINS_H_
#define VOICE_AEC_AECX_BAND_GAINS_H_

#include "voice/aec/aecx/suppression_band_map.h"

namespace nbr {

struct BandGainState {
  static constexpr int kBins = SuppressionBandMap::kBins;
  static constexpr int kBands = SuppressionBandMap::kBands;

  float echo_peak[kBins];
  float echo_band[kBands];
  float old_band_power[kBands];
  float zeta[kBands];
  float absence_smoothed[kBands];
  float frame_presence_smoothed;
};

// B[b] = sum over bins k of the weights of k in band b times s[k]
// (256 bins in, 24 bands out).
void AnalyzeBands(const SuppressionBandMap& map, const float* s, float* bands);
// g[k] = G of k's lower band times its lower weight plus G of its upper band
// times its upper weight (24 bands in, 256 bins out).
void SynthesizeBins(const SuppressionBandMap& map,
                    const float* band_gains,
                    float* bins);
// The MMSE amplitude gain's hypergeometric factor M(theta), from a 21-entry
// table for theta below 10 and its asymptote beyond.
float HypergeometricGain(float theta);

// `power`: 256 floats; `echo`: 257 floats (bin 256 unused); `gains`: 257
// floats, written (bin 256 is always 1). Null arguments are logged and
// leave the state and gains untouched.
void ComputeBandGains(const SuppressionBandMap& map,
                      BandGainState* state,
                      const float* power,
                      const float* echo,
                      float* gains);

}  // namespace nbr

#endif  // VOICE_AEC_AECX_BAND_GAINS_H_
