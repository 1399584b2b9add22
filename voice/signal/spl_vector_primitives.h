/*
 * Fixed-point vector primitives of the voice library's signal-processing
 * layer, used by the pitch-based concealment. Nine of them are reached
 * through a table that SplInitOnce fills once per process; the rest are
 * plain functions. Integer arithmetic throughout.
 */
#ifndef VOICE_SIGNAL_SPL_VECTOR_PRIMITIVES_H_
#define VOICE_SIGNAL_SPL_VECTOR_PRIMITIVES_H_

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace nbr {

inline int16_t SplSaturate16(int32_t v) {
  return static_cast<int16_t>(
      std::min<int32_t>(32767, std::max<int32_t>(-32768, v)));
}

inline int16_t PeakMagnitude16Impl(const int16_t* v, size_t n) {
  int32_t peak = 0;
  for (size_t i = 0; i < n; ++i) {
    peak = std::max<int32_t>(peak, std::abs(static_cast<int32_t>(v[i])));
  }
  return static_cast<int16_t>(std::min<int32_t>(peak, 32767));
}

inline int32_t PeakMagnitude32Impl(const int32_t* v, size_t n) {
  int64_t peak = 0;
  for (size_t i = 0; i < n; ++i) {
    peak = std::max<int64_t>(peak, std::llabs(static_cast<int64_t>(v[i])));
  }
  return static_cast<int32_t>(std::min<int64_t>(peak, 2147483647));
}

inline int16_t Max16Impl(const int16_t* v, size_t n) {
  int16_t m = -32768;
  for (size_t i = 0; i < n; ++i) {
    m = std::max(m, v[i]);
  }
  return m;
}

inline int16_t Min16Impl(const int16_t* v, size_t n) {
  int16_t m = 32767;
  for (size_t i = 0; i < n; ++i) {
    m = std::min(m, v[i]);
  }
  return m;
}

inline int32_t Max32Impl(const int32_t* v, size_t n) {
  int32_t m = INT32_MIN;
  for (size_t i = 0; i < n; ++i) {
    m = std::max(m, v[i]);
  }
  return m;
}

inline void ShiftedCrossCorrelation16Impl(int32_t* out,
                                          const int16_t* first,
                                          const int16_t* second,
                                          size_t length,
                                          size_t lags,
                                          int shift,
                                          int step) {
  shift = std::min(std::max(shift, 0), 31);
  for (size_t k = 0; k < lags; ++k) {
    int32_t sum = 0;
    const int16_t* s = second + static_cast<ptrdiff_t>(k) * step;
    for (size_t i = 0; i < length; ++i) {
      sum += (static_cast<int32_t>(first[i]) * s[i]) >> shift;
    }
    out[k] = sum;
  }
}

inline int FirDecimate16Impl(const int16_t* in,
                             size_t in_length,
                             int16_t* out,
                             size_t out_length,
                             const int16_t* coefficients,
                             size_t coefficient_count,
                             int factor,
                             size_t delay) {
  if (out_length == 0 || coefficient_count == 0 ||
      in_length < delay + static_cast<size_t>(factor) * (out_length - 1) + 1) {
    return -1;
  }
  for (size_t k = 0; k < out_length; ++k) {
    int32_t sum = 2048;
    const ptrdiff_t pos = static_cast<ptrdiff_t>(delay + k * factor);
    for (size_t j = 0; j < coefficient_count; ++j) {
      sum += static_cast<int32_t>(coefficients[j]) *
             in[pos - static_cast<ptrdiff_t>(j)];
    }
    out[k] = SplSaturate16(sum >> 12);
  }
  return 0;
}

inline int WeightedSumRound16Impl(const int16_t* a,
                                  int16_t a_scale,
                                  const int16_t* b,
                                  int16_t b_scale,
                                  int shift,
                                  int16_t* out,
                                  size_t length) {
  if (a == nullptr || b == nullptr || out == nullptr || length == 0 ||
      shift < 0) {
    return -1;
  }
  const int32_t round = (1 << shift) >> 1;
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<int16_t>((a[i] * a_scale + b[i] * b_scale + round) >>
                                  shift);
  }
  return 0;
}

