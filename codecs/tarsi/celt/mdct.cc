#include "codecs/tarsi/celt/mdct.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/fixed_point.h"

namespace mdct {

struct Cpx {
  int32_t r;
  int32_t i;
};

// Wrapping 32-bit arithmetic, as the transforms rely on it.
inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}
inline int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) -
                              static_cast<uint32_t>(b));
}
inline int32_t SMul(int32_t a, int16_t b) {
  return tarsi_fx::Mult16x32Q15(b, a);
}
inline Cpx CMul(Cpx a, const int16_t* tw) {
  return {Sub(SMul(a.r, tw[0]), SMul(a.i, tw[1])),
          Add(SMul(a.r, tw[1]), SMul(a.i, tw[0]))};
}

void Bfly2(Cpx* fout, int m, int n) {
  (void)m;
  const int16_t tw = 23170;
  for (int i = 0; i < n; i++) {
    Cpx* fout2 = fout + 4;
    Cpx t = fout2[0];
    fout2[0] = {Sub(fout[0].r, t.r), Sub(fout[0].i, t.i)};
    fout[0] = {Add(fout[0].r, t.r), Add(fout[0].i, t.i)};
    t.r = SMul(Add(fout2[1].r, fout2[1].i), tw);
    t.i = SMul(Sub(fout2[1].i, fout2[1].r), tw);
    fout2[1] = {Sub(fout[1].r, t.r), Sub(fout[1].i, t.i)};
    fout[1] = {Add(fout[1].r, t.r), Add(fout[1].i, t.i)};
    t.r = fout2[2].i;
    t.i = Sub(0, fout2[2].r);
    fout2[2] = {Sub(fout[2].r, t.r), Sub(fout[2].i, t.i)};
    fout[2] = {Add(fout[2].r, t.r), Add(fout[2].i, t.i)};
    t.r = SMul(Sub(fout2[3].i, fout2[3].r), tw);
    t.i = SMul(Sub(0, Add(fout2[3].i, fout2[3].r)), tw);
    fout2[3] = {Sub(fout[3].r, t.r), Sub(fout[3].i, t.i)};
    fout[3] = {Add(fout[3].r, t.r), Add(fout[3].i, t.i)};
    fout += 8;
  }
}

void Bfly4(Cpx* fout,
           int fstride,
           const int16_t* twiddles,
           int m,
           int n,
           int mm) {
  if (m == 1) {
    for (int i = 0; i < n; i++) {
      Cpx s0 = {Sub(fout[0].r, fout[2].r), Sub(fout[0].i, fout[2].i)};
      fout[0] = {Add(fout[0].r, fout[2].r), Add(fout[0].i, fout[2].i)};
      Cpx s1 = {Add(fout[1].r, fout[3].r), Add(fout[1].i, fout[3].i)};
      fout[2] = {Sub(fout[0].r, s1.r), Sub(fout[0].i, s1.i)};
      fout[0] = {Add(fout[0].r, s1.r), Add(fout[0].i, s1.i)};
      s1 = {Sub(fout[1].r, fout[3].r), Sub(fout[1].i, fout[3].i)};
      fout[1] = {Add(s0.r, s1.i), Sub(s0.i, s1.r)};
      fout[3] = {Sub(s0.r, s1.i), Add(s0.i, s1.r)};
      fout += 4;
    }
    return;
  }
  const int m2 = 2 * m;
  const int m3 = 3 * m;
  Cpx* beg = fout;
  for (int i = 0; i < n; i++) {
    fout = beg + i * mm;
    const int16_t* tw1 = twiddles;
    const int16_t* tw2 = twiddles;
    const int16_t* tw3 = twiddles;
    for (int j = 0; j < m; j++) {
      const Cpx s0 = CMul(fout[m], tw1);
      const Cpx s1 = CMul(fout[m2], tw2);
      const Cpx s2 = CMul(fout[m3], tw3);
      const Cpx s5 = {Sub(fout[0].r, s1.r), Sub(fout[0].i, s1.i)};
      fout[0] = {Add(fout[0].r, s1.r), Add(fout[0].i, s1.i)};
      const Cpx s3 = {Add(s0.r, s2.r), Add(s0.i, s2.i)};
      const Cpx s4 = {Sub(s0.r, s2.r), Sub(s0.i, s2.i)};
      fout[m2] = {Sub(fout[0].r, s3.r), Sub(fout[0].i, s3.i)};
      tw1 += 2 * fstride;
      tw2 += 2 * fstride * 2;
      tw3 += 2 * fstride * 3;
      fout[0] = {Add(fout[0].r, s3.r), Add(fout[0].i, s3.i)};
      fout[m] = {Add(s5.r, s4.i), Sub(s5.i, s4.r)};
      fout[m3] = {Sub(s5.r, s4.i), Add(s5.i, s4.r)};
      ++fout;
    }
  }
}

