#include "voice/ns/denoiser_features.h"

#include <algorithm>
#include <cmath>

namespace nbr {

void BandDct(const float* in, float* out) {
  const DenoiserTables& tables = GetDenoiserTables();
  for (int i = 0; i < kDenoiserBandCount; ++i) {
    float sum = 0.f;
    for (int j = 0; j < kDenoiserBandCount; ++j) {
      sum += in[j] * tables.dct_table[j][i];
    }
    out[i] = sum * 0.30151135f;
  }
}

float ComputeDenoiserLogSpectrum(const float* ex, float* log_spectrum) {
  float log_max = -2.f;
  float follow = -2.f;
  float energy = 0.f;
  for (int b = 0; b < kDenoiserBandCount; ++b) {
    float l = static_cast<float>(std::log10(static_cast<double>(ex[b]) + 0.01));
    l = std::max(log_max - 7.f, std::max(follow - 1.5f, l));
    log_max = std::max(log_max, l);
    follow = std::max(follow - 1.5f, l);
    energy += ex[b];
    log_spectrum[b] = l;
  }
  return energy;
}

bool ComputeDenoiserFeatures(DenoiserState* state,
                             const float* ex,
                             const float* exp,
                             int period,
                             float* features) {
  float c[kDenoiserBandCount];
  BandDct(exp, c);
  for (int i = 0; i < 6; ++i) {
    features[34 + i] = c[i];
  }
  features[34] -= 1.3f;
  features[35] -= 0.9f;
  features[40] = 0.01f * static_cast<float>(period - 300);

  float log_spectrum[kDenoiserBandCount];
  const float energy = ComputeDenoiserLogSpectrum(ex, log_spectrum);
  if (energy < 0.04f) {
    for (int i = 0; i < kDenoiserFeatureCount; ++i) {
      features[i] = 0.f;
    }
    return true;
  }

  BandDct(log_spectrum, c);
  c[0] -= 12.f;
  c[1] -= 4.f;
  const int index = state->cepstral_index;
  float* c0 = state->cepstral_memory[index];
  const float* c1 =
      state->cepstral_memory[(index + kDenoiserCepstralSlots - 1) %
                             kDenoiserCepstralSlots];
  const float* c2 =
      state->cepstral_memory[(index + kDenoiserCepstralSlots - 2) %
                             kDenoiserCepstralSlots];
  for (int i = 0; i < kDenoiserBandCount; ++i) {
    c0[i] = c[i];
  }
  state->cepstral_index = (index + 1) % kDenoiserCepstralSlots;
  for (int i = 0; i < kDenoiserBandCount; ++i) {
    features[i] = c[i];
  }
  for (int i = 0; i < 6; ++i) {
    features[i] = c0[i] + c1[i] + c2[i];
    features[22 + i] = c0[i] - c2[i];
    features[28 + i] = c0[i] - 2.f * c1[i] + c2[i];
  }

  float variability = 0.f;
  for (int i = 0; i < kDenoiserCepstralSlots; ++i) {
    float min_dist = 1e15f;
    for (int j = 0; j < kDenoiserCepstralSlots; ++j) {
      if (j == i) {
        continue;
      }
      float dist = 0.f;
      for (int k = 0; k < kDenoiserBandCount; ++k) {
        const float d =
            state->cepstral_memory[i][k] - state->cepstral_memory[j][k];
        dist += d * d;
      }
      min_dist = std::min(min_dist, dist);
    }
    variability += min_dist;
  }
  features[41] = variability * 0.125f - 2.1f;
  return false;
}

}  // namespace nbr
