#include "codecs/tarsi/celt/x86/fft_sse.h"

#include "codecs/tarsi/celt/mdct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace fft_sse4_1 {

// floor(a * b / 2^15) lane by lane, a holding 16-bit values sign-extended
// to 32 bits (see the post-filter's form of the same product).
__attribute__((target("sse4.1"))) inline __m128i FftMulQ15(__m128i a,
                                                           __m128i b) {
  const __m128i even = _mm_srli_epi64(_mm_mul_epi32(a, b), 15);
  const __m128i odd = _mm_slli_epi64(
      _mm_mul_epi32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)), 17);
  return _mm_blend_epi16(even, odd, 0xCC);
}

// Even lanes (real parts) from a, odd lanes (imaginary parts) from b.
__attribute__((target("sse4.1"))) inline __m128i RealFromFirst(__m128i a,
                                                               __m128i b) {
  return _mm_blend_epi16(a, b, 0xCC);
}

// Two complex values x (r0, i0, r1, i1) times the twiddles w0 and w1:
// (r * c - i * s, r * s + i * c) with each product floored in Q15.
__attribute__((target("sse4.1"))) inline __m128i TwiddleMul(__m128i x,
                                                            const int16_t* w0,
                                                            const int16_t* w1) {
  const __m128i c = _mm_set_epi32(w1[0], w1[0], w0[0], w0[0]);
  const __m128i s = _mm_set_epi32(w1[1], w1[1], w0[1], w0[1]);
  const __m128i p = FftMulQ15(c, x);
  const __m128i q = FftMulQ15(s, _mm_shuffle_epi32(x, 0xB1));
  return RealFromFirst(_mm_sub_epi32(p, q), _mm_add_epi32(p, q));
}

