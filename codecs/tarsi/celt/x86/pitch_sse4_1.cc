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

void correlation_kernel_sse41(const int16_t* x,
                              const int16_t* y,
                              int32_t sum[4],
                              int len) {
  TARSI_CHECK(len >= 3, "len >= 3");
  // Four lags, each a vector inner product.
  for (int k = 0; k < 4; k++)
    sum[k] = static_cast<int32_t>(static_cast<uint32_t>(sum[k]) +
                                  pitch_sse4_1::MaddSum41(x, y + k, len));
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
