#include "voice/ns/bark_post_filter.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace nimbra {
namespace {

const float kHypergeometricTable[21] = {
    0.82157f, 1.02017f, 1.20461f, 1.37534f, 1.53363f, 1.68092f, 1.81865f,
    1.94811f, 2.07038f, 2.18638f, 2.29688f, 2.40255f, 2.50391f, 2.60144f,
    2.69551f, 2.78647f, 2.87458f, 2.96015f, 3.04333f, 3.12431f, 3.20326f};

// Bands that enter the frame's speech-presence estimate.
constexpr int kBarkPresenceBands = 18;

}  // namespace

float BarkFromHz(float hz) {
  const float a = 0.00074f * hz;
  const float b = hz * hz * 1.85e-8f;
  return static_cast<float>(13.1 * atan(static_cast<double>(a)) +
                            2.24 * atan(static_cast<double>(b)) +
                            static_cast<double>(0.0001f * hz));
}

BarkFilterBank* BarkFilterBankCreate(int band_count,
                                     int bin_count,
                                     float sample_rate) {
  if (band_count < 2 || bin_count < 1 || !(sample_rate > 0.0f)) {
    return nullptr;
  }
  BarkFilterBank* bank =
      static_cast<BarkFilterBank*>(calloc(1, sizeof(BarkFilterBank)));
  if (bank == nullptr) {
    return nullptr;
  }
  const size_t bins = static_cast<size_t>(bin_count);
  bank->left_index = static_cast<int32_t*>(calloc(bins, sizeof(int32_t)));
  bank->right_index = static_cast<int32_t*>(calloc(bins, sizeof(int32_t)));
  bank->left_weight = static_cast<float*>(calloc(bins, sizeof(float)));
  bank->right_weight = static_cast<float*>(calloc(bins, sizeof(float)));
  bank->scaling = static_cast<float*>(
      calloc(static_cast<size_t>(band_count), sizeof(float)));
  bank->band_count = band_count;
  bank->bin_count = bin_count;
  if (bank->left_index == nullptr || bank->right_index == nullptr ||
      bank->left_weight == nullptr || bank->right_weight == nullptr ||
      bank->scaling == nullptr) {
    BarkFilterBankDestroy(bank);
    return nullptr;
  }
  const float top = BarkFromHz(sample_rate * 0.5f);
  const float step = top / static_cast<float>(band_count - 1);
  for (int i = 0; i < bin_count; ++i) {
    const float hz = sample_rate / (2.0f * static_cast<float>(bin_count)) *
                     static_cast<float>(i);
    const float bark = BarkFromHz(hz);
    if (bark > top) {
      break;
    }
    const int k = static_cast<int>(floorf(bark / step));
    int left;
    float v;
    if (k <= band_count - 2) {
      left = k;
      v = (bark - static_cast<float>(k) * step) / step;
    } else {
      left = band_count - 2;
      v = 1.0f;
    }
    bank->left_index[i] = left;
    bank->right_index[i] = left + 1;
    bank->left_weight[i] = 1.0f - v;
    bank->right_weight[i] = v;
  }
  for (int b = 0; b < band_count; ++b) {
    float sum = 0.0f;
    for (int i = 0; i < bin_count; ++i) {
      if (bank->left_index[i] == b) {
        sum += bank->left_weight[i];
      }
      if (bank->right_index[i] == b) {
        sum += bank->right_weight[i];
      }
    }
    bank->scaling[b] = sum > 0.0f ? 1.0f / sum : 0.0f;
  }
  return bank;
}

void BarkFilterBankDestroy(BarkFilterBank* bank) {
  if (bank == nullptr) {
    return;
  }
  free(bank->left_index);
  free(bank->right_index);
  free(bank->left_weight);
  free(bank->right_weight);
  free(bank->scaling);
  free(bank);
}

void BarkFilterBankToBands(const BarkFilterBank* bank,
                           const float* bins,
                           float* bands) {
  for (int b = 0; b < bank->band_count; ++b) {
    bands[b] = 0.0f;
  }
  for (int i = 0; i < bank->bin_count; ++i) {
    bands[bank->left_index[i]] += bank->left_weight[i] * bins[i];
    bands[bank->right_index[i]] += bank->right_weight[i] * bins[i];
  }
}

void BarkFilterBankToBins(const BarkFilterBank* bank,
                          const float* bands,
                          float* bins) {
  for (int i = 0; i < bank->bin_count; ++i) {
    bins[i] = bands[bank->left_index[i]] * bank->left_weight[i] +
              bands[bank->right_index[i]] * bank->right_weight[i];
  }
}

float HypergeometricGain(float x) {
  // Negative and NaN arguments take the value of the k < 0 branch; large
  // ones the asymptote (also keeps the index conversion in range).
  if (!(x >= 0.0f)) {
    return 1.0f;
  }
  if (x >= 10.0f) {
    return 1.0f + 0.1296f / x;
  }
  const int k = static_cast<int>(floorf(2.0f * x));
  if (k > 19) {
    return 1.0f + 0.1296f / x;
  }
  const float t = 2.0f * x - static_cast<float>(k);
  return ((1.0f - t) * kHypergeometricTable[k] +
          t * kHypergeometricTable[k + 1]) /
         sqrtf(x + 0.0001f);
}

