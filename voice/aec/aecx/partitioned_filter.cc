#include "voice/aec/aecx/partitioned_filter.h"

#include <string.h>

#include "voice/base/voice_log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nbr {
namespace {

constexpr int32_t kPfBins = kAecxPowerBins;
constexpr int32_t kPfStride = SplitSpectrum::kStride;
// Bins the vector forms handle four at a time; bin 256 goes apart.
constexpr int32_t kPfVectorBins = 256;

int32_t WrapPosition(int32_t position, int32_t size) {
  return RingOffset(position, 0, size);
}

void AccumulateBinsPlain(const SplitSpectrum& h,
                         const SplitSpectrum& x,
                         SplitSpectrum* s,
                         int32_t first_bin) {
  for (int32_t k = first_bin; k < kPfBins; ++k) {
    const float xr = x.values[k];
    const float xi = x.values[kPfStride + k];
    const float hr = h.values[k];
    const float hi = h.values[kPfStride + k];
    s->values[k] += xr * hr - xi * hi;
    s->values[kPfStride + k] += xr * hi + xi * hr;
  }
}

void UpdateBinsPlain(const SplitSpectrum& g,
                     const SplitSpectrum& x,
                     SplitSpectrum* h,
                     int32_t first_bin) {
  for (int32_t k = first_bin; k < kPfBins; ++k) {
    const float gr = g.values[k];
    const float gi = g.values[kPfStride + k];
    const float xr = x.values[k];
    const float xi = x.values[kPfStride + k];
    h->values[k] += gr * xr + gi * xi;
    h->values[kPfStride + k] += gi * xr - gr * xi;
  }
}

void PowerBinsPlain(const SplitSpectrum& h,
                    AecxPowerSpectrum* out,
                    int32_t first_bin) {
  for (int32_t k = first_bin; k < kPfBins; ++k) {
    const float re = h.values[k];
    const float im = h.values[kPfStride + k];
    (*out)[k] = re * re + im * im;
  }
}

#if defined(__SSE2__)

// The same operations in the same order as the plain forms, four bins at a
// time (SSE2 has no fused multiply-add), so both give equal values.
void AccumulateBinsSse2(const SplitSpectrum& h,
                        const SplitSpectrum& x,
                        SplitSpectrum* s) {
  for (int32_t k = 0; k < kPfVectorBins; k += 4) {
    const __m128 xr = _mm_loadu_ps(&x.values[k]);
    const __m128 xi = _mm_loadu_ps(&x.values[kPfStride + k]);
    const __m128 hr = _mm_loadu_ps(&h.values[k]);
    const __m128 hi = _mm_loadu_ps(&h.values[kPfStride + k]);
    const __m128 re = _mm_sub_ps(_mm_mul_ps(xr, hr), _mm_mul_ps(xi, hi));
    const __m128 im = _mm_add_ps(_mm_mul_ps(xr, hi), _mm_mul_ps(xi, hr));
    _mm_storeu_ps(&s->values[k], _mm_add_ps(_mm_loadu_ps(&s->values[k]), re));
    _mm_storeu_ps(&s->values[kPfStride + k],
                  _mm_add_ps(_mm_loadu_ps(&s->values[kPfStride + k]), im));
  }
  AccumulateBinsPlain(h, x, s, kPfVectorBins);
}

void UpdateBinsSse2(const SplitSpectrum& g,
                    const SplitSpectrum& x,
                    SplitSpectrum* h) {
  for (int32_t k = 0; k < kPfVectorBins; k += 4) {
    const __m128 gr = _mm_loadu_ps(&g.values[k]);
    const __m128 gi = _mm_loadu_ps(&g.values[kPfStride + k]);
    const __m128 xr = _mm_loadu_ps(&x.values[k]);
    const __m128 xi = _mm_loadu_ps(&x.values[kPfStride + k]);
    const __m128 re = _mm_add_ps(_mm_mul_ps(gr, xr), _mm_mul_ps(gi, xi));
    const __m128 im = _mm_sub_ps(_mm_mul_ps(gi, xr), _mm_mul_ps(gr, xi));
    _mm_storeu_ps(&h->values[k], _mm_add_ps(_mm_loadu_ps(&h->values[k]), re));
    _mm_storeu_ps(&h->values[kPfStride + k],
                  _mm_add_ps(_mm_loadu_ps(&h->values[kPfStride + k]), im));
  }
  UpdateBinsPlain(g, x, h, kPfVectorBins);
}

void PowerBinsSse2(const SplitSpectrum& h, AecxPowerSpectrum* out) {
  for (int32_t k = 0; k < kPfVectorBins; k += 4) {
    const __m128 re = _mm_loadu_ps(&h.values[k]);
    const __m128 im = _mm_loadu_ps(&h.values[kPfStride + k]);
    _mm_storeu_ps(&(*out)[k],
                  _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
  }
  PowerBinsPlain(h, out, kPfVectorBins);
}

void SumBinsSse2(const AecxPowerSpectrum& in, AecxPowerSpectrum* out) {
  for (int32_t k = 0; k < kPfVectorBins; k += 4) {
    _mm_storeu_ps(&(*out)[k],
                  _mm_add_ps(_mm_loadu_ps(&(*out)[k]), _mm_loadu_ps(&in[k])));
  }
  (*out)[kPfVectorBins] += in[kPfVectorBins];
}

constexpr bool kPfHaveSse2 = true;

#else

void AccumulateBinsSse2(const SplitSpectrum& h,
                        const SplitSpectrum& x,
                        SplitSpectrum* s) {
  AccumulateBinsPlain(h, x, s, 0);
}
void UpdateBinsSse2(const SplitSpectrum& g,
                    const SplitSpectrum& x,
                    SplitSpectrum* h) {
  UpdateBinsPlain(g, x, h, 0);
}
void PowerBinsSse2(const SplitSpectrum& h, AecxPowerSpectrum* out) {
  PowerBinsPlain(h, out, 0);
}
void SumBinsSse2(const AecxPowerSpectrum& in, AecxPowerSpectrum* out) {
  for (int32_t k = 0; k < kPfBins; ++k)
    (*out)[k] += in[k];
}

constexpr bool kPfHaveSse2 = false;

#endif

bool UseVector(int simd) {
  return kPfHaveSse2 && simd != 0;
}

}  // namespace

namespace partitioned_filter_internal {

void AccumulateFilter(const SplitSpectrum* h,
                      size_t count,
                      const SplitSpectrum* ring,
                      int32_t ring_size,
                      int32_t position,
                      SplitSpectrum* s,
                      int simd) {
  if (count == 0 || ring == nullptr || ring_size <= 0)
    return;
  if (!UseVector(simd)) {
    int32_t x = position;
    for (size_t p = 0; p < count; ++p) {
      AccumulateBinsPlain(h[p], ring[x], s, 0);
      x = x + 1 >= ring_size ? 0 : x + 1;
    }
    return;
  }
  // Runs from the position to the end of the ring, then from its start.
  size_t p = 0;
  int32_t x = position;
  while (p < count) {
    const size_t run = static_cast<size_t>(ring_size - x);
    const size_t end = count - p < run ? count : p + run;
    for (; p < end; ++p, ++x)
      AccumulateBinsSse2(h[p], ring[x], s);
    x = 0;
  }
}

void UpdateCoefficients(const SplitSpectrum& g,
                        const SplitSpectrum* ring,
                        int32_t ring_size,
                        int32_t position,
                        SplitSpectrum* h,
                        size_t count,
                        int simd) {
  if (count == 0 || ring == nullptr || ring_size <= 0)
    return;
  if (!UseVector(simd)) {
    int32_t x = position;
    for (size_t p = 0; p < count; ++p) {
      UpdateBinsPlain(g, ring[x], &h[p], 0);
      x = x + 1 >= ring_size ? 0 : x + 1;
    }
    return;
  }
  size_t p = 0;
  int32_t x = position;
  while (p < count) {
    const size_t run = static_cast<size_t>(ring_size - x);
    const size_t end = count - p < run ? count : p + run;
    for (; p < end; ++p, ++x)
      UpdateBinsSse2(g, ring[x], &h[p]);
    x = 0;
  }
}

}  // namespace partitioned_filter_internal

PartitionedFilter::PartitionedFilter(uint64_t partition_count, int simd)
    : simd_(simd != 0 ? 1 : 0),
      partition_count_(partition_count),
      coefficients_(partition_count),
      partition_power_(partition_count) {
  Reset();
  smoothed_render_power_.fill(0.0f);
  memset(gain_.values, 0, sizeof(gain_.values));
}

PartitionedFilter::~PartitionedFilter() = default;

void PartitionedFilter::Reset() {
  for (SplitSpectrum& h : coefficients_)
    memset(h.values, 0, sizeof(h.values));
  for (AecxPowerSpectrum& p : partition_power_)
    p.fill(0.0f);
  power_sum_.fill(0.0f);
}

bool PartitionedFilter::RingUsable(const SplitSpectrum* ring,
                                   int32_t ring_size,
                                   const char* operation,
                                   bool* logged) const {
  if (partition_count_ == 0 || (ring != nullptr && ring_size > 0))
    return true;
  if (!*logged) {
    *logged = true;
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] render ring of size %d refused for %llu partitions",
        nimbra::kVoiceLogModule, "PartitionedFilter", operation,
        static_cast<int>(ring_size),
        static_cast<unsigned long long>(partition_count_));
  }
  return false;
}