__attribute__((target("sse4.1"))) inline __m128i Load(const int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("sse4.1"))) inline void Store(int32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Butterflies j and j + 1 of every group at once; the butterflies of a
// group touch disjoint values, so the pairs give what one at a time gives.
// m must be even.
__attribute__((target("sse4.1"))) void Radix4Pairs(int32_t* data,
                                                   int fstride,
                                                   const int16_t* twiddles,
                                                   int m,
                                                   int n,
                                                   int mm) {
  for (int g = 0; g < n; g++) {
    int32_t* f = data + 2 * g * mm;
    for (int j = 0; j < m; j += 2) {
      const int16_t* t1 = twiddles + 2 * fstride * j;
      const int16_t* t2 = twiddles + 2 * fstride * 2 * j;
      const int16_t* t3 = twiddles + 2 * fstride * 3 * j;
      int32_t* f0 = f + 2 * j;
      const __m128i s0 = TwiddleMul(Load(f0 + 2 * m), t1, t1 + 2 * fstride);
      const __m128i s1 = TwiddleMul(Load(f0 + 4 * m), t2, t2 + 4 * fstride);
      const __m128i s2 = TwiddleMul(Load(f0 + 6 * m), t3, t3 + 6 * fstride);
      const __m128i a = Load(f0);
      const __m128i s5 = _mm_sub_epi32(a, s1);
      const __m128i a1 = _mm_add_epi32(a, s1);
      const __m128i s3 = _mm_add_epi32(s0, s2);
      const __m128i s4 = _mm_sub_epi32(s0, s2);
      Store(f0 + 4 * m, _mm_sub_epi32(a1, s3));
      Store(f0, _mm_add_epi32(a1, s3));
      // s4 with real and imaginary parts swapped.
      const __m128i s4x = _mm_shuffle_epi32(s4, 0xB1);
      const __m128i plus = _mm_add_epi32(s5, s4x);
      const __m128i minus = _mm_sub_epi32(s5, s4x);
      Store(f0 + 2 * m, RealFromFirst(plus, minus));
      Store(f0 + 6 * m, RealFromFirst(minus, plus));
    }
  }
}

// Lane-wise floor(c * x / 2^15) with one 16-bit constant for all lanes.
__attribute__((target("sse4.1"))) inline __m128i ConstMul(int16_t c,
                                                          __m128i x) {
  return FftMulQ15(_mm_set1_epi32(c), x);
}

// Butterflies u and u + 1 of every group at once, in the generic form's
// arithmetic; m must be even.
__attribute__((target("sse4.1"))) void Radix5Pairs(int32_t* data,
                                                   int fstride,
                                                   const int16_t* tw,
                                                   int m,
                                                   int n,
                                                   int mm) {
  const int16_t ya_r = 10126, ya_i = -31164;
  const int16_t yb_r = -26510, yb_i = -19261;
  for (int g = 0; g < n; g++) {
    int32_t* f = data + 2 * g * mm;
    for (int u = 0; u < m; u += 2) {
      int32_t* f0 = f + 2 * u;
      const int step = 2 * fstride;
      const __m128i s0 = Load(f0);
      const __m128i s1 =
          TwiddleMul(Load(f0 + 2 * m), tw + step * u, tw + step * (u + 1));
      const __m128i s2 = TwiddleMul(Load(f0 + 4 * m), tw + step * 2 * u,
                                    tw + step * 2 * (u + 1));
      const __m128i s3 = TwiddleMul(Load(f0 + 6 * m), tw + step * 3 * u,
                                    tw + step * 3 * (u + 1));
      const __m128i s4 = TwiddleMul(Load(f0 + 8 * m), tw + step * 4 * u,
                                    tw + step * 4 * (u + 1));
      const __m128i s7 = _mm_add_epi32(s1, s4);
      const __m128i s10 = _mm_sub_epi32(s1, s4);
      const __m128i s8 = _mm_add_epi32(s2, s3);
      const __m128i s9 = _mm_sub_epi32(s2, s3);
      Store(f0, _mm_add_epi32(s0, _mm_add_epi32(s7, s8)));
      // Outputs 1 and 4: s5 -/+ (t.i, -t.r), t = ya_i s10 + yb_i s9.
      const __m128i s5 = _mm_add_epi32(
          s0, _mm_add_epi32(ConstMul(ya_r, s7), ConstMul(yb_r, s8)));
      const __m128i t = _mm_shuffle_epi32(
          _mm_add_epi32(ConstMul(ya_i, s10), ConstMul(yb_i, s9)), 0xB1);
      const __m128i plus5 = _mm_add_epi32(s5, t);
      const __m128i minus5 = _mm_sub_epi32(s5, t);
      Store(f0 + 2 * m, RealFromFirst(minus5, plus5));
      Store(f0 + 8 * m, RealFromFirst(plus5, minus5));
      // Outputs 2 and 3: s11 +/- (-d.i, d.r), d = yb_i s10 - ya_i s9.
      const __m128i s11 = _mm_add_epi32(
          s0, _mm_add_epi32(ConstMul(yb_r, s7), ConstMul(ya_r, s8)));
      const __m128i d = _mm_shuffle_epi32(
          _mm_sub_epi32(ConstMul(yb_i, s10), ConstMul(ya_i, s9)), 0xB1);
      const __m128i plus11 = _mm_add_epi32(s11, d);
      const __m128i minus11 = _mm_sub_epi32(s11, d);
      Store(f0 + 4 * m, RealFromFirst(minus11, plus11));
      Store(f0 + 6 * m, RealFromFirst(plus11, minus11));
    }
  }
}

// Butterflies k and k + 1 of every group at once; m must be even.
__attribute__((target("sse4.1"))) void Radix3Pairs(int32_t* data,
                                                   int fstride,
                                                   const int16_t* tw,
                                                   int m,
                                                   int n,
                                                   int mm) {
  const int16_t epi3_i = -28378;
  const int step = 2 * fstride;
  for (int g = 0; g < n; g++) {
    int32_t* f = data + 2 * g * mm;
    for (int k = 0; k < m; k += 2) {
      int32_t* f0 = f + 2 * k;
      const __m128i s1 =
          TwiddleMul(Load(f0 + 2 * m), tw + step * k, tw + step * (k + 1));
      const __m128i s2 = TwiddleMul(Load(f0 + 4 * m), tw + step * 2 * k,
                                    tw + step * 2 * (k + 1));
      const __m128i s3 = _mm_add_epi32(s1, s2);
      const __m128i s0 = ConstMul(epi3_i, _mm_sub_epi32(s1, s2));
      const __m128i a = Load(f0);
      const __m128i fm = _mm_sub_epi32(a, _mm_srai_epi32(s3, 1));
      Store(f0, _mm_add_epi32(a, s3));
      // fm +/- (s0.i, -s0.r) into outputs 2 and 1.
      const __m128i s0x = _mm_shuffle_epi32(s0, 0xB1);
      const __m128i plus = _mm_add_epi32(fm, s0x);
      const __m128i minus = _mm_sub_epi32(fm, s0x);
      Store(f0 + 4 * m, RealFromFirst(plus, minus));
      Store(f0 + 2 * m, RealFromFirst(minus, plus));
    }
  }
}

__attribute__((target("sse4.1"))) inline __m128i Widen(const int16_t* p) {
  return _mm_cvtepi16_epi32(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Values i .. i + 3 per step: the even coefficients from the front, the odd
// ones from the back (reversed), then one 64-bit store per value at its
// bit-reversed place. Returns the number of values done.
__attribute__((target("sse4.1"))) int PreRotate41(const int32_t* in,
                                                  int32_t* out,
                                                  const int16_t* trig,
                                                  const int16_t* bitrev,
                                                  int n4) {
  const int n2 = 2 * n4;
  int i = 0;
  for (; i + 4 <= n4; i += 4) {
    const __m128 front0 = _mm_castsi128_ps(Load(in + 2 * i));
    const __m128 front1 = _mm_castsi128_ps(Load(in + 2 * i + 4));
    const __m128i x1 = _mm_castps_si128(
        _mm_shuffle_ps(front0, front1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128 back0 = _mm_castsi128_ps(Load(in + n2 - 8 - 2 * i));
    const __m128 back1 = _mm_castsi128_ps(Load(in + n2 - 4 - 2 * i));
    const __m128i x2 =
        _mm_castps_si128(_mm_shuffle_ps(back1, back0, _MM_SHUFFLE(1, 3, 1, 3)));
    const __m128i t0 = Widen(trig + i);
    const __m128i t1 = Widen(trig + n4 + i);
    const __m128i yr = _mm_add_epi32(FftMulQ15(t0, x2), FftMulQ15(t1, x1));
    const __m128i yi = _mm_sub_epi32(FftMulQ15(t0, x1), FftMulQ15(t1, x2));
    const __m128i lo = _mm_unpacklo_epi32(yi, yr);
    const __m128i hi = _mm_unpackhi_epi32(yi, yr);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * bitrev[i]), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * bitrev[i + 1]),
                     _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * bitrev[i + 2]), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * bitrev[i + 3]),
                     _mm_unpackhi_epi64(hi, hi));
  }
  return i;
}

