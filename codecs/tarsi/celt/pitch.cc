#include "codecs/tarsi/celt/pitch.h"

#include <cstdlib>
#include <vector>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/celt_lpc.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/fixed_point.h"
#include "codecs/tarsi/celt/mathops.h"

namespace celt_pitch {

constexpr int kSigShift = 12;

void Fir5(int16_t* x, const int16_t* num, int n) {
  int32_t mem[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < n; i++) {
    int32_t sum = tarsi_fx::Shl(x[i], kSigShift);
    for (int k = 0; k < 5; k++)
      sum += tarsi_fx::Mult16x16(num[k], mem[k]);
    mem[4] = mem[3];
    mem[3] = mem[2];
    mem[2] = mem[1];
    mem[1] = mem[0];
    mem[0] = x[i];
    x[i] = static_cast<int16_t>((sum + (1 << (kSigShift - 1))) >> kSigShift);
  }
}

int32_t MaxAbs32(const int32_t* x, int len) {
  int32_t maxval = 0, minval = 0;
  for (int i = 0; i < len; i++) {
    maxval = x[i] > maxval ? x[i] : maxval;
    minval = x[i] < minval ? x[i] : minval;
  }
  return maxval > -minval ? maxval : -minval;
}

int32_t MaxAbs16(const int16_t* x, int len) {
  int32_t maxval = 0, minval = 0;
  for (int i = 0; i < len; i++) {
    maxval = x[i] > maxval ? x[i] : maxval;
    minval = x[i] < minval ? x[i] : minval;
  }
  return maxval > -minval ? maxval : -minval;
}

constexpr int kSecondCheck[16] = {0, 0, 3, 2, 3, 2, 5, 2,
                                  3, 2, 3, 2, 5, 2, 3, 2};

void DualInnerProduct(const int16_t* x,
                      const int16_t* y01,
                      const int16_t* y02,
                      int n,
                      int32_t* xy1,
                      int32_t* xy2) {
  uint32_t a = 0, b = 0;
  for (int i = 0; i < n; i++) {
    a += static_cast<uint32_t>(tarsi_fx::Mult16x16(x[i], y01[i]));
    b += static_cast<uint32_t>(tarsi_fx::Mult16x16(x[i], y02[i]));
  }
  *xy1 = static_cast<int32_t>(a);
  *xy2 = static_cast<int32_t>(b);
}

}  // namespace celt_pitch

int16_t pitch_gain(int32_t xy, int32_t xx, int32_t yy) {
  if (xy == 0 || xx == 0 || yy == 0)
    return 0;
  const int sx = celt_ilog2(xx) - 14;
  const int sy = celt_ilog2(yy) - 14;
  int shift = sx + sy;
  int32_t x2y2 =
      tarsi_fx::Mult16x16(celt_vshr32(xx, sx), celt_vshr32(yy, sy)) >> 14;
  if (shift & 1) {
    if (x2y2 < 32768) {
      x2y2 <<= 1;
      shift--;
    } else {
      x2y2 >>= 1;
      shift++;
    }
  }
  const int16_t den = rsqrt_norm16(x2y2);
  int32_t g = tarsi_fx::Mult16x32Q15(den, xy);
  g = celt_vshr32(g, (shift >> 1) - 1);
  return static_cast<int16_t>(g < 32767 ? g : 32767);
}

