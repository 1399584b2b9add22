#include "voice/aec/aecx/band_gains.h"

#include <math.h>

#include <algorithm>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

constexpr float kBandGainHypergeometricTable[21] = {
    0.82157f, 1.02017f, 1.20461f, 1.37534f, 1.53363f, 1.68092f, 1.81865f,
    1.94811f, 2.07038f, 2.18638f, 2.29688f, 2.40255f, 2.50391f, 2.60144f,
    2.69551f, 2.78647f, 2.87458f, 2.96015f, 3.04333f, 3.12431f, 3.20326f};

constexpr float kBandEchoLimit = 2.56e11f;

bool UsableEchoBin(float e) {
  return e >= 0.0f && e < kBandEchoLimit;
}

}  // namespace

void AnalyzeBands(const SuppressionBandMap& map, const float* s, float* bands) {
  for (int b = 0; b < SuppressionBandMap::kBands; ++b)
    bands[b] = 0.0f;
  for (int k = 0; k < SuppressionBandMap::kBins; ++k) {
    bands[map.lower_band[k]] += map.lower_weight[k] * s[k];
    bands[map.upper_band[k]] += map.upper_weight[k] * s[k];
  }
}

void SynthesizeBins(const SuppressionBandMap& map,
                    const float* band_gains,
                    float* bins) {
  for (int k = 0; k < SuppressionBandMap::kBins; ++k) {
    bins[k] = band_gains[map.lower_band[k]] * map.lower_weight[k] +
              band_gains[map.upper_band[k]] * map.upper_weight[k];
  }
}

float HypergeometricGain(float theta) {
  const float x2 = 2.0f * theta;
  // Compared as floats first: a NaN or huge theta must not reach the int
  // conversion.
  if (!(x2 >= 0.0f))
    return 1.0f;
  if (x2 >= 20.0f)
    return 1.0f + 0.1296f / theta;
  const int i = static_cast<int>(floorf(x2));
  const float frac = x2 - static_cast<float>(i);
  return ((1.0f - frac) * kBandGainHypergeometricTable[i] +
          frac * kBandGainHypergeometricTable[i + 1]) /
         sqrtf(theta + 0.0001f);
}

void ComputeBandGains(const SuppressionBandMap& map,
                      BandGainState* state,
                      const float* power,
                      const float* echo,
                      float* gains) {
  if (!state || !power || !echo || !gains) {
    nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                           nimbra::kVoiceLogError,
                           "[%s][BandGains][::ComputeBandGains] null argument",
                           nimbra::kVoiceLogModule);
    return;
  }
  constexpr int kBins = BandGainState::kBins;
  constexpr int kBands = BandGainState::kBands;

  const bool use_echo = UsableEchoBin(echo[0]);
  for (int k = 0; k < kBins; ++k) {
    const float e = use_echo && UsableEchoBin(echo[k]) ? echo[k] : 0.0f;
    state->echo_peak[k] = std::max(e, 0.6f * state->echo_peak[k]);
  }

  float band_power[kBands];
  AnalyzeBands(map, power, band_power);
  AnalyzeBands(map, state->echo_peak, state->echo_band);

  float post[kBands];
  float prior[kBands];
  for (int b = 0; b < kBands; ++b) {
    const float e = std::max(state->echo_band[b], 1e-7f);
    const float old = state->old_band_power[b];
    post[b] = std::min(100.0f, band_power[b] / e - 1.0f);
    const float g = old / (e + old);
    const float gamma = 0.79f * g * g + 0.2f;
    prior[b] = (1.0f - gamma) * std::min(100.0f, old / e) +
               gamma * std::max(post[b], 0.0f);
    state->zeta[b] = 0.15f * prior[b] + 0.85f * state->zeta[b];
  }

  float z = 0.0f;
  for (int b = 5; b <= 19; ++b)
    z += state->zeta[b];
  z /= 15.0f;
  const float pf = 0.8f * z / (z + 0.15f) + 0.19f;
  state->frame_presence_smoothed =
      0.3f * pf + 0.7f * state->frame_presence_smoothed;
  const float p_frame = std::min(pf, state->frame_presence_smoothed);

  float band_gain[kBands];
  for (int b = 0; b < kBands; ++b) {
    const float r = prior[b] / (prior[b] + 1.0f);
    const float theta = r * (post[b] + 1.0f);
    const float mm = HypergeometricGain(theta);
    const float p1 = 0.89f * state->zeta[b] / (state->zeta[b] + 0.15f) + 0.1f;
    const float q = std::min(0.99f, 1.0f - p1 * p_frame);
    state->absence_smoothed[b] = 0.15f * q + 0.85f * state->absence_smoothed[b];
    const float u = std::max(q, state->absence_smoothed[b]);
    float v = 0.001f;
    if (u < 0.95f)
      v = 1.0f / (1.0f + (u / (1.0f - u)) * (1.0f + prior[b]) * expf(-theta));
    const float w = std::min(1.0f, r * mm);
    band_gain[b] = std::min(1.0f, w * v * v);
    const float a = 0.8f * q + 0.19f;
    state->old_band_power[b] =
        (1.0f - a) * w * w * band_power[b] + a * state->old_band_power[b];
  }

  SynthesizeBins(map, band_gain, gains);
  gains[kBins] = 1.0f;
}

}  // namespace nbr