struct SplVectorTable {
  int16_t (*peak_magnitude16)(const int16_t*, size_t);
  int32_t (*peak_magnitude32)(const int32_t*, size_t);
  int16_t (*max16)(const int16_t*, size_t);
  int16_t (*min16)(const int16_t*, size_t);
  int32_t (*max32)(const int32_t*, size_t);
  void (*cross_correlation)(int32_t*,
                            const int16_t*,
                            const int16_t*,
                            size_t,
                            size_t,
                            int,
                            int);
  int (*decimate)(const int16_t*,
                  size_t,
                  int16_t*,
                  size_t,
                  const int16_t*,
                  size_t,
                  int,
                  size_t);
  int (*weighted_sum)(const int16_t*,
                      int16_t,
                      const int16_t*,
                      int16_t,
                      int,
                      int16_t*,
                      size_t);
  int16_t (*peak_magnitude16_alias)(const int16_t*, size_t);
};

inline SplVectorTable& SplTable() {
  static SplVectorTable table = {};
  return table;
}

// Fills the table once per process (thread-safe).
inline void SplInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    SplVectorTable& t = SplTable();
    t.peak_magnitude16 = PeakMagnitude16Impl;
    t.peak_magnitude32 = PeakMagnitude32Impl;
    t.max16 = Max16Impl;
    t.min16 = Min16Impl;
    t.max32 = Max32Impl;
    t.cross_correlation = ShiftedCrossCorrelation16Impl;
    t.decimate = FirDecimate16Impl;
    t.weighted_sum = WeightedSumRound16Impl;
    t.peak_magnitude16_alias = PeakMagnitude16Impl;
  });
}

inline int16_t PeakMagnitude16(const int16_t* v, size_t n) {
  SplInitOnce();
  return SplTable().peak_magnitude16(v, n);
}
inline int32_t PeakMagnitude32(const int32_t* v, size_t n) {
  SplInitOnce();
  return SplTable().peak_magnitude32(v, n);
}
inline void ShiftedCrossCorrelation16(int32_t* out,
                                      const int16_t* first,
                                      const int16_t* second,
                                      size_t length,
                                      size_t lags,
                                      int shift,
                                      int step) {
  SplInitOnce();
  SplTable().cross_correlation(out, first, second, length, lags, shift, step);
}
inline int FirDecimate16(const int16_t* in,
                         size_t in_length,
                         int16_t* out,
                         size_t out_length,
                         const int16_t* coefficients,
                         size_t coefficient_count,
                         int factor,
                         size_t delay) {
  SplInitOnce();
  return SplTable().decimate(in, in_length, out, out_length, coefficients,
                             coefficient_count, factor, delay);
}
inline int WeightedSumRound16(const int16_t* a,
                              int16_t a_scale,
                              const int16_t* b,
                              int16_t b_scale,
                              int shift,
                              int16_t* out,
                              size_t length) {
  SplInitOnce();
  return SplTable().weighted_sum(a, a_scale, b, b_scale, shift, out, length);
}

inline void GainOffsetShift16(int16_t* out,
                              const int16_t* in,
                              int16_t gain,
                              int32_t constant,
                              int shift,
                              size_t length) {
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<int16_t>((in[i] * gain + constant) >> shift);
  }
}

// y[i] = (clamp(c[0] x[i] - sum_{k>=1} c[k] y[i-k]) + 2048) >> 12; the
// order - 1 values before `out` are the filter memory.
inline void AllPoleFilterQ12(const int16_t* in,
                             int16_t* out,
                             const int16_t* c,
                             size_t count,
                             size_t length) {
  for (size_t i = 0; i < length; ++i) {
    int32_t sum = c[0] * in[i];
    for (size_t k = 1; k < count; ++k) {
      sum -= c[k] * out[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(k)];
    }
    sum = std::min<int32_t>(134215679, std::max<int32_t>(-134217728, sum));
    out[i] = static_cast<int16_t>((sum + 2048) >> 12);
  }
}

inline void FirFilterQ12(const int16_t* in,
                         int16_t* out,
                         const int16_t* c,
                         size_t count,
                         size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (count == 0) {
      out[i] = 0;
      continue;
    }
    int32_t sum = 0;
    for (size_t k = 0; k < count; ++k) {
      sum += c[k] * in[static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(k)];
    }
    sum = std::min<int32_t>(134215679, std::max<int32_t>(-134217728, sum));
    out[i] = static_cast<int16_t>((sum + 2048) >> 12);
  }
}

