#include "voice/signal/spl_arithmetic.h"

namespace nbr {

namespace spl_arithmetic_internal {

constexpr size_t kMaxLevinsonOrder = 20;

// The low 32 bits of v: the 32-bit wrap-around the fixed-point definitions
// use, computed without signed overflow.
inline int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

inline int32_t Shl32(int32_t v, int s) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << (s & 31));
}

inline int32_t Abs32Wrap(int32_t v) {
  return v < 0 ? Wrap32(-static_cast<int64_t>(v)) : v;
}

// Hi/low form: hi = x >> 16, low = (x - hi * 2^16) >> 1.
struct HiLow {
  int16_t hi;
  int16_t low;
};

inline HiLow Split(int32_t x) {
  HiLow r;
  r.hi = static_cast<int16_t>(x >> 16);
  r.low = static_cast<int16_t>(
      (static_cast<int64_t>(x) - (static_cast<int64_t>(r.hi) * 65536)) >> 1);
  return r;
}

inline int32_t Join(HiLow v) {
  return Wrap32(static_cast<int64_t>(v.hi) * 65536 + v.low * 2);
}

// (a_hi b_hi + (a_hi b_low >> 15) + (a_low b_hi >> 15)) doubled, in 32 bits.
inline int32_t MulHiLow(HiLow a, HiLow b) {
  const int64_t p = static_cast<int64_t>(a.hi) * b.hi + ((a.hi * b.low) >> 15) +
                    ((a.low * b.hi) >> 15);
  return Wrap32(p * 2);
}

// round12: limited to -2^27 .. 2^27 - 2049, then (x + 2048) >> 12.
inline int16_t Round12(int64_t x) {
  if (x < -134217728) {
    x = -134217728;
  } else if (x > 134215679) {
    x = 134215679;
  }
  return static_cast<int16_t>((x + 2048) >> 12);
}

// Q31 value times (1 - k^2), the shared update of the prediction error.
inline int32_t ErrorTimesOneMinusK2(HiLow e, HiLow k) {
  int32_t k2 = Wrap32((static_cast<int64_t>((k.hi * k.low) >> 14) +
                       static_cast<int64_t>(k.hi) * k.hi) *
                      2);
  k2 = Abs32Wrap(k2);
  const HiLow one_minus = Split(Wrap32(int64_t{2147483647} - k2));
  return MulHiLow(e, one_minus);
}

}  // namespace spl_arithmetic_internal

using namespace spl_arithmetic_internal;  // NOLINT

int16_t SplNormShift32(int32_t x) {
  if (x == 0) {
    return 0;
  }
  const uint32_t v = static_cast<uint32_t>(x ^ (x >> 31));
  if (v == 0) {
    return 31;
  }
  return static_cast<int16_t>(__builtin_clz(v) - 1);
}

uint32_t SplDivideU32By16(uint32_t numerator, uint16_t denominator) {
  if (denominator == 0) {
    return 4294967295u;
  }
  return numerator / denominator;
}

int32_t SplDivide32By16(int32_t numerator, int16_t denominator) {
  if (denominator == 0) {
    return 2147483647;
  }
  const int64_t q = static_cast<int64_t>(numerator) / denominator;
  return q > 2147483647 ? 2147483647 : static_cast<int32_t>(q);
}

int16_t SplDivide32By16To16(int32_t numerator, int16_t denominator) {
  if (denominator == 0) {
    return 32767;
  }
  return static_cast<int16_t>(
      Wrap32(static_cast<int64_t>(numerator) / denominator));
}