void Bfly3(Cpx* fout,
           int fstride,
           const int16_t* twiddles,
           int m,
           int n,
           int mm) {
  const int m2 = 2 * m;
  const int16_t epi3_i = -28378;
  Cpx* beg = fout;
  for (int i = 0; i < n; i++) {
    fout = beg + i * mm;
    const int16_t* tw1 = twiddles;
    const int16_t* tw2 = twiddles;
    int k = m;
    do {
      const Cpx s1 = CMul(fout[m], tw1);
      const Cpx s2 = CMul(fout[m2], tw2);
      const Cpx s3 = {Add(s1.r, s2.r), Add(s1.i, s2.i)};
      Cpx s0 = {Sub(s1.r, s2.r), Sub(s1.i, s2.i)};
      tw1 += 2 * fstride;
      tw2 += 2 * fstride * 2;
      fout[m] = {Sub(fout[0].r, s3.r >> 1), Sub(fout[0].i, s3.i >> 1)};
      s0 = {SMul(s0.r, epi3_i), SMul(s0.i, epi3_i)};
      fout[0] = {Add(fout[0].r, s3.r), Add(fout[0].i, s3.i)};
      fout[m2] = {Add(fout[m].r, s0.i), Sub(fout[m].i, s0.r)};
      fout[m] = {Sub(fout[m].r, s0.i), Add(fout[m].i, s0.r)};
      ++fout;
    } while (--k);
  }
}

void Bfly5(Cpx* fout,
           int fstride,
           const int16_t* twiddles,
           int m,
           int n,
           int mm) {
  const int16_t ya_r = 10126, ya_i = -31164;
  const int16_t yb_r = -26510, yb_i = -19261;
  const int16_t* tw = twiddles;
  Cpx* beg = fout;
  for (int i = 0; i < n; i++) {
    fout = beg + i * mm;
    Cpx* f0 = fout;
    Cpx* f1 = f0 + m;
    Cpx* f2 = f0 + 2 * m;
    Cpx* f3 = f0 + 3 * m;
    Cpx* f4 = f0 + 4 * m;
    for (int u = 0; u < m; ++u) {
      const Cpx s0 = *f0;
      const Cpx s1 = CMul(*f1, tw + 2 * (u * fstride));
      const Cpx s2 = CMul(*f2, tw + 2 * (2 * u * fstride));
      const Cpx s3 = CMul(*f3, tw + 2 * (3 * u * fstride));
      const Cpx s4 = CMul(*f4, tw + 2 * (4 * u * fstride));
      const Cpx s7 = {Add(s1.r, s4.r), Add(s1.i, s4.i)};
      const Cpx s10 = {Sub(s1.r, s4.r), Sub(s1.i, s4.i)};
      const Cpx s8 = {Add(s2.r, s3.r), Add(s2.i, s3.i)};
      const Cpx s9 = {Sub(s2.r, s3.r), Sub(s2.i, s3.i)};
      f0->r = Add(f0->r, Add(s7.r, s8.r));
      f0->i = Add(f0->i, Add(s7.i, s8.i));
      const Cpx s5 = {Add(s0.r, Add(SMul(s7.r, ya_r), SMul(s8.r, yb_r))),
                      Add(s0.i, Add(SMul(s7.i, ya_r), SMul(s8.i, yb_r)))};
      const Cpx s6 = {Add(SMul(s10.i, ya_i), SMul(s9.i, yb_i)),
                      Sub(0, Add(SMul(s10.r, ya_i), SMul(s9.r, yb_i)))};
      *f1 = {Sub(s5.r, s6.r), Sub(s5.i, s6.i)};
      *f4 = {Add(s5.r, s6.r), Add(s5.i, s6.i)};
      const Cpx s11 = {Add(s0.r, Add(SMul(s7.r, yb_r), SMul(s8.r, ya_r))),
                       Add(s0.i, Add(SMul(s7.i, yb_r), SMul(s8.i, ya_r)))};
      const Cpx s12 = {Sub(SMul(s9.i, ya_i), SMul(s10.i, yb_i)),
                       Sub(SMul(s10.r, yb_i), SMul(s9.r, ya_i))};
      *f2 = {Add(s11.r, s12.r), Add(s11.i, s12.i)};
      *f3 = {Sub(s11.r, s12.r), Sub(s11.i, s12.i)};
      ++f0;
      ++f1;
      ++f2;
      ++f3;
      ++f4;
    }
  }
}

}  // namespace mdct

