#include "voice/effects/hrir_set.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

namespace nbr {

namespace hrir_set_internal {

constexpr double kRadiansPerDegree = 0.017453292519943295;

void CopyEntry(const HrirEntry& entry, HrirPair* pair) {
  memcpy(pair->left, entry.left, sizeof(float) * entry.taps);
  memcpy(pair->right, entry.right, sizeof(float) * entry.taps);
  pair->left_delay = entry.left_delay;
  pair->right_delay = entry.right_delay;
}

}  // namespace hrir_set_internal

HrirSet* hrir_set_create() {
  HrirSet* set = static_cast<HrirSet*>(calloc(1, sizeof(HrirSet)));
  if (set == nullptr)
    return nullptr;
  set->entry_count = kHrirEntryCount;
  set->taps = kHrirTaps;
  set->sample_rate = 48000.0f;
  set->azimuths = static_cast<float*>(malloc(sizeof(float) * kHrirEntryCount));
  set->entries =
      static_cast<HrirEntry*>(calloc(kHrirEntryCount, sizeof(HrirEntry)));
  set->values = static_cast<float*>(malloc(sizeof(float) * kHrirSetTableSize));
  if (set->azimuths == nullptr || set->entries == nullptr ||
      set->values == nullptr) {
    hrir_set_free(set);
    return nullptr;
  }
  for (size_t i = 0; i < kHrirSetTableSize; ++i)
    set->values[i] = static_cast<float>(kHrirSetTable[i]);
  for (int64_t e = 0; e < kHrirEntryCount; ++e) {
    float* row = set->values + e * kHrirTableStride;
    set->azimuths[e] = static_cast<float>(5 * e);
    HrirEntry& entry = set->entries[e];
    entry.left = row;
    entry.right = row + kHrirTaps;
    entry.taps = kHrirTaps;
    entry.left_delay = static_cast<uint32_t>(row[2 * kHrirTaps]);
    entry.right_delay = static_cast<uint32_t>(row[2 * kHrirTaps + 1]);
  }
  return set;
}

void hrir_set_free(HrirSet* set) {
  if (set == nullptr)
    return;
  free(set->entries);
  free(set->azimuths);
  free(set->values);
  free(set);
}

float hrir_set_sample_rate(const HrirSet* set) {
  return set != nullptr ? set->sample_rate : 0.0f;
}

int64_t hrir_set_taps(const HrirSet* set) {
  return set != nullptr ? set->taps : 0;
}

void hrir_set_get_entry(const HrirSet* set, int64_t index, HrirPair* pair) {
  if (set == nullptr || pair == nullptr || index < 0 ||
      index >= set->entry_count || pair->taps < set->entries[index].taps)
    return;
  hrir_set_internal::CopyEntry(set->entries[index], pair);
}

float hrir_set_lookup(const HrirSet* set, HrirPair* pair, float azimuth) {
  if (set == nullptr || pair == nullptr || !isfinite(azimuth) ||
      pair->taps < set->taps || set->entry_count < 1)
    return 0.0f;
  const float s = azimuth >= 0.0f ? 180.0f : -180.0f;
  const float a0 = fmodf(azimuth + s, 360.0f) - s;
  const float a = fabsf(a0);
  bool filled = false;
  for (int64_t e = 0; e < set->entry_count && !filled; ++e) {
    const float b = set->azimuths[e];
    if (b == a) {
      hrir_set_internal::CopyEntry(set->entries[e], pair);
      filled = true;
    } else if (b > a && e > 0) {
      using hrir_set_internal::kRadiansPerDegree;
      const float c = set->azimuths[e - 1];
      const HrirEntry& eb = set->entries[e];
      const HrirEntry& ec = set->entries[e - 1];
      const double sa = sin(a * kRadiansPerDegree);
      const double ca = cos(a * kRadiansPerDegree);
      const double sb = sin(b * kRadiansPerDegree);
      const double cb = cos(b * kRadiansPerDegree);
      const double sc = sin(c * kRadiansPerDegree);
      const double cc = cos(c * kRadiansPerDegree);
      const double den = sb * cc - cb * sc;
      double wb = (sa * cc - ca * sc) / den;
      double wc = (ca * sb - sa * cb) / den;
      const double norm = sqrt(wb * wb + wc * wc);
      if (norm > 0.0) {
        wb /= norm;
        wc /= norm;
      }
      for (int64_t i = 0; i < eb.taps; ++i) {
        pair->left[i] = static_cast<float>(wb * eb.left[i] + wc * ec.left[i]);
        pair->right[i] =
            static_cast<float>(wb * eb.right[i] + wc * ec.right[i]);
      }
      const double span = b - c;
      pair->left_delay = static_cast<uint32_t>((b - a) / span * ec.left_delay +
                                               (a - c) / span * eb.left_delay);
      pair->right_delay = static_cast<uint32_t>(
          (b - a) / span * ec.right_delay + (a - c) / span * eb.right_delay);
      filled = true;
    }
  }
  if (a0 < 0.0f) {
    for (int64_t i = 0; i < set->taps; ++i)
      std::swap(pair->left[i], pair->right[i]);
    std::swap(pair->left_delay, pair->right_delay);
  }
  return a0;
}

HrirPair* hrir_pair_create(int64_t taps) {
  if (taps < 0)
    return nullptr;
  HrirPair* pair = static_cast<HrirPair*>(calloc(1, sizeof(HrirPair)));
  if (pair == nullptr)
    return nullptr;
  const size_t n = taps > 0 ? static_cast<size_t>(taps) : 1;
  pair->left = static_cast<float*>(calloc(n, sizeof(float)));
  pair->right = static_cast<float*>(calloc(n, sizeof(float)));
  if (pair->left == nullptr || pair->right == nullptr) {
    hrir_pair_free(pair);
    return nullptr;
  }
  pair->taps = taps;
  return pair;
}

void hrir_pair_free(HrirPair* pair) {
  if (pair == nullptr)
    return;
  free(pair->left);
  free(pair->right);
  free(pair);
}

}  // namespace nbr
