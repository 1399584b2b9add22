#include "codecs/tarsi/celt/x86/pitch_sse.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace pitch_sse2 {

// Eight products at a time (pairs summed by madd), the rest one by one;
// every sum wraps modulo 2^32 like the generic form's.
__attribute__((target("sse2"))) uint32_t MaddSum(const int16_t* x,
                                                 const int16_t* y,
                                                 int n) {
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(a, b));
  }
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
  uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
  for (; i < n; i++)
    sum += static_cast<uint32_t>(static_cast<int32_t>(x[i]) * y[i]);
  return sum;
}

}  // namespace pitch_sse2

int32_t inner_product_sse2(const int16_t* x, const int16_t* y, int n) {
  if (n <= 0)
    return 0;
  return static_cast<int32_t>(pitch_sse2::MaddSum(x, y, n));
}

#else  // not x86: the generic form stands in.

int32_t inner_product_sse2(const int16_t* x, const int16_t* y, int n) {
  return inner_product(x, y, n);
}

#endif