int16_t pitch_octave_check(int16_t* x,
                           int maxperiod,
                           int minperiod,
                           int n,
                           int* t0_out,
                           int prev_period,
                           int16_t prev_gain,
                           int arch) {
  const int minperiod0 = minperiod;
  maxperiod /= 2;
  minperiod /= 2;
  *t0_out /= 2;
  prev_period /= 2;
  n /= 2;
  x += maxperiod;
  if (*t0_out >= maxperiod)
    *t0_out = maxperiod - 1;
  int t = *t0_out;
  const int t0 = *t0_out;
  std::vector<int32_t> yy_lookup(maxperiod + 1);
  int32_t xx, xy;
  celt_pitch::DualInnerProduct(x, x, x - t0, n, &xx, &xy);
  yy_lookup[0] = xx;
  int32_t yy = xx;
  for (int i = 1; i <= maxperiod; i++) {
    yy = yy + tarsi_fx::Mult16x16(x[-i], x[-i]) -
         tarsi_fx::Mult16x16(x[n - i], x[n - i]);
    yy_lookup[i] = yy > 0 ? yy : 0;
  }
  yy = yy_lookup[t0];
  int32_t best_xy = xy;
  int32_t best_yy = yy;
  const int16_t g0 = pitch_gain(xy, xx, yy);
  int16_t g = g0;
  for (int k = 2; k <= 15; k++) {
    const int t1 = static_cast<int>(static_cast<unsigned>(2 * t0 + k) /
                                    static_cast<unsigned>(2 * k));
    if (t1 < minperiod)
      break;
    int t1b;
    if (k == 2)
      t1b = t1 + t0 > maxperiod ? t0 : t0 + t1;
    else
      t1b = static_cast<int>(
          static_cast<unsigned>(2 * celt_pitch::kSecondCheck[k] * t0 + k) /
          static_cast<unsigned>(2 * k));
    int32_t xy2;
    celt_pitch::DualInnerProduct(x, &x[-t1], &x[-t1b], n, &xy, &xy2);
    xy = (xy + xy2) >> 1;
    yy = (yy_lookup[t1] + yy_lookup[t1b]) >> 1;
    const int16_t g1 = pitch_gain(xy, xx, yy);
    int16_t cont = 0;
    if (std::abs(t1 - prev_period) <= 1)
      cont = prev_gain;
    else if (std::abs(t1 - prev_period) <= 2 && 5 * k * k < t0)
      cont = static_cast<int16_t>(prev_gain >> 1);
    int32_t thresh = tarsi_fx::Mult16x16Q15(22938, g0) - cont;
    thresh = thresh > 9830 ? thresh : 9830;
    if (t1 < 3 * minperiod) {
      thresh = tarsi_fx::Mult16x16Q15(27853, g0) - cont;
      thresh = thresh > 13107 ? thresh : 13107;
    } else if (t1 < 2 * minperiod) {
      thresh = tarsi_fx::Mult16x16Q15(29491, g0) - cont;
      thresh = thresh > 16384 ? thresh : 16384;
    }
    if (g1 > thresh) {
      best_xy = xy;
      best_yy = yy;
      t = t1;
      g = g1;
    }
  }
  best_xy = best_xy > 0 ? best_xy : 0;
  int16_t pg;
  if (best_yy <= best_xy)
    pg = 32767;
  else
    pg = static_cast<int16_t>(fraction_div32(best_xy, best_yy + 1) >> 16);
  int32_t xcorr[3];
  for (int k = 0; k < 3; k++)
    xcorr[k] = inner_product_dispatch(x, x - (t + k - 1), n, arch);
  int offset = 0;
  if ((xcorr[2] - xcorr[0]) >
      tarsi_fx::Mult16x32Q15(22938, xcorr[1] - xcorr[0]))
    offset = 1;
  else if ((xcorr[0] - xcorr[2]) >
           tarsi_fx::Mult16x32Q15(22938, xcorr[1] - xcorr[2]))
    offset = -1;
  if (pg > g)
    pg = g;
  *t0_out = 2 * t + offset;
  if (*t0_out < minperiod0)
    *t0_out = minperiod0;
  return pg;
}