int32_t SplDivideQ31(int32_t numerator, int32_t denominator) {
  if (numerator == 0) {
    return 0;
  }
  uint64_t n = numerator < 0 ? 0u - static_cast<uint64_t>(numerator)
                             : static_cast<uint64_t>(numerator);
  const uint64_t d = denominator < 0 ? 0u - static_cast<uint64_t>(denominator)
                                     : static_cast<uint64_t>(denominator);
  n &= 0xFFFFFFFFu;
  uint32_t q = 0;
  for (int i = 0; i < 31; ++i) {
    q <<= 1;
    n = (n << 1) & 0x1FFFFFFFFull;
    if (n >= (d & 0xFFFFFFFFu)) {
      n -= d & 0xFFFFFFFFu;
      q += 1;
    }
  }
  const bool negative = (numerator < 0) != (denominator < 0);
  return negative ? Wrap32(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

int32_t SplDivideHiLow(int32_t numerator, int16_t den_hi, int16_t den_low) {
  const int16_t approx =
      den_hi == 0 ? -1 : static_cast<int16_t>(536870911 / den_hi);
  const int32_t den_approx =
      Wrap32(int64_t{2} * den_hi * approx + 2 * ((den_low * approx) >> 15));
  const HiLow t = Split(Wrap32(int64_t{2147483647} - den_approx));
  const int32_t r = Wrap32(
      (static_cast<int64_t>(t.hi) * approx + ((t.low * approx) >> 15)) * 2);
  const HiLow rs = Split(r);
  const HiLow ns = Split(numerator);
  const int32_t q = Wrap32(static_cast<int64_t>(ns.hi) * rs.hi +
                           ((ns.hi * rs.low) >> 15) + ((ns.low * rs.hi) >> 15));
  return Shl32(q, 3);
}

int32_t SplSqrtSeries(int32_t value) {
  const int64_t half = value / 2;
  const int16_t h = static_cast<int16_t>((half - 1073741824) >> 16);
  const int32_t t2 = h * h * 2;
  int64_t b = half + 1073741824 + 32768 - (t2 >> 1);
  const int32_t neg_hi = (-t2) >> 16;
  const int16_t u = static_cast<int16_t>((neg_hi * neg_hi) >> 15);
  b -= int64_t{40960} * u;
  b += int64_t{57344} * static_cast<int16_t>((h * u) >> 15);
  b += static_cast<int64_t>(h) * static_cast<int16_t>((h * h) >> 15);
  return Wrap32(b);
}

int32_t SplSqrt(int32_t value) {
  int32_t a = value;
  if (a < 0) {
    a = a == INT32_MIN ? INT32_MAX : -a;
  } else if (a == 0) {
    return 0;
  }
  const int16_t sh = SplNormShift32(a);
  a = Shl32(a, sh);
  if (a < 2147483647 - 32767) {
    a += 32768;
  } else {
    a = 2147483647;
  }
  const int16_t x = static_cast<int16_t>(a >> 16);
  const int16_t half_shift = static_cast<int16_t>(sh / 2);
  a = Abs32Wrap(Shl32(x, 16));
  a = SplSqrtSeries(a);
  int32_t f = a >> 16;
  if (2 * half_shift == sh) {
    f = Wrap32((int64_t{46340} * static_cast<int16_t>(f) + 32768) >> 15) &
        ~int32_t{1};
  }
  f &= 0xFFFF;
  return f >> half_shift;
}

int32_t SplSqrtFloor(int32_t value) {
  int64_t v = value;
  int64_t root = 0;
  for (int n = 15; n >= 0; --n) {
    const int64_t t = root + (int64_t{1} << n);
    if (v >= (t << n)) {
      v -= t << n;
      root |= int64_t{2} << n;
    }
  }
  return static_cast<int32_t>(root >> 1);
}

int16_t SplSquareScaling(const int16_t* vector, size_t length, size_t count) {
  int32_t m = -1;
  for (size_t i = 0; i < length; ++i) {
    const int32_t x = vector[i];
    const int32_t a = x < 0 ? -x : x;
    m = a > m ? a : m;
  }
  if (m == 0) {
    return 0;
  }
  const uint64_t n = count;
  const int bits = n == 0 ? 0 : 64 - __builtin_clzll(n);
  const int t = SplNormShift32(m * m);
  return static_cast<int16_t>(t > bits ? 0 : bits - t);
}

int32_t SplEnergy(const int16_t* vector, size_t length, int* scale) {
  const int s = SplSquareScaling(vector, length, length) & 31;
  uint32_t lanes[8] = {};
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    for (size_t j = 0; j < 8; ++j) {
      const uint32_t sq = static_cast<uint32_t>(vector[i + j] * vector[i + j]);
      lanes[j] += sq >> s;
    }
  }
  uint32_t sum = 0;
  for (size_t j = 0; j < 8; ++j) {
    sum += lanes[j];
  }
  for (; i < length; ++i) {
    sum += static_cast<uint32_t>(vector[i] * vector[i]) >> s;
  }
  *scale = s;
  return static_cast<int32_t>(sum);
}

int32_t SplDotProductScaled(const int16_t* a,
                            const int16_t* b,
                            size_t length,
                            int shift) {
  const int s = shift & 31;
  int64_t p[4] = {};
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    for (size_t j = 0; j < 4; ++j) {
      p[j] += (a[i + j] * b[i + j]) >> s;
    }
  }
  int64_t sum = p[0] + p[1] + p[2] + p[3];
  for (; i < length; ++i) {
    sum += (a[i] * b[i]) >> s;
  }
  if (sum > 2147483647) {
    return 2147483647;
  }
  if (sum < INT32_MIN) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(sum);
}