inline int32_t ScaledDotProduct16(const int16_t* a,
                                  const int16_t* b,
                                  size_t length,
                                  int shift) {
  int64_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    sum += (static_cast<int32_t>(a[i]) * b[i]) >> shift;
  }
  return static_cast<int32_t>(
      std::min<int64_t>(2147483647, std::max<int64_t>(INT32_MIN, sum)));
}

inline int32_t IntSqrtFloor(int32_t v) {
  if (v <= 0) {
    return 0;
  }
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) {
    --r;
  }
  while ((r + 1) * (r + 1) <= v) {
    ++r;
  }
  return static_cast<int32_t>(r);
}

inline int32_t DivideByInt16(int32_t num, int32_t den) {
  const int16_t d = static_cast<int16_t>(den & 0xFFFF);
  if (d == 0) {
    return 2147483647;
  }
  return num / d;
}

inline void NarrowShift32To16(int16_t* out,
                              size_t length,
                              const int32_t* in,
                              int shift) {
  for (size_t i = 0; i < length; ++i) {
    const int64_t v = shift >= 0 ? (static_cast<int64_t>(in[i]) >> shift)
                                 : (static_cast<int64_t>(in[i]) << -shift);
    out[i] = static_cast<int16_t>(
        std::min<int64_t>(32767, std::max<int64_t>(-32768, v)));
  }
}

inline void Shift16(int16_t* out, size_t length, const int16_t* in, int shift) {
  for (size_t i = 0; i < length; ++i) {
    if (shift > 0) {
      out[i] = static_cast<int16_t>(in[i] >> std::min(shift, 31));
    } else {
      const int s = -shift;
      out[i] =
          s >= 32 ? 0 : static_cast<int16_t>(static_cast<uint32_t>(in[i]) << s);
    }
  }
}

inline size_t ArgMax16(const int16_t* v, size_t n) {
  size_t best = 0;
  for (size_t i = 1; i < n; ++i) {
    if (v[i] > v[best]) {
      best = i;
    }
  }
  return best;
}

inline size_t ArgMax32(const int32_t* v, size_t n) {
  size_t best = 0;
  for (size_t i = 1; i < n; ++i) {
    if (v[i] > v[best]) {
      best = i;
    }
  }
  return best;
}

inline void Fill16(int16_t* v, size_t n, int16_t value) {
  std::fill(v, v + n, value);
}

// Levinson-Durbin recursion on an autocorrelation (order + 1 values): AR
// coefficients in Q12 (the first 4096) and reflection coefficients in Q15.
// Returns 1 for a stable filter, 0 when a reflection coefficient exceeds
// 32750 in magnitude (the coefficients are then incomplete).
inline int LevinsonRecursionQ12(const int32_t* r,
                                int16_t* a,
                                int16_t* k,
                                size_t order) {
  double ad[32] = {0};
  double tmp[32] = {0};
  if (order >= 32 || r[0] <= 0) {
    return 0;
  }
  double err = r[0];
  ad[0] = 1.0;
  a[0] = 4096;
  for (size_t i = 1; i <= order; ++i) {
    double acc = r[i];
    for (size_t j = 1; j < i; ++j) {
      acc += ad[j] * r[i - j];
    }
    const double refl = -acc / err;
    const double refl_q15 = refl * 32768.0;
    if (std::fabs(refl_q15) > 32750.0) {
      return 0;
    }
    k[i - 1] = static_cast<int16_t>(std::lround(refl_q15));
    for (size_t j = 1; j < i; ++j) {
      tmp[j] = ad[j] + refl * ad[i - j];
    }
    for (size_t j = 1; j < i; ++j) {
      ad[j] = tmp[j];
    }
    ad[i] = refl;
    err *= (1.0 - refl * refl);
    for (size_t j = 1; j <= i; ++j) {
      a[j] = SplSaturate16(static_cast<int32_t>(std::lround(ad[j] * 4096.0)));
    }
  }
  return 1;
}

}  // namespace nbr

#endif  // VOICE_SIGNAL_SPL_VECTOR_PRIMITIVES_H_