void pitch_find_best(const int32_t* xcorr,
                     const int16_t* y,
                     int len,
                     int max_pitch,
                     int* best_pitch,
                     int yshift,
                     int32_t maxcorr) {
  using tarsi_fx::Mult16x16;
  using tarsi_fx::Mult16x32Q15;
  int32_t syy = 1;
  int16_t best_num[2] = {-1, -1};
  int32_t best_den[2] = {0, 0};
  const int xshift = celt_ilog2(maxcorr) - 14;
  best_pitch[0] = 0;
  best_pitch[1] = 1;
  for (int j = 0; j < len; j++)
    syy += Mult16x16(y[j], y[j]) >> yshift;
  for (int i = 0; i < max_pitch; i++) {
    if (xcorr[i] > 0) {
      const int16_t xcorr16 =
          static_cast<int16_t>(celt_vshr32(xcorr[i], xshift));
      const int16_t num =
          static_cast<int16_t>(tarsi_fx::Mult16x16Q15(xcorr16, xcorr16));
      if (Mult16x32Q15(num, best_den[1]) > Mult16x32Q15(best_num[1], syy)) {
        if (Mult16x32Q15(num, best_den[0]) > Mult16x32Q15(best_num[0], syy)) {
          best_num[1] = best_num[0];
          best_den[1] = best_den[0];
          best_pitch[1] = best_pitch[0];
          best_num[0] = num;
          best_den[0] = syy;
          best_pitch[0] = i;
        } else {
          best_num[1] = num;
          best_den[1] = syy;
          best_pitch[1] = i;
        }
      }
    }
    syy += (Mult16x16(y[i + len], y[i + len]) >> yshift) -
           (Mult16x16(y[i], y[i]) >> yshift);
    syy = syy > 1 ? syy : 1;
  }
}

void pitch_decimate(int32_t* const x[],
                    int16_t* x_lp,
                    int len,
                    int C,
                    int arch) {
  int32_t maxabs = celt_pitch::MaxAbs32(x[0], len);
  if (C == 2) {
    const int32_t m1 = celt_pitch::MaxAbs32(x[1], len);
    maxabs = maxabs > m1 ? maxabs : m1;
  }
  if (maxabs < 1)
    maxabs = 1;
  int shift = celt_ilog2(maxabs) - 10;
  if (shift < 0)
    shift = 0;
  if (C == 2)
    shift++;
  for (int i = 1; i < len >> 1; i++)
    x_lp[i] = static_cast<int16_t>(
        (((x[0][2 * i - 1] + x[0][2 * i + 1]) >> 1) + x[0][2 * i]) >> 1 >>
        shift);
  x_lp[0] = static_cast<int16_t>(((x[0][1] >> 1) + x[0][0]) >> 1 >> shift);
  if (C == 2) {
    for (int i = 1; i < len >> 1; i++)
      x_lp[i] = static_cast<int16_t>(
          x_lp[i] +
          ((((x[1][2 * i - 1] + x[1][2 * i + 1]) >> 1) + x[1][2 * i]) >> 1 >>
           shift));
    x_lp[0] = static_cast<int16_t>(x_lp[0] +
                                   (((x[1][1] >> 1) + x[1][0]) >> 1 >> shift));
  }
  int32_t ac[5];
  autocorrelation(x_lp, ac, nullptr, 0, 4, len >> 1, arch);
  ac[0] += ac[0] >> 13;
  for (int i = 1; i <= 4; i++)
    ac[i] -= tarsi_fx::Mult16x32Q15(2 * i * i, ac[i]);
  int16_t lpc[4];
  lpc_from_autocorr(lpc, ac, 4);
  int16_t tmp = 32767;
  for (int i = 0; i < 4; i++) {
    tmp = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(29491, tmp));
    lpc[i] = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(lpc[i], tmp));
  }
  const int16_t c1 = 26214;  // 0.8 in Q15
  int16_t lpc2[5];
  lpc2[0] = static_cast<int16_t>(lpc[0] + 3277);  // 0.8 in Q12
  lpc2[1] = static_cast<int16_t>(lpc[1] + tarsi_fx::Mult16x16Q15(c1, lpc[0]));
  lpc2[2] = static_cast<int16_t>(lpc[2] + tarsi_fx::Mult16x16Q15(c1, lpc[1]));
  lpc2[3] = static_cast<int16_t>(lpc[3] + tarsi_fx::Mult16x16Q15(c1, lpc[2]));
  lpc2[4] = static_cast<int16_t>(tarsi_fx::Mult16x16Q15(c1, lpc[3]));
  celt_pitch::Fir5(x_lp, lpc2, len >> 1);
}