// The four 16-bit values p[0 .. 3] widened, in reverse order.
__attribute__((target("sse4.1"))) inline __m128i WidenReversed(
    const int16_t* p) {
  return _mm_shuffle_epi32(Widen(p), _MM_SHUFFLE(0, 1, 2, 3));
}

// Steps i .. i + 3 of the post-rotation per round: each step reads two
// complex values, one from each end, before it writes them back, and no two
// steps share a value, so four at once give what one at a time gives.
__attribute__((target("sse4.1"))) void PostRotate41(int32_t* buf,
                                                    const int16_t* t,
                                                    int n4) {
  const int n2 = 2 * n4;
  for (int i = 0; i < n4 / 2; i += 4) {
    int32_t* front = buf + 2 * i;
    int32_t* back = buf + n2 - 8 - 2 * i;
    const __m128 f0 = _mm_castsi128_ps(Load(front));
    const __m128 f1 = _mm_castsi128_ps(Load(front + 4));
    const __m128 b0 = _mm_castsi128_ps(Load(back));
    const __m128 b1 = _mm_castsi128_ps(Load(back + 4));
    // Front step k: im = front[2k], re = front[2k + 1].
    const __m128i im =
        _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i re =
        _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)));
    // Back step k: re = buf[n2 - 1 - 2 (i + k)], im the value before it.
    const __m128i re_b =
        _mm_castps_si128(_mm_shuffle_ps(b1, b0, _MM_SHUFFLE(1, 3, 1, 3)));
    const __m128i im_b =
        _mm_castps_si128(_mm_shuffle_ps(b1, b0, _MM_SHUFFLE(0, 2, 0, 2)));
    const __m128i t0 = Widen(t + i);
    const __m128i t1 = Widen(t + n4 + i);
    const __m128i t0_b = WidenReversed(t + n4 - i - 4);
    const __m128i t1_b = WidenReversed(t + n2 - i - 4);
    const __m128i yr = _mm_add_epi32(FftMulQ15(t0, re), FftMulQ15(t1, im));
    const __m128i yi = _mm_sub_epi32(FftMulQ15(t1, re), FftMulQ15(t0, im));
    const __m128i yr_b =
        _mm_add_epi32(FftMulQ15(t0_b, re_b), FftMulQ15(t1_b, im_b));
    const __m128i yi_b =
        _mm_sub_epi32(FftMulQ15(t1_b, re_b), FftMulQ15(t0_b, im_b));
    // Front step k writes (yr, yi_b); back step k writes (yr_b, yi) at
    // n2 - 2 - 2 (i + k), so the back pairs go in reverse order.
    Store(front, _mm_unpacklo_epi32(yr, yi_b));
    Store(front + 4, _mm_unpackhi_epi32(yr, yi_b));
    Store(back + 4, _mm_shuffle_epi32(_mm_unpacklo_epi32(yr_b, yi), 0x4E));
    Store(back, _mm_shuffle_epi32(_mm_unpackhi_epi32(yr_b, yi), 0x4E));
  }
}

}  // namespace fft_sse4_1