void fft_radix4_pass(int32_t* data,
                     int fstride,
                     const int16_t* twiddles,
                     int m,
                     int n,
                     int mm) {
  mdct::Bfly4(reinterpret_cast<mdct::Cpx*>(data), fstride, twiddles, m, n, mm);
}

void fft_radix3_pass(int32_t* data,
                     int fstride,
                     const int16_t* twiddles,
                     int m,
                     int n,
                     int mm) {
  mdct::Bfly3(reinterpret_cast<mdct::Cpx*>(data), fstride, twiddles, m, n, mm);
}

void fft_radix5_pass(int32_t* data,
                     int fstride,
                     const int16_t* twiddles,
                     int m,
                     int n,
                     int mm) {
  mdct::Bfly5(reinterpret_cast<mdct::Cpx*>(data), fstride, twiddles, m, n, mm);
}

void mdct_prerotate(const int32_t* in,
                    int32_t* out,
                    const int16_t* trig,
                    const int16_t* bitrev,
                    int n4,
                    int stride) {
  using mdct::Add;
  using mdct::SMul;
  using mdct::Sub;
  const int32_t* xp1 = in;
  const int32_t* xp2 = in + stride * (2 * n4 - 1);
  for (int i = 0; i < n4; i++) {
    const int rev = bitrev[i];
    const int32_t yr = Add(SMul(*xp2, trig[i]), SMul(*xp1, trig[n4 + i]));
    const int32_t yi = Sub(SMul(*xp1, trig[i]), SMul(*xp2, trig[n4 + i]));
    // Real and imaginary swap: a forward FFT stands in for the inverse.
    out[2 * rev + 1] = yr;
    out[2 * rev] = yi;
    xp1 += 2 * stride;
    xp2 -= 2 * stride;
  }
}

void mdct_postrotate(int32_t* buf, const int16_t* trig, int n4) {
  using mdct::Add;
  using mdct::SMul;
  using mdct::Sub;
  const int n2 = 2 * n4;
  int32_t* yp0 = buf;
  int32_t* yp1 = buf + n2 - 2;
  const int16_t* t = trig;
  for (int i = 0; i < (n4 + 1) >> 1; i++) {
    int32_t re = yp0[1];
    int32_t im = yp0[0];
    int16_t t0 = t[i];
    int16_t t1 = t[n4 + i];
    int32_t yr = Add(SMul(re, t0), SMul(im, t1));
    int32_t yi = Sub(SMul(re, t1), SMul(im, t0));
    re = yp1[1];
    im = yp1[0];
    yp0[0] = yr;
    yp1[1] = yi;
    t0 = t[n4 - i - 1];
    t1 = t[n2 - i - 1];
    yr = Add(SMul(re, t0), SMul(im, t1));
    yi = Sub(SMul(re, t1), SMul(im, t0));
    yp1[0] = yr;
    yp0[1] = yi;
    yp0 += 2;
    yp1 -= 2;
  }
}