void SplCrossCorrelate(int32_t* output,
                       const int16_t* seq1,
                       const int16_t* seq2,
                       size_t length,
                       size_t lags,
                       int shift,
                       int step) {
  const int s = shift & 31;
  for (size_t k = 0; k < lags; ++k) {
    const int16_t* s2 =
        seq2 + static_cast<ptrdiff_t>(k) * static_cast<ptrdiff_t>(step);
    uint32_t lanes[8] = {};
    size_t j = 0;
    for (; j + 8 <= length; j += 8) {
      for (size_t l = 0; l < 8; ++l) {
        lanes[l] += static_cast<uint32_t>((seq1[j + l] * s2[j + l]) >> s);
      }
    }
    uint32_t sum = 0;
    for (size_t l = 0; l < 8; ++l) {
      sum += lanes[l];
    }
    for (; j < length; ++j) {
      sum += static_cast<uint32_t>((seq1[j] * s2[j]) >> s);
    }
    output[k] = static_cast<int32_t>(sum);
  }
}

int SplDecimateFast(const int16_t* input,
                    size_t input_length,
                    int16_t* output,
                    size_t output_length,
                    const int16_t* coefficients,
                    size_t coefficient_count,
                    int factor,
                    size_t delay) {
  if (output_length == 0 || coefficient_count == 0 || factor < 1) {
    return -1;
  }
  const unsigned __int128 last =
      static_cast<unsigned __int128>(delay) +
      static_cast<unsigned __int128>(factor) * (output_length - 1) + 1;
  if (last > input_length) {
    return -1;
  }
  for (size_t m = 0; m < output_length; ++m) {
    const int16_t* x = input + delay + m * static_cast<size_t>(factor);
    uint32_t lanes[8] = {};
    size_t j = 0;
    for (; j + 8 <= coefficient_count; j += 8) {
      for (size_t l = 0; l < 8; ++l) {
        lanes[l] += static_cast<uint32_t>(coefficients[j + l] *
                                          *(x - static_cast<ptrdiff_t>(j + l)));
      }
    }
    uint32_t sum = 2048;
    for (size_t l = 0; l < 8; ++l) {
      sum += lanes[l];
    }
    for (; j < coefficient_count; ++j) {
      sum += static_cast<uint32_t>(coefficients[j] *
                                   *(x - static_cast<ptrdiff_t>(j)));
    }
    const int32_t total = static_cast<int32_t>(sum);
    if (total > 134217727) {
      output[m] = 32767;
    } else if ((total >> 12) <= -32768) {
      output[m] = -32768;
    } else {
      output[m] = static_cast<int16_t>(total >> 12);
    }
  }
  return 0;
}

void SplFilterARQ12(const int16_t* input,
                    int16_t* output,
                    const int16_t* coefficients,
                    size_t coefficient_count,
                    size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const ptrdiff_t pi = static_cast<ptrdiff_t>(i);
    int64_t sum = static_cast<int64_t>(coefficients[0]) * input[i];
    int64_t p[4] = {};
    size_t j = 1;
    for (; j + 4 <= coefficient_count; j += 4) {
      for (size_t l = 0; l < 4; ++l) {
        p[l] +=
            coefficients[j + l] * output[pi - static_cast<ptrdiff_t>(j + l)];
      }
    }
    sum -= p[0] + p[1] + p[2] + p[3];
    for (; j < coefficient_count; ++j) {
      sum -= coefficients[j] * output[pi - static_cast<ptrdiff_t>(j)];
    }
    output[i] = Round12(sum);
  }
}