int BarkPostFilterInit(BarkPostFilter* filter, int sample_rate) {
  BarkPostFilterRelease(filter);
  memset(filter, 0, sizeof(*filter));
  for (int i = 0; i < kBarkBinCount; ++i) {
    filter->slow_prior[i] = 1.0f;
  }
  filter->floor_db = -50;
  filter->bin_count = kBarkBinCount;
  filter->bank = BarkFilterBankCreate(kBarkBandCount, kBarkBinCount,
                                      static_cast<float>(sample_rate));
  return filter->bank != nullptr ? 0 : -1;
}

void BarkPostFilterRelease(BarkPostFilter* filter) {
  BarkFilterBankDestroy(filter->bank);
  filter->bank = nullptr;
}

void BarkPostFilterGain(const float* noise,
                        int frame_counter,
                        BarkPostFilter* filter,
                        const float* power,
                        float* gains) {
  constexpr int n = kBarkBinCount;
  if (filter->bank == nullptr) {
    for (int i = 0; i < n; ++i) {
      gains[i] = 1.0f;
    }
    return;
  }
  float* input = filter->band_input;
  for (int i = 0; i < n; ++i) {
    input[i] = power[i];
    filter->noise_power[i] = noise[i] * noise[i];
  }
  BarkFilterBankToBands(filter->bank, input, input + n);
  BarkFilterBankToBands(filter->bank, filter->noise_power,
                        filter->noise_power + n);
  if (frame_counter == 1) {
    memcpy(filter->old_power, input, sizeof(filter->old_power));
  }
  for (int i = 0; i < kBarkEntryCount; ++i) {
    const float t = filter->noise_power[i] + 1.0f;
    filter->posterior[i] = std::min(input[i] / t - 1.0f, 100.0f);
    const float old = filter->old_power[i];
    const float r = old / (old + t);
    const float a = 0.1f + 0.89f * r * r;
    filter->prior[i] = std::min(
        (1.0f - a) * old / t + a * std::max(0.0f, filter->posterior[i]),
        100.0f);
  }
  float* zeta = filter->zeta;
  const float* prior = filter->prior;
  zeta[0] = 0.7f * zeta[0] + 0.3f * prior[0];
  for (int i = 1; i < n - 1; ++i) {
    zeta[i] = 0.7f * zeta[i] + 0.15f * prior[i] + 0.075f * prior[i - 1] +
              0.075f * prior[i + 1];
  }
  for (int i = n - 1; i < kBarkEntryCount; ++i) {
    zeta[i] = 0.7f * zeta[i] + 0.3f * prior[i];
  }
  for (int i = 0; i < n; ++i) {
    filter->slow_prior[i] = 0.99f * filter->slow_prior[i] + 0.01f * prior[i];
  }
  float z = 0.0f;
  for (int b = 0; b < kBarkPresenceBands; ++b) {
    z += zeta[n + b];
  }
  z /= static_cast<float>(kBarkPresenceBands);
  // 0.15 / z grows without bound as z falls to 0: the limit is 0.1.
  const float presence = z > 0.0f ? 0.1f + 0.899f / (1.0f + 0.15f / z) : 0.1f;
  const float floor_factor =
      expf(static_cast<float>(filter->floor_db) * 0.2302585f);
  for (int b = n; b < kBarkEntryCount; ++b) {
    const float noise_power = filter->noise_power[b];
    filter->gain_floor[b] =
        sqrtf(floor_factor * noise_power) / sqrtf(noise_power + 1.0f);
  }
  for (int b = n; b < kBarkEntryCount; ++b) {
    const float ratio = prior[b] / (prior[b] + 1.0f);
    const float theta = (filter->posterior[b] + 1.0f) * ratio;
    float gain = std::min(1.0f, ratio * HypergeometricGain(theta));
    filter->old_power[b] =
        0.2f * filter->old_power[b] + 0.8f * gain * gain * input[b];
    const float p1 =
        zeta[b] > 0.0f ? 0.199f + 0.8f / (1.0f + 0.15f / zeta[b]) : 0.199f;
    const float q = 1.0f - presence * p1;
    const float presence_gain =
        1.0f / (1.0f + (q / (1.0f - q)) * (1.0f + prior[b]) * expf(-theta));
    gain = std::max(gain, filter->gain_floor[b]);
    filter->gain[b] = gain;
    const float mixed = sqrtf(filter->gain_floor[b]) * (1.0f - presence_gain) +
                        sqrtf(gain) * presence_gain;
    filter->second_gain[b] = mixed * mixed;
  }
  BarkFilterBankToBins(filter->bank, filter->second_gain + n,
                       filter->second_gain);
  for (int i = 0; i < n; ++i) {
    float g = std::min(filter->second_gain[i], 1.0f);
    const float s = filter->slow_prior[i];
    g += (1.0f - g) * 0.2f * s / (s + 1.0f);
    gains[i] = g;
  }
}

}  // namespace nimbra