void fft_core(const FftState* st, int32_t* data) {
  mdct::Cpx* fout = reinterpret_cast<mdct::Cpx*>(data);
  int fstride[8];
  const int shift = st->shift > 0 ? st->shift : 0;
  fstride[0] = 1;
  int L = 0;
  int m;
  do {
    const int p = st->factors[2 * L];
    m = st->factors[2 * L + 1];
    fstride[L + 1] = fstride[L] * p;
    L++;
  } while (m != 1);
  m = st->factors[2 * L - 1];
  const int level = select_processor_level() & 7;
  const FftRadixFn radix4 = kFftRadix4Table[level];
  const FftRadixFn radix3 = kFftRadix3Table[level];
  const FftRadixFn radix5 = kFftRadix5Table[level];
  for (int i = L - 1; i >= 0; i--) {
    const int m2 = i != 0 ? st->factors[2 * i - 1] : 1;
    switch (st->factors[2 * i]) {
      case 2:
        mdct::Bfly2(fout, m, fstride[i]);
        break;
      case 4:
        radix4(reinterpret_cast<int32_t*>(fout), fstride[i] << shift,
               st->twiddles, m, fstride[i], m2);
        break;
      case 3:
        radix3(reinterpret_cast<int32_t*>(fout), fstride[i] << shift,
               st->twiddles, m, fstride[i], m2);
        break;
      case 5:
        radix5(reinterpret_cast<int32_t*>(fout), fstride[i] << shift,
               st->twiddles, m, fstride[i], m2);
        break;
    }
    m = m2;
  }
}

void mdct_backward(const MdctLookup* l,
                   const int32_t* in,
                   int32_t* out,
                   const int16_t* window,
                   int overlap,
                   int shift,
                   int stride,
                   int arch) {
  using mdct::Add;
  using mdct::Sub;
  int N = l->n;
  const int16_t* trig = l->trig;
  for (int i = 0; i < shift; i++) {
    N >>= 1;
    trig += N;
  }
  const int N4 = N >> 2;
  // Pre-rotation, stored in bit-reversed order.
  kMdctPreRotateTable[arch & 7](in, out + (overlap >> 1), trig,
                                l->fft[shift]->bitrev, N4, stride);
  fft_core(l->fft[shift], out + (overlap >> 1));
  // Post-rotation from both ends at once, in place.
  kMdctPostRotateTable[arch & 7](out + (overlap >> 1), trig, N4);
  // Mirror on both sides for the time-domain aliasing cancellation.
  {
    int32_t* xp1 = out + overlap - 1;
    int32_t* yp1 = out;
    const int16_t* wp1 = window;
    const int16_t* wp2 = window + overlap - 1;
    for (int i = 0; i < overlap / 2; i++) {
      const int32_t x1 = *xp1;
      const int32_t x2 = *yp1;
      *yp1++ = Sub(tarsi_fx::Mult16x32Q15(*wp2, x2),
                   tarsi_fx::Mult16x32Q15(*wp1, x1));
      *xp1-- = Add(tarsi_fx::Mult16x32Q15(*wp1, x2),
                   tarsi_fx::Mult16x32Q15(*wp2, x1));
      wp1++;
      wp2--;
    }
  }
}

namespace mdct {

// Largest MDCT of the modes: 1920 samples, 480 complex FFT points.
constexpr int kMaxQuarter = 480;

// Rounding right shift of the reference's PSHR32.
inline int32_t RoundShift(int32_t x, int shift) {
  if (shift <= 0)
    return x;
  return static_cast<int32_t>(
      (static_cast<int64_t>(x) + (INT64_C(1) << (shift - 1))) >> shift);
}

}  // namespace mdct

void fft_forward(const FftState* st, const int32_t* fin, int32_t* fout) {
  TARSI_CHECK(fin != fout, "fin != fout\nIn-place FFT not supported");
  const int scale_shift = st->scale_shift - 1;
  for (int i = 0; i < st->nfft; i++) {
    const int rev = st->bitrev[i];
    fout[2 * rev] =
        tarsi_fx::Mult16x32Q16(st->scale, fin[2 * i]) >> scale_shift;
    fout[2 * rev + 1] =
        tarsi_fx::Mult16x32Q16(st->scale, fin[2 * i + 1]) >> scale_shift;
  }
  fft_core(st, fout);
}

void fft_inverse(const FftState* st, const int32_t* fin, int32_t* fout) {
  TARSI_CHECK(fin != fout, "fin != fout\nIn-place FFT not supported");
  for (int i = 0; i < st->nfft; i++) {
    const int rev = st->bitrev[i];
    fout[2 * rev] = fin[2 * i];
    fout[2 * rev + 1] = mdct::Sub(0, fin[2 * i + 1]);
  }
  fft_core(st, fout);
  for (int i = 0; i < st->nfft; i++)
    fout[2 * i + 1] = mdct::Sub(0, fout[2 * i + 1]);
}

