#include "voice/aec/aecx/suppression_band_map.h"

#include <math.h>

#include "voice/aec/aecx/band_gains.h"

namespace nbr {

namespace {
constexpr float kBandMapBarkWidth = 0.91881967f;
constexpr float kBandMapTopBark = 21.132853f;
constexpr float kBandMapHzPerBin = 31.25f;
}  // namespace

void SuppressionBandMap::Clear(BandGainState* state) {
  band_count = 0;
  if (state)
    state->frame_presence_smoothed = 0.0f;
}

void SuppressionBandMap::Build(BandGainState* state) {
  for (int i = 0; i < kBins; ++i) {
    const float f = kBandMapHzPerBin * static_cast<float>(i);
    const float z = 13.1f * atanf(0.00074f * f) +
                    2.24f * atanf(1.85e-8f * f * f) + 0.0001f * f;
    if (z > kBandMapTopBark)
      break;
    const int b = static_cast<int>(floorf(z / kBandMapBarkWidth));
    if (b > kBands - 2) {
      lower_band[i] = kBands - 2;
      lower_weight[i] = 0.0f;
      upper_band[i] = kBands - 1;
      upper_weight[i] = 1.0f;
    } else {
      const float c =
          (z - static_cast<float>(b) * kBandMapBarkWidth) / kBandMapBarkWidth;
      lower_band[i] = b;
      lower_weight[i] = 1.0f - c;
      upper_band[i] = b + 1;
      upper_weight[i] = c;
    }
  }
  band_count = kBands;
  if (state)
    *state = BandGainState();
}

}  // namespace nbr
