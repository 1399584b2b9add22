#include "audio/codec/conceal_signal_routines.h"

#include <stdlib.h>

#include <algorithm>

#include "audio/codec/conceal_sample_buffers.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nbr {

namespace conceal_routines_internal {

struct ParabolaRow {
  int16_t position;
  int16_t curvature;
  int16_t slope;
};

const ParabolaRow kParabola[17] = {
    {120, 32, 64},   {140, 44, 75},   {150, 50, 80},   {160, 57, 85},
    {180, 72, 96},   {200, 89, 107},  {210, 98, 112},  {220, 108, 117},
    {240, 128, 128}, {260, 150, 139}, {270, 162, 144}, {280, 174, 149},
    {300, 200, 160}, {320, 228, 171}, {330, 242, 176}, {340, 257, 181},
    {360, 288, 192}};

const int kFit8k[3] = {0, 8, 16};
const int kFit16k[5] = {0, 4, 8, 12, 16};
const int kFit32k[9] = {0, 2, 4, 6, 8, 10, 12, 14, 16};
const int kFit44k[13] = {0, 1, 3, 4, 6, 7, 8, 9, 10, 12, 13, 15, 16};
const int kFit48k[13] = {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16};

const int* FitIndices(int rate) {
  switch (rate) {
    case 8000:
      return kFit8k;
    case 16000:
      return kFit16k;
    case 32000:
      return kFit32k;
    case 44100:
      return kFit44k;
    default:
      return kFit48k;
  }
}

const int16_t kDecim8k[3] = {1229, 1638, 1229};
const int16_t kDecim16k[5] = {614, 819, 1229, 819, 614};
const int16_t kDecim32k[7] = {584, 512, 625, 667, 625, 512, 584};
const int16_t kDecim44k[7] = {1040, 380, 415, 426, 415, 380, 1040};
const int16_t kDecim48k[7] = {1019, 390, 427, 440, 427, 390, 1019};

}  // namespace conceal_routines_internal

int ConcealNorm32(int32_t x) {
  if (x == 0) {
    return 0;
  }
  const uint32_t v =
      x < 0 ? ~static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  if (v == 0) {
    return 31;
  }
  return __builtin_clz(v) - 1;
}

int ConcealBits32(uint32_t x) {
  return x == 0 ? 0 : 32 - __builtin_clz(x);
}

int CorrelateOverflowSafe(const int16_t* first,
                          const int16_t* second,
                          size_t length,
                          size_t lags,
                          int step,
                          int32_t* out) {
  if (length == 0 || lags == 0) {
    return 0;
  }
  // Callers outside the expander may come here first.
  SplInitOnce();
  const int32_t max1 = SplKernels().peak_abs16(first, length);
  const ptrdiff_t offset =
      static_cast<ptrdiff_t>(step) * (static_cast<ptrdiff_t>(lags) - 1);
  const int16_t* start = offset < 0 ? second + offset : second;
  const int32_t max2 = SplKernels().peak_abs16(
      start, length + static_cast<size_t>(offset < 0 ? -offset : offset));
  const int32_t factor =
      (max1 * max2) / (2147483647 / static_cast<int32_t>(length));
  const int shift =
      factor == 0 ? 0 : ConcealBits32(static_cast<uint32_t>(factor));
  SplKernels().cross_correlate(out, first, second, length, lags, shift, step);
  return shift;
}