void mdct_forward(const MdctLookup* l,
                  const int32_t* in,
                  int32_t* out,
                  const int16_t* window,
                  int overlap,
                  int shift,
                  int stride,
                  int /*arch*/) {
  using mdct::Add;
  using mdct::SMul;
  using mdct::Sub;
  using tarsi_fx::Mult16x32Q15;
  const FftState* st = l->fft[shift];
  const int scale_shift = st->scale_shift - 1;
  int N = l->n;
  const int16_t* trig = l->trig;
  for (int i = 0; i < shift; i++) {
    N >>= 1;
    trig += N;
  }
  const int N2 = N >> 1;
  const int N4 = N >> 2;
  TARSI_CHECK(N4 <= mdct::kMaxQuarter, "N4 <= 480");
  int32_t folded[2 * mdct::kMaxQuarter];
  int32_t spectrum[2 * mdct::kMaxQuarter];
  // Window, shuffle and fold the four quarters [a, b, c, d] of the input
  // into N/4 complex values: (-d - cR, -b + aR) at the edges, plain copies
  // where the window is flat.
  {
    const int32_t* xp1 = in + (overlap >> 1);
    const int32_t* xp2 = in + N2 - 1 + (overlap >> 1);
    int32_t* yp = folded;
    const int16_t* wp1 = window + (overlap >> 1);
    const int16_t* wp2 = window + (overlap >> 1) - 1;
    const int edge = (overlap + 3) >> 2;
    int i = 0;
    for (; i < edge; i++) {
      *yp++ = Add(Mult16x32Q15(*wp2, xp1[N2]), Mult16x32Q15(*wp1, *xp2));
      *yp++ = Sub(Mult16x32Q15(*wp1, *xp1), Mult16x32Q15(*wp2, xp2[-N2]));
      xp1 += 2;
      xp2 -= 2;
      wp1 += 2;
      wp2 -= 2;
    }
    wp1 = window;
    wp2 = window + overlap - 1;
    for (; i < N4 - edge; i++) {
      *yp++ = *xp2;
      *yp++ = *xp1;
      xp1 += 2;
      xp2 -= 2;
    }
    for (; i < N4; i++) {
      *yp++ =
          Add(Sub(0, Mult16x32Q15(*wp1, xp1[-N2])), Mult16x32Q15(*wp2, *xp2));
      *yp++ = Add(Mult16x32Q15(*wp2, *xp1), Mult16x32Q15(*wp1, xp2[N2]));
      xp1 += 2;
      xp2 -= 2;
      wp1 += 2;
      wp2 -= 2;
    }
  }
  // Pre-rotation with the FFT's scaling, stored in bit-reversed order.
  for (int i = 0; i < N4; i++) {
    const int32_t re = folded[2 * i];
    const int32_t im = folded[2 * i + 1];
    const int16_t t0 = trig[i];
    const int16_t t1 = trig[N4 + i];
    const int32_t yr = Sub(SMul(re, t0), SMul(im, t1));
    const int32_t yi = Add(SMul(im, t0), SMul(re, t1));
    const int rev = st->bitrev[i];
    spectrum[2 * rev] =
        mdct::RoundShift(tarsi_fx::Mult16x32Q16(st->scale, yr), scale_shift);
    spectrum[2 * rev + 1] =
        mdct::RoundShift(tarsi_fx::Mult16x32Q16(st->scale, yi), scale_shift);
  }
  fft_core(st, spectrum);
  // Post-rotation, writing from both ends of the output.
  {
    const int32_t* fp = spectrum;
    int32_t* yp1 = out;
    int32_t* yp2 = out + stride * (N2 - 1);
    for (int i = 0; i < N4; i++) {
      *yp1 = Sub(SMul(fp[1], trig[N4 + i]), SMul(fp[0], trig[i]));
      *yp2 = Add(SMul(fp[0], trig[N4 + i]), SMul(fp[1], trig[i]));
      fp += 2;
      yp1 += 2 * stride;
      yp2 -= 2 * stride;
    }
  }
}
