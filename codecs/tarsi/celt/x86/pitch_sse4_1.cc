#include "codecs/tarsi/celt/x86/pitch_sse.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace pitch_sse4_1 {

// Sixteen products at a time in two accumulators, then eight, then one by
// one; every sum wraps modulo 2^32 like the generic form's.
__attribute__((target("sse4.1"))) uint32_t MaddSum41(const int16_t* x,
                                                     const int16_t* y,
                                                     int n) {
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    const __m128i a1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 8));
    const __m128i b1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i + 8));
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(a0, b0));
    acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(a1, b1));
  }
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(a, b));
  }
  __m128i acc = _mm_add_epi32(acc0, acc1);
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
  uint32_t sum = static_cast<uint32_t>(_mm_extract_epi32(acc, 0));
  for (; i < n; i++)
    sum += static_cast<uint32_t>(static_cast<int32_t>(x[i]) * y[i]);
  return sum;
}

}  // namespace pitch_sse4_1

int32_t inner_product_sse41(const int16_t* x, const int16_t* y, int n) {
  if (n <= 0)
    return 0;
  return static_cast<int32_t>(pitch_sse4_1::MaddSum41(x, y, n));
}

namespace pitch_sse4_1 {

// Horizontal wrapping sum of four 32-bit lanes.
__attribute__((target("sse4.1"))) uint32_t LaneSum41(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// The four lags in one pass: each group of eight x values is loaded once
// and multiplied with y at the four offsets.
__attribute__((target("sse4.1"))) void Correlate4Lags41(const int16_t* x,
                                                        const int16_t* y,
                                                        uint32_t out[4],
                                                        int len) {
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  __m128i acc2 = _mm_setzero_si128();
  __m128i acc3 = _mm_setzero_si128();
  int j = 0;
  for (; j + 8 <= len; j += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + j));
    acc0 = _mm_add_epi32(
        acc0, _mm_madd_epi16(
                  a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j))));
    acc1 = _mm_add_epi32(
        acc1,
        _mm_madd_epi16(
            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j + 1))));
    acc2 = _mm_add_epi32(
        acc2,
        _mm_madd_epi16(
            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j + 2))));
    acc3 = _mm_add_epi32(
        acc3,
        _mm_madd_epi16(
            a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j + 3))));
  }
  uint32_t s[4] = {LaneSum41(acc0), LaneSum41(acc1), LaneSum41(acc2),
                   LaneSum41(acc3)};
  for (; j < len; j++) {
    const int32_t xj = x[j];
    for (int k = 0; k < 4; k++)
      s[k] += static_cast<uint32_t>(xj * y[j + k]);
  }
  for (int k = 0; k < 4; k++)
    out[k] = s[k];
}

}  // namespace pitch_sse4_1

void correlation_kernel_sse41(const int16_t* x,
                              const int16_t* y,
                              int32_t sum[4],
                              int len) {
  TARSI_CHECK(len >= 3, "len >= 3");
  uint32_t lags[4];
  pitch_sse4_1::Correlate4Lags41(x, y, lags, len);
  for (int k = 0; k < 4; k++)
    sum[k] = static_cast<int32_t>(static_cast<uint32_t>(sum[k]) + lags[k]);
}

#else  // not x86: the generic forms stand in.

int32_t inner_product_sse41(const int16_t* x, const int16_t* y, int n) {
  return inner_product(x, y, n);
}

void correlation_kernel_sse41(const int16_t* x,
                              const int16_t* y,
                              int32_t sum[4],
                              int len) {
  TARSI_CHECK(len >= 3, "len >= 3");
  correlation_kernel(x, y, sum, len);
}

#endif
