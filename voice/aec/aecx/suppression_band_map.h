/*
 * SuppressionBandMap: spreads each of the first 256 bins of a 512-point
 * spectrum at 16 kHz over two neighbouring critical bands (24 bands of
 * 0.91881967 Bark each) with complementary weights. The band suppression
 * gain works on these bands instead of the 257 bins.
 *
 * The owner keeps the band gain's working state next to the table. Build
 * zeroes that whole state; Clear zeroes only its frame-level smoothing (the
 * smoothed frame speech presence). Either takes nullptr to leave the state
 * alone. Plain data: one owner, no locking.
 */
#ifndef VOICE_AEC_AECX_SUPPRESSION_BAND_MAP_H_
#define VOICE_AEC_AECX_SUPPRESSION_BAND_MAP_H_

#include <stdint.h>

namespace nbr {

struct BandGainState;

struct SuppressionBandMap {
  static constexpr int kBins = 256;
  static constexpr int kBands = 24;

  int32_t lower_band[kBins];
  float lower_weight[kBins];
  int32_t upper_band[kBins];
  float upper_weight[kBins];
  int16_t band_count;

  // band_count = 0; the state's frame-level smoothing = 0 when given.
  void Clear(BandGainState* state);
  // Fills the four arrays, band_count = 24, zeroes the state when given.
  void Build(BandGainState* state);
  // The table holds no resources; kept for the owner's destructor.
  void Release() {}
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_SUPPRESSION_BAND_MAP_H_
