#include "codecs/tarsi/celt/bwe_flatten.h"

#include <cstring>

#include "codecs/tarsi/celt/bwe_ops.h"

namespace bwe_flatten {

constexpr int kMaxLags = 9;
constexpr int kMaxApplyLines = 1200;

int32_t ShiftSat(int64_t x, int n) {
  if (n >= 0)
    return bwe_sat32(n >= 40
                         ? (x > 0 ? INT64_MAX / 2 : (x < 0 ? INT64_MIN / 2 : 0))
                         : x * (INT64_C(1) << n));
  n = -n;
  return static_cast<int32_t>(n >= 63 ? (x < 0 ? -1 : 0) : (x >> n));
}

int32_t High(int32_t a, int16_t b) {
  int32_t high;
  int16_t low;
  mul32x16_split(a, b, &high, &low);
  return high;
}

// c (Q15) times a Q27 value with the split product of the step-up.
int32_t StepUpProduct(int16_t c, int32_t value) {
  const int32_t hi = c * (value >> 16);
  const int32_t lo = (c * ((value >> 1) & 0x7FFF) * 2) >> 16;
  return 2 * hi + 2 * lo;
}

// Normalised 16-bit line: ((x shifted by s) + 0x8000) >> 16.
int32_t Line16(int32_t x, int s) {
  const int64_t shifted =
      s >= 0 ? static_cast<int64_t>(x) * (INT64_C(1) << s) : (x >> -s);
  return static_cast<int32_t>((shifted + 0x8000) >> 16);
}

}  // namespace bwe_flatten

int32_t schur_parcor(int32_t* r, int16_t* k, int32_t* e, int16_t order) {
  const int p = order;
  if (p < 1) {
    e[0] = r[0];
    return r[0];
  }
  int16_t s = bwe_headroom(r, p + 1);
  if (s > 0) {
    for (int i = 0; i <= p; i++)
      r[i] = bwe_flatten::ShiftSat(r[i], s);
  }
  int32_t g[bwe_flatten::kMaxLags];
  for (int i = 0; i < p; i++)
    g[i] = r[i + 1];
  k[0] = static_cast<int16_t>(-div32_frac(g[0], r[0]));
  e[0] = r[0];
  for (int i = 0; i + 1 < p; i++) {
    r[0] =
        bwe_sat32(static_cast<int64_t>(r[0]) + bwe_flatten::High(g[0], k[i]));
    for (int j = 1; j < p - i; j++) {
      const int32_t gj = g[j];
      g[j - 1] =
          bwe_sat32(static_cast<int64_t>(gj) + bwe_flatten::High(r[j], k[i]));
      r[j] =
          bwe_sat32(static_cast<int64_t>(r[j]) + bwe_flatten::High(gj, k[i]));
    }
    k[i + 1] = static_cast<int16_t>(-div32_frac(g[0], r[0]));
    const int32_t unscaled = r[0] >> s;
    e[i + 1] = unscaled > 1 ? unscaled : 1;
  }
  const int32_t last = bwe_sat32(static_cast<int64_t>(r[0]) +
                                 bwe_flatten::High(g[0], k[p - 1])) >>
                       s;
  e[p] = last > 1 ? last : 1;
  return r[0];
}