void FitParabolaPeak(const int16_t* points,
                     int sample_rate,
                     size_t* lag,
                     int16_t* value) {
  using conceal_routines_internal::kParabola;
  const int* fit = conceal_routines_internal::FitIndices(sample_rate);
  const int m =
      static_cast<int>(static_cast<float>(sample_rate) / 8000.0f + 0.5f);
  const int d = sample_rate / 4000;
  const int32_t p0 = points[0];
  const int32_t p1 = points[1];
  const int32_t p2 = points[2];
  const int32_t num = -3 * p0 + 4 * p1 - p2;
  const int32_t den = p0 - 2 * p1 + p2;
  const int32_t t = 120 * num;
  const int32_t stp =
      kParabola[fit[m]].position - kParabola[fit[m - 1]].position;
  const int32_t strt =
      (kParabola[fit[m]].position + kParabola[fit[m - 1]].position) / 2;
  if (t < -den * strt) {
    int flag = 1;
    int16_t lmt = static_cast<int16_t>(strt - stp);
    while (flag < m && t <= -den * lmt) {
      ++flag;
      lmt = static_cast<int16_t>(lmt - stp);
    }
    const auto& row = kParabola[fit[m - flag]];
    *value = static_cast<int16_t>(
        (den * row.curvature + num * row.slope + 256 * p0) / 256);
    *lag = *lag * d - flag;
  } else if (t > -den * (strt + stp)) {
    int flag = 1;
    int16_t lmt = static_cast<int16_t>(strt + 2 * stp);
    while (flag < m && t >= -den * lmt) {
      ++flag;
      lmt = static_cast<int16_t>(lmt + stp);
    }
    const auto& row = kParabola[fit[m + flag]];
    *value = static_cast<int16_t>(
        (den * row.curvature + num * row.slope + 256 * p0) / 256);
    *lag = *lag * d + flag;
  } else {
    *value = static_cast<int16_t>(p1);
    *lag = *lag * d;
  }
}

void FindCorrelationPeaks(int16_t* data,
                          size_t length,
                          size_t peak_count,
                          int sample_rate,
                          size_t* lags,
                          int16_t* values) {
  if (length < 2) {
    return;
  }
  const float m = static_cast<float>(sample_rate) / 8000.0f;
  for (size_t i = 0; i < peak_count; ++i) {
    const size_t p = SplPeakIndex16(data, length - 1);
    size_t lo = 0;
    size_t hi = 0;
    if (i + 1 < peak_count) {
      lo = p < 2 ? 0 : p - 2;
      hi = std::min(length - 1, p + 2);
    }
    if (p != 0 && p != length - 2) {
      lags[i] = p;
      FitParabolaPeak(data + p - 1, sample_rate, &lags[i], &values[i]);
    } else if (p == length - 2) {
      if (data[p] > data[p + 1]) {
        lags[i] = p;
        FitParabolaPeak(data + p - 1, sample_rate, &lags[i], &values[i]);
      } else {
        values[i] = static_cast<int16_t>((data[p] + data[p + 1]) >> 1);
        lags[i] = static_cast<size_t>((2 * p + 1) * m);
      }
    } else {
      values[i] = data[0];
      lags[i] = static_cast<size_t>(2 * p * m);
    }
    if (i + 1 < peak_count) {
      for (size_t k = lo; k <= hi; ++k) {
        data[k] = 0;
      }
    }
  }
}

size_t FindLeastDistortionLag(const int16_t* signal,
                              size_t min_lag,
                              size_t max_lag,
                              size_t length,
                              int32_t* distortion) {
  size_t best_lag = 0;
  int32_t best = 2147483647;
  for (size_t lag = min_lag; lag <= max_lag; ++lag) {
    int32_t d = 0;
    for (size_t j = 0; j < length; ++j) {
      d += abs(signal[j] -
               signal[static_cast<ptrdiff_t>(j) - static_cast<ptrdiff_t>(lag)]);
    }
    if (d < best) {
      best = d;
      best_lag = lag;
    }
  }
  if (distortion) {
    *distortion = best;
  }
  return best_lag;
}

void CrossFadeQ14(const int16_t* first,
                  const int16_t* second,
                  size_t length,
                  int16_t* mix_factor,
                  int16_t decrement,
                  int16_t* out) {
  int32_t f = *mix_factor;
  int32_t g = 16384 - f;
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<int16_t>((f * first[i] + g * second[i] + 8192) >> 14);
    f -= decrement;
    g += decrement;
  }
  *mix_factor = static_cast<int16_t>(f);
}

