/*
 * SuppressionBandMap: spreads each of the first 256 bins of a 512-point
 * spectrum at 16 kHz over two neighbouring critical bands (24 bands of
 * 0.91881967 Bark each) with complementary weights. The band suppression
 * gain works on these bands instead of the 257 bins.
 *
 * The owner keeps the band gain's working state next to the table. Build
 * zeroes that whole state (pass its floats, or nullptr); Clear zeroes only
 * its two-float smoothing pair (or nothing for nullptr). Plain data: one
 * owner, no locking.
 */
#ifndef VOICE_AEC_AECX_SUPPRESSION_BAND_MAP_H_
#define VOICE_AEC_AECX_SUPPRESSION_BAND_MAP_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct SuppressionBandMap {
  static constexpr int kBins = 256;
  static constexpr int kBands = 24;

  int32_t lower_band[kBins];
  float lower_weight[kBins];
  int32_t upper_band[kBins];
  float upper_weight[kBins];
  int16_t band_count;

  // band_count = 0; smoothing_pair[0..1] = 0 when given.
  void Clear(float* smoothing_pair);
  // Fills the four arrays, band_count = 24, zeroes state[0..state_count).
  void Build(float* state, size_t state_count);
  // The table holds no resources; kept for the owner's destructor.
  void Release() {}
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_SUPPRESSION_BAND_MAP_H_
