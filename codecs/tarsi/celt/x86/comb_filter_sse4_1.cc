#include "codecs/tarsi/celt/x86/comb_filter_sse.h"

#include "codecs/tarsi/celt/celt.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace comb_sse4_1 {

// Largest magnitude of a filtered signal sample (the generic forms' bound).
constexpr int32_t kSigSat41 = 300000000;

// floor(a * b / 2^15) lane by lane, a holding 16-bit values sign-extended to
// 32 bits: the 64-bit products of the even and the odd lanes, each shifted
// so that bits 15..46 land in its lane. The logical shifts keep those bits
// exactly as the generic form's arithmetic shift does.
__attribute__((target("sse4.1"))) inline __m128i MulQ15x41(__m128i a,
                                                           __m128i b) {
  const __m128i even = _mm_srli_epi64(_mm_mul_epi32(a, b), 15);
  const __m128i odd = _mm_slli_epi64(
      _mm_mul_epi32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)), 17);
  return _mm_blend_epi16(even, odd, 0xCC);
}

__attribute__((target("sse4.1"))) inline __m128i Load41(const int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse4.1"))) inline __m128i Saturate41(__m128i v) {
  return _mm_min_epi32(_mm_max_epi32(v, _mm_set1_epi32(-kSigSat41)),
                       _mm_set1_epi32(kSigSat41));
}

// Three taps of one filter: g0 * x[-t] + g1 * (x[-t+1] + x[-t-1]) +
// g2 * (x[-t+2] + x[-t-2]) for four samples, in the generic form's order.
__attribute__((target("sse4.1"))) inline __m128i Taps41(const int32_t* xt,
                                                        __m128i g0,
                                                        __m128i g1,
                                                        __m128i g2) {
  const __m128i a = MulQ15x41(g0, Load41(xt));
  const __m128i b =
      MulQ15x41(g1, _mm_add_epi32(Load41(xt + 1), Load41(xt - 1)));
  const __m128i c =
      MulQ15x41(g2, _mm_add_epi32(Load41(xt + 2), Load41(xt - 2)));
  return _mm_add_epi32(_mm_add_epi32(a, b), c);
}

// Low 16 bits of each lane, sign-extended (the generic form's int16 cast).
__attribute__((target("sse4.1"))) inline __m128i Word16x41(__m128i v) {
  return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// Four samples per step. In place (y == x) a step reads no sample closer
// than t - 2 >= 13 before its first one, so every read value is final.
__attribute__((target("sse4.1"))) int ConstLoop41(int32_t* y,
                                                  const int32_t* x,
                                                  int t,
                                                  int n,
                                                  int16_t g10,
                                                  int16_t g11,
                                                  int16_t g12) {
  const __m128i g0 = _mm_set1_epi32(g10);
  const __m128i g1 = _mm_set1_epi32(g11);
  const __m128i g2 = _mm_set1_epi32(g12);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v =
        _mm_add_epi32(Load41(x + i), Taps41(x + i - t, g0, g1, g2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), Saturate41(v));
  }
  return i;
}

__attribute__((target("sse4.1"))) int FadeLoop41(int32_t* y,
                                                 const int32_t* x,
                                                 int t0,
                                                 int t1,
                                                 int n,
                                                 const int16_t gains[6],
                                                 const int16_t* window) {
  __m128i g[6];
  for (int k = 0; k < 6; k++)
    g[k] = _mm_set1_epi32(gains[k]);
  const __m128i one = _mm_set1_epi32(32767);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i w = _mm_cvtepi16_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + i)));
    const __m128i f = _mm_srai_epi32(_mm_mullo_epi32(w, w), 15);
    const __m128i nf = Word16x41(_mm_sub_epi32(one, f));
    // The weight enters the products as a 16-bit value, as in the generic
    // form (a window value of -32768 would give f = 32768).
    const __m128i fw = Word16x41(f);
    __m128i c[6];
    for (int k = 0; k < 3; k++) {
      c[k] = Word16x41(_mm_srai_epi32(_mm_mullo_epi32(nf, g[k]), 15));
      c[k + 3] = Word16x41(_mm_srai_epi32(_mm_mullo_epi32(fw, g[k + 3]), 15));
    }
    const __m128i old_taps = Taps41(x + i - t0, c[0], c[1], c[2]);
    const __m128i new_taps = Taps41(x + i - t1, c[3], c[4], c[5]);
    // The generic form adds the six products one after the other; 32-bit
    // sums wrap alike in any order, and the signal range keeps them exact.
    const __m128i v =
        _mm_add_epi32(_mm_add_epi32(Load41(x + i), old_taps), new_taps);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), Saturate41(v));
  }
  return i;
}

}  // namespace comb_sse4_1

void comb_filter_const_sse41(int32_t* y,
                             const int32_t* x,
                             int t,
                             int n,
                             int16_t g10,
                             int16_t g11,
                             int16_t g12) {
  const int done = comb_sse4_1::ConstLoop41(y, x, t, n, g10, g11, g12);
  comb_filter_const(y + done, x + done, t, n - done, g10, g11, g12);
}

void comb_filter_fade_sse41(int32_t* y,
                            const int32_t* x,
                            int t0,
                            int t1,
                            int n,
                            const int16_t gains[6],
                            const int16_t* window) {
  const int done = comb_sse4_1::FadeLoop41(y, x, t0, t1, n, gains, window);
  comb_filter_fade(y + done, x + done, t0, t1, n - done, gains, window + done);
}

#else  // not x86: the generic forms stand in.

void comb_filter_const_sse41(int32_t* y,
                             const int32_t* x,
                             int t,
                             int n,
                             int16_t g10,
                             int16_t g11,
                             int16_t g12) {
  comb_filter_const(y, x, t, n, g10, g11, g12);
}

void comb_filter_fade_sse41(int32_t* y,
                            const int32_t* x,
                            int t0,
                            int t1,
                            int n,
                            const int16_t gains[6],
                            const int16_t* window) {
  comb_filter_fade(y, x, t0, t1, n, gains, window);
}

#endif