int PartitionedFilter::Filter(const SplitSpectrum* ring,
                              int32_t ring_size,
                              SplitSpectrum* s,
                              int32_t position) const {
  if (s == nullptr)
    return -1;
  memset(s->values, 0, sizeof(s->values));
  if (!RingUsable(ring, ring_size, "Filter", &filter_refusal_logged_))
    return -1;
  partitioned_filter_internal::AccumulateFilter(
      coefficients_.data(), coefficients_.size(), ring, ring_size,
      WrapPosition(position, ring_size), s, simd_);
  return 0;
}

void PartitionedFilter::Adapt(const SplitSpectrum* ring,
                              int32_t ring_size,
                              const uint64_t* mask,
                              const float* mu,
                              const SplitSpectrum& e,
                              int32_t position,
                              const float* x2,
                              int64_t a) {
  if (mask == nullptr || mu == nullptr || x2 == nullptr)
    return;
  if (!RingUsable(ring, ring_size, "Adapt", &adapt_refusal_logged_))
    return;
  const float scale = static_cast<float>(a < 1 ? 1 : a);
  for (int32_t k = 0; k < kPfBins; ++k) {
    if (mask[k] == 0 || !(x2[k] > kMinAdaptPower)) {
      gain_.values[k] = 0.0f;
      gain_.values[kPfStride + k] = 0.0f;
      continue;
    }
    float& smoothed = smoothed_render_power_[k];
    smoothed = 0.15f * x2[k] + 0.85f * smoothed;
    // A sudden render onset normalises by the new power instead.
    const float d =
        mu[k] * x2[k] > smoothed ? 1.001f * x2[k] / mu[k] : smoothed;
    const float factor = mu[k] / (scale * d);
    gain_.values[k] = e.values[k] * factor;
    gain_.values[kPfStride + k] = e.values[kPfStride + k] * factor;
  }
  partitioned_filter_internal::UpdateCoefficients(
      gain_, ring, ring_size, WrapPosition(position, ring_size),
      coefficients_.data(), coefficients_.size(), simd_);
  ComputePartitionPower(coefficients_.data(), coefficients_.size(),
                        partition_power_.data(), simd_);
  SumPartitionPower(partition_power_.data(), partition_power_.size(),
                    &power_sum_, simd_);
}

void PartitionedFilter::ComputePartitionPower(const SplitSpectrum* coefficients,
                                              size_t count,
                                              AecxPowerSpectrum* out,
                                              int simd) {
  if (coefficients == nullptr || out == nullptr)
    return;
  const bool vector = UseVector(simd);
  for (size_t p = 0; p < count; ++p) {
    if (vector)
      PowerBinsSse2(coefficients[p], &out[p]);
    else
      PowerBinsPlain(coefficients[p], &out[p], 0);
  }
}

void PartitionedFilter::SumPartitionPower(const AecxPowerSpectrum* powers,
                                          size_t count,
                                          AecxPowerSpectrum* out,
                                          int simd) {
  if (out == nullptr)
    return;
  out->fill(0.0f);
  if (powers == nullptr)
    return;
  const bool vector = UseVector(simd);
  for (size_t p = 0; p < count; ++p) {
    if (vector) {
      SumBinsSse2(powers[p], out);
    } else {
      for (int32_t k = 0; k < kPfBins; ++k)
        (*out)[k] += powers[p][k];
    }
  }
}

}  // namespace nbr