void fft_radix4_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm) {
  // The last pass (m == 1) has no twiddles and the modes' other passes an
  // even m; an odd m, which no mode has, takes the generic form whole.
  if (m == 1 || (m & 1) != 0) {
    fft_radix4_pass(data, fstride, twiddles, m, n, mm);
    return;
  }
  fft_sse4_1::Radix4Pairs(data, fstride, twiddles, m, n, mm);
}

void fft_radix3_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm) {
  // The radix-3 passes of the modes have an even m; an odd m takes the
  // generic form whole.
  if ((m & 1) != 0) {
    fft_radix3_pass(data, fstride, twiddles, m, n, mm);
    return;
  }
  fft_sse4_1::Radix3Pairs(data, fstride, twiddles, m, n, mm);
}

void fft_radix5_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm) {
  // The modes' radix-5 passes have an even m; an odd m takes the generic
  // form whole.
  if ((m & 1) != 0) {
    fft_radix5_pass(data, fstride, twiddles, m, n, mm);
    return;
  }
  fft_sse4_1::Radix5Pairs(data, fstride, twiddles, m, n, mm);
}

void mdct_prerotate_sse41(const int32_t* in,
                          int32_t* out,
                          const int16_t* trig,
                          const int16_t* bitrev,
                          int n4,
                          int stride) {
  if (stride != 1 || n4 % 4 != 0) {
    mdct_prerotate(in, out, trig, bitrev, n4, stride);
    return;
  }
  fft_sse4_1::PreRotate41(in, out, trig, bitrev, n4);
}

void mdct_postrotate_sse41(int32_t* buf, const int16_t* trig, int n4) {
  if (n4 % 8 != 0) {
    mdct_postrotate(buf, trig, n4);
    return;
  }
  fft_sse4_1::PostRotate41(buf, trig, n4);
}

#else  // not x86: the generic forms stand in.

void mdct_postrotate_sse41(int32_t* buf, const int16_t* trig, int n4) {
  mdct_postrotate(buf, trig, n4);
}

void mdct_prerotate_sse41(const int32_t* in,
                          int32_t* out,
                          const int16_t* trig,
                          const int16_t* bitrev,
                          int n4,
                          int stride) {
  mdct_prerotate(in, out, trig, bitrev, n4, stride);
}

void fft_radix3_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm) {
  fft_radix3_pass(data, fstride, twiddles, m, n, mm);
}

void fft_radix4_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm) {
  fft_radix4_pass(data, fstride, twiddles, m, n, mm);
}

void fft_radix5_pass_sse41(int32_t* data,
                           int fstride,
                           const int16_t* twiddles,
                           int m,
                           int n,
                           int mm) {
  fft_radix5_pass(data, fstride, twiddles, m, n, mm);
}

#endif