int16_t flatten_detect(const int32_t* lines,
                       int16_t start,
                       int16_t stop,
                       int16_t max_order,
                       int16_t* A,
                       int16_t* q_a,
                       int16_t* gain,
                       int16_t* order,
                       int16_t exponent) {
  if (max_order < 1)
    return 0;
  if (max_order > 8)
    max_order = 8;
  // The lines array covers line 160 up to 800.
  if (start < BWE_FLATTEN_FIRST_LINE ||
      stop > BWE_FLATTEN_FIRST_LINE + BWE_FLATTEN_LINES || stop <= start)
    return 1;
  const int16_t len = bwe_sat16(stop - start);
  int16_t a[3], b[3], shift[3], lag_shift[3], norm_gain[3];
  for (int i = 0; i < 3; i++) {
    a[i] = bwe_sat16(start + ((static_cast<int16_t>(len * i) * 21846) >> 16));
    b[i] = bwe_sat16(start + ((bwe_sat16(len + len * i) * 21846) >> 16));
    if (b[i] > stop)
      b[i] = stop;
    shift[i] = 0;
    lag_shift[i] = 0;
    norm_gain[i] = 0;
    if (b[i] <= a[i])
      continue;
    const int32_t* x = lines + (a[i] - BWE_FLATTEN_FIRST_LINE);
    const int n = b[i] - a[i];
    const int h = bwe_headroom(x, n) % 32;
    int f = h;
    uint32_t m = 0;
    for (int j = 0; j < n; j++) {
      if (m > 0x3FFFFFFF) {
        m >>= 2;
        f -= 1;
      }
      const int32_t v = bwe_flatten::Line16(x[j], f);
      m += static_cast<uint32_t>(v * v);
    }
    const int32_t mi = static_cast<int32_t>(m);
    const int32_t power =
        bwe_flatten::ShiftSat(mi, bwe_sat16(f + exponent - 24));
    const int16_t d = bwe_sat16(f - bwe_norm(mi));
    const int32_t c =
        d < -32766 ? (0x7FFF0000 >> 17)
                   : static_cast<int32_t>(
                         (65536 - static_cast<int64_t>(d) * 65536) >> 17);
    shift[i] = static_cast<int16_t>(h < c ? h : c);
    if (power <= 0x400000)
      continue;
    const int32_t span = c - shift[i];
    lag_shift[i] = static_cast<int16_t>(2 * (span < 32767 ? span : 32767));
    const int32_t mp =
        bwe_flatten::ShiftSat(mi, bwe_sat16(f - bwe_sat16(1 - 2 * c)));
    const int32_t den =
        static_cast<int32_t>((static_cast<int64_t>(mp) + 0x8000) >> 16);
    norm_gain[i] = den > 0 ? static_cast<int16_t>(0x10000000 / den) : 0;
  }
  int32_t lag[bwe_flatten::kMaxLags] = {0};
  for (int i = 0; i < 3; i++) {
    if (norm_gain[i] == 0)
      return 1;
    const int32_t* x = lines + (a[i] - BWE_FLATTEN_FIRST_LINE);
    const int n = b[i] - a[i];
    int32_t y[BWE_FLATTEN_LINES];
    for (int j = 0; j < n; j++)
      y[j] = static_cast<int16_t>(bwe_flatten::Line16(x[j], shift[i]));
    for (int L = 0; L < bwe_flatten::kMaxLags; L++) {
      int64_t sum = 0;
      for (int j = 0; j + L < n; j++)
        sum += static_cast<int64_t>(y[j]) * y[j + L];
      const int32_t scaled = bwe_flatten::High(bwe_sat32(sum), norm_gain[i]);
      lag[L] = bwe_sat32(static_cast<int64_t>(lag[L]) +
                         bwe_flatten::ShiftSat(scaled, lag_shift[i]));
    }
  }
  int p = len >> 2;
  if (p > max_order)
    p = max_order;
  int16_t k[8] = {0};
  int32_t e[9] = {0};
  const int32_t residual = schur_parcor(lag, k, e, static_cast<int16_t>(p));
  *gain = div32_frac(e[0] >> 8, residual);
  int32_t a27[9] = {0};
  a27[0] = 1 << 27;
  if (p >= 1)
    a27[1] = k[0] * 4096;
  for (int j = 1; j < p; j++) {
    const int16_t c = k[j];
    for (int i = 1; i <= j / 2; i++) {
      const int32_t u = a27[i];
      const int32_t w = a27[j + 1 - i];
      a27[i] = u + bwe_flatten::StepUpProduct(c, w);
      a27[j + 1 - i] = w + bwe_flatten::StepUpProduct(c, u);
    }
    if (j & 1)
      a27[(j + 1) / 2] += bwe_flatten::StepUpProduct(c, a27[(j + 1) / 2]);
    a27[j + 1] = c * 4096;
  }
  if (p < 1) {
    *q_a = 14;
  } else {
    int E = 3;
    for (int j = 0; j < p; j++) {
      const int nj = bwe_norm(a27[j]);
      if (nj < E)
        E = nj;
    }
    for (int j = 0; j < p; j++)
      A[j] = static_cast<int16_t>(
          (static_cast<int64_t>(a27[j]) * (1 << E) + 0x8000) >> 16);
    *q_a = static_cast<int16_t>(E + 11);
  }
  *order = max_order;
  return 1;
}

void flatten_apply(int32_t* X,
                   int16_t first,
                   int16_t end,
                   const int16_t* A,
                   int16_t q_a,
                   int16_t order) {
  if (order <= 1 || end <= first)
    return;
  const int16_t sh = bwe_sat16(15 - q_a);
  int n = end - first;
  if (n > bwe_flatten::kMaxApplyLines)
    n = bwe_flatten::kMaxApplyLines;
  int32_t work[bwe_flatten::kMaxApplyLines];
  memcpy(work, X + first, n * sizeof(int32_t));
  for (int k = 0; k < n; k++) {
    int64_t y = work[k];
    // Prediction-error filter 1 + sum A[i] z^-i (A[0] is 1.0): the
    // coefficients come from the reflection coefficients of the detection,
    // so adding the terms removes the predictable part.
    for (int i = 1; i < order && i <= k; i++) {
      const int32_t h = bwe_flatten::High(work[k - i], A[i]);
      y += bwe_flatten::ShiftSat(h, sh);
    }
    X[first + k] = bwe_sat32(y);
  }
}