void SplFilterMAQ12(const int16_t* input,
                    int16_t* output,
                    const int16_t* coefficients,
                    size_t coefficient_count,
                    size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const ptrdiff_t pi = static_cast<ptrdiff_t>(i);
    if (coefficient_count == 0) {
      output[i] = 0;
      continue;
    }
    uint32_t lanes[8] = {};
    size_t j = 0;
    for (; j + 8 <= coefficient_count; j += 8) {
      for (size_t l = 0; l < 8; ++l) {
        lanes[l] += static_cast<uint32_t>(
            coefficients[j + l] * input[pi - static_cast<ptrdiff_t>(j + l)]);
      }
    }
    uint32_t sum = 0;
    for (size_t l = 0; l < 8; ++l) {
      sum += lanes[l];
    }
    for (; j < coefficient_count; ++j) {
      sum += static_cast<uint32_t>(coefficients[j] *
                                   input[pi - static_cast<ptrdiff_t>(j)]);
    }
    output[i] = Round12(static_cast<int32_t>(sum));
  }
}

int SplLevinsonDurbin(const int32_t* r, int16_t* a, int16_t* k, size_t order) {
  if (order < 1 || order > kMaxLevinsonOrder) {
    return 0;
  }
  HiLow rr[kMaxLevinsonOrder + 1];
  HiLow aa[kMaxLevinsonOrder + 1];
  HiLow aa_new[kMaxLevinsonOrder + 1];

  const int16_t norm = SplNormShift32(r[0]);
  for (size_t i = 0; i <= order; ++i) {
    rr[i] = Split(Shl32(r[i], norm));
  }

  // First reflection coefficient.
  const int32_t n1 = Shl32(r[1], norm);
  int32_t kq = SplDivideHiLow(Abs32Wrap(n1), rr[0].hi, rr[0].low);
  if (n1 > 0) {
    kq = Wrap32(-static_cast<int64_t>(kq));
  }
  HiLow ks = Split(kq);
  k[0] = ks.hi;
  aa[1] = Split(kq >> 4);

  int32_t alpha = ErrorTimesOneMinusK2(rr[0], ks);
  int16_t alpha_exp = SplNormShift32(alpha);
  alpha = Shl32(alpha, alpha_exp);
  HiLow al = Split(alpha);

  for (size_t i = 2; i <= order; ++i) {
    int64_t s = 0;
    for (size_t j = 1; j < i; ++j) {
      s += Wrap32(static_cast<int64_t>(rr[j].hi) * aa[i - j].hi * 2);
      s += Wrap32((((rr[j].hi * aa[i - j].low) >> 15) +
                   ((rr[j].low * aa[i - j].hi) >> 15)) *
                  2);
    }
    int32_t s32 = Wrap32(s);
    s32 = Wrap32(static_cast<int64_t>(Shl32(s32, 4)) +
                 static_cast<int64_t>(rr[i].hi) * 65536 + rr[i].low * 2);

    kq = SplDivideHiLow(Abs32Wrap(s32), al.hi, al.low);
    if (s32 > 0) {
      kq = Wrap32(-static_cast<int64_t>(kq));
    }
    if (alpha_exp <= SplNormShift32(kq) || kq == 0) {
      kq = Shl32(kq, alpha_exp);
    } else {
      kq = kq > 0 ? INT32_MAX : INT32_MIN;
    }
    ks = Split(kq);
    k[i - 1] = ks.hi;
    const int32_t kh = ks.hi;
    if ((kh < 0 ? -kh : kh) > 32750) {
      return 0;
    }

    for (size_t j = 1; j < i; ++j) {
      const int64_t t =
          static_cast<int64_t>(Join(aa[j])) + MulHiLow(ks, aa[i - j]);
      aa_new[j] = Split(Wrap32(t));
    }
    aa_new[i] = Split(kq >> 4);

    alpha = ErrorTimesOneMinusK2(al, ks);
    const int16_t e = SplNormShift32(alpha);
    alpha = Shl32(alpha, e);
    alpha_exp = static_cast<int16_t>(alpha_exp + e);
    al = Split(alpha);

    for (size_t j = 1; j <= i; ++j) {
      aa[j] = aa_new[j];
    }
  }

  a[0] = 4096;
  for (size_t i = 1; i <= order; ++i) {
    const int32_t q27 = Join(aa[i]);
    a[i] = static_cast<int16_t>(
        Wrap32(static_cast<int64_t>(Shl32(q27, 1)) + 32768) >> 16);
  }
  return 1;
}

}  // namespace nbr