void FadeOutSignal(int16_t* samples, int32_t slope, size_t length) {
  int32_t f = 16384 * 64 + 32;
  for (size_t i = 0; i < length; ++i) {
    samples[i] = static_cast<int16_t>(((f >> 6) * samples[i] + 8192) >> 14);
    f -= slope;
  }
}

namespace conceal_routines_internal {

// One step of a gain ramp: applies g, then moves the gain.
inline int16_t RampStep(int16_t in, int32_t* g, int32_t* f, int32_t inc) {
  const int16_t out = static_cast<int16_t>((*g * in + 8192) >> 14);
  *f = std::max(*f + inc, 0);
  *g = std::min(*f >> 6, 16384);
  return out;
}

}  // namespace conceal_routines_internal

uint16_t ApplyGainRamp(const int16_t* in,
                       size_t length,
                       uint16_t gain,
                       int32_t increment,
                       int16_t* out) {
  int32_t g = gain;
  int32_t f = g * 64 + 32;
  for (size_t i = 0; i < length; ++i) {
    out[i] = conceal_routines_internal::RampStep(in[i], &g, &f, increment);
  }
  return static_cast<uint16_t>(g);
}

uint16_t ApplyGainRamp(int16_t* samples,
                       size_t length,
                       uint16_t gain,
                       int32_t increment) {
  return ApplyGainRamp(samples, length, gain, increment, samples);
}

uint16_t ApplyGainRamp(SampleRing* ring,
                       size_t start,
                       size_t length,
                       uint16_t gain,
                       int32_t increment) {
  int32_t g = gain;
  int32_t f = g * 64 + 32;
  const size_t end = std::min(ring->Size(), start + length);
  for (size_t i = start; i < end; ++i) {
    (*ring)[i] =
        conceal_routines_internal::RampStep((*ring)[i], &g, &f, increment);
  }
  return static_cast<uint16_t>(g);
}

uint16_t ApplyGainRamp(MultiChannelSamples* samples,
                       size_t start,
                       size_t length,
                       uint16_t gain,
                       int32_t increment) {
  if (samples->ChannelCount() == 0) {
    return 0;
  }
  if (start + length > samples->Size()) {
    return gain;
  }
  uint16_t result = gain;
  for (size_t c = 0; c < samples->ChannelCount(); ++c) {
    result = ApplyGainRamp(&(*samples)[c], start, length, gain, increment);
  }
  return result;
}

void RampUpGain(const int16_t* in,
                size_t length,
                uint16_t* gain,
                int32_t increment,
                int16_t* out) {
  *gain = ApplyGainRamp(in, length, *gain, increment, out);
}

PitchDecimationFilter PitchDecimationFilterFor(int sample_rate) {
  using namespace conceal_routines_internal;  // NOLINT
  switch (sample_rate) {
    case 8000:
      return {2, 3, kDecim8k};
    case 16000:
      return {4, 5, kDecim16k};
    case 32000:
      return {8, 7, kDecim32k};
    case 44100:
      return {11, 7, kDecim44k};
    default:
      return {12, 7, kDecim48k};
  }
}

int DecimateForPitch(const int16_t* in,
                     size_t in_length,
                     size_t out_length,
                     int sample_rate,
                     bool compensate_delay,
                     int16_t* out) {
  size_t delay;
  switch (sample_rate) {
    case 8000:
      delay = 2;
      break;
    case 16000:
      delay = 3;
      break;
    case 32000:
    case 48000:
      delay = 4;
      break;
    default:
      return -1;
  }
  const PitchDecimationFilter filter = PitchDecimationFilterFor(sample_rate);
  const size_t count = static_cast<size_t>(filter.count);
  if (in_length < count) {
    return -1;
  }
  SplInitOnce();
  return SplKernels().decimate_fast(
      in + count - 1, in_length - count + 1, out, out_length,
      filter.coefficients, count, filter.factor, compensate_delay ? delay : 0);
}

}  // namespace nbr