int32_t pitch_cross_correlation(const int16_t* x,
                                const int16_t* y,
                                int32_t* xcorr,
                                int len,
                                int max_pitch,
                                int arch) {
  TARSI_CHECK(max_pitch > 0, "max_pitch>0");
  int32_t maxcorr = 1;
  int i = 0;
  for (; i < max_pitch - 3; i += 4) {
    int32_t sum[4] = {0, 0, 0, 0};
    kCorrelationKernelTable[arch & 7](x, y + i, sum, len);
    for (int k = 0; k < 4; k++) {
      xcorr[i + k] = sum[k];
      maxcorr = sum[k] > maxcorr ? sum[k] : maxcorr;
    }
  }
  for (; i < max_pitch; i++) {
    const int32_t sum = inner_product_dispatch(x, y + i, len, arch);
    xcorr[i] = sum;
    maxcorr = sum > maxcorr ? sum : maxcorr;
  }
  return maxcorr;
}

void pitch_coarse_search(const int16_t* x_lp,
                         const int16_t* y,
                         int len,
                         int max_pitch,
                         int* pitch,
                         int arch) {
  TARSI_CHECK(len > 0, "len>0");
  TARSI_CHECK(max_pitch > 0, "max_pitch>0");
  TARSI_CHECK(len + max_pitch <= 2048, "len + max_pitch <= 2048");
  const int lag = len + max_pitch;
  int16_t x_lp4[512];
  int16_t y_lp4[512];
  int32_t xcorr[512];
  int best_pitch[2] = {0, 0};
  for (int j = 0; j < len >> 2; j++)
    x_lp4[j] = x_lp[2 * j];
  for (int j = 0; j < lag >> 2; j++)
    y_lp4[j] = y[2 * j];
  const int32_t xmax = celt_pitch::MaxAbs16(x_lp4, len >> 2);
  const int32_t ymax = celt_pitch::MaxAbs16(y_lp4, lag >> 2);
  int32_t m = xmax > ymax ? xmax : ymax;
  int shift = celt_ilog2(m > 1 ? m : 1) - 11;
  if (shift > 0) {
    for (int j = 0; j < len >> 2; j++)
      x_lp4[j] = static_cast<int16_t>(x_lp4[j] >> shift);
    for (int j = 0; j < lag >> 2; j++)
      y_lp4[j] = static_cast<int16_t>(y_lp4[j] >> shift);
    shift *= 2;
  } else {
    shift = 0;
  }
  int32_t maxcorr = pitch_cross_correlation(x_lp4, y_lp4, xcorr, len >> 2,
                                            max_pitch >> 2, arch);
  pitch_find_best(xcorr, y_lp4, len >> 2, max_pitch >> 2, best_pitch, 0,
                  maxcorr);
  maxcorr = 1;
  for (int i = 0; i < max_pitch >> 1; i++) {
    xcorr[i] = 0;
    if (std::abs(i - 2 * best_pitch[0]) > 2 &&
        std::abs(i - 2 * best_pitch[1]) > 2)
      continue;
    int32_t sum = 0;
    for (int j = 0; j < len >> 1; j++)
      sum += tarsi_fx::Mult16x16(x_lp[j], y[i + j]) >> shift;
    xcorr[i] = sum > -1 ? sum : -1;
    maxcorr = sum > maxcorr ? sum : maxcorr;
  }
  pitch_find_best(xcorr, y, len >> 1, max_pitch >> 1, best_pitch, shift + 1,
                  maxcorr);
  int offset = 0;
  if (best_pitch[0] > 0 && best_pitch[0] < (max_pitch >> 1) - 1) {
    const int32_t a = xcorr[best_pitch[0] - 1];
    const int32_t b = xcorr[best_pitch[0]];
    const int32_t c = xcorr[best_pitch[0] + 1];
    if ((c - a) > tarsi_fx::Mult16x32Q15(22938, b - a))
      offset = 1;
    else if ((a - c) > tarsi_fx::Mult16x32Q15(22938, b - c))
      offset = -1;
  }
  *pitch = 2 * best_pitch[0] - offset;
}
