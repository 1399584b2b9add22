#include "codecs/tarsi/celt/vq.h"

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/cwrs.h"
#include "codecs/tarsi/celt/mathops.h"

using tarsi_fx::Mult16x16;
using tarsi_fx::Mult16x16P15;
using tarsi_fx::Mult16x16Q15;

namespace vq {

void Rotation1(int16_t* X, int len, int stride, int16_t c, int16_t s) {
  const int16_t ms = static_cast<int16_t>(-s);
  int16_t* xp = X;
  for (int i = 0; i < len - stride; i++) {
    const int16_t x1 = xp[0];
    const int16_t x2 = xp[stride];
    xp[stride] = static_cast<int16_t>(
        celt_pshr32(Mult16x16(c, x2) + Mult16x16(s, x1), 15));
    *xp++ = static_cast<int16_t>(
        celt_pshr32(Mult16x16(c, x1) + Mult16x16(ms, x2), 15));
  }
  xp = &X[len - 2 * stride - 1];
  for (int i = len - 2 * stride - 1; i >= 0; i--) {
    const int16_t x1 = xp[0];
    const int16_t x2 = xp[stride];
    xp[stride] = static_cast<int16_t>(
        celt_pshr32(Mult16x16(c, x2) + Mult16x16(s, x1), 15));
    *xp-- = static_cast<int16_t>(
        celt_pshr32(Mult16x16(c, x1) + Mult16x16(ms, x2), 15));
  }
}

// Scales the integer pulses iy (squared norm ryy) to unit norm times gain.
void NormaliseResidual(const int* iy,
                       int16_t* X,
                       int N,
                       int32_t ryy,
                       int16_t gain) {
  const int k = celt_ilog2(ryy) >> 1;
  const int32_t t = celt_vshr32(ryy, 2 * (k - 7));
  const int16_t g = static_cast<int16_t>(Mult16x16P15(rsqrt_norm16(t), gain));
  for (int i = 0; i < N; i++)
    X[i] = static_cast<int16_t>(celt_pshr32(Mult16x16(g, iy[i]), k + 1));
}

unsigned CollapseMask(const int* iy, int N, int B) {
  if (B <= 1)
    return 1;
  const int n0 = N / B;
  unsigned mask = 0;
  for (int i = 0; i < B; i++) {
    unsigned tmp = 0;
    for (int j = 0; j < n0; j++)
      tmp |= iy[i * n0 + j];
    mask |= (tmp != 0) << i;
  }
  return mask;
}

// atan(x) for x in [0, 1] (Q15 in), Q15 out.
int16_t Atan01(int16_t x) {
  const int32_t m1 = 32767, m2 = -21, m3 = -11943, m4 = 4936;
  return static_cast<int16_t>(Mult16x16P15(
      x, m1 + Mult16x16P15(x, m2 + Mult16x16P15(x, m3 + Mult16x16P15(m4, x)))));
}

// atan2(y, x) for non-negative arguments, Q14 radians.
int16_t Atan2P(int16_t y, int16_t x) {
  if (y < x) {
    int32_t arg = tarsi_fx::Mult32x32Q31(tarsi_fx::Shl(y, 15), reciprocal32(x));
    if (arg >= 32767)
      arg = 32767;
    return static_cast<int16_t>(Atan01(static_cast<int16_t>(arg)) >> 1);
  }
  int32_t arg = tarsi_fx::Mult32x32Q31(tarsi_fx::Shl(x, 15), reciprocal32(y));
  if (arg >= 32767)
    arg = 32767;
  return static_cast<int16_t>(25736 - (Atan01(static_cast<int16_t>(arg)) >> 1));
}

}  // namespace vq

int stereo_angle(const int16_t* X,
                 const int16_t* Y,
                 int stereo,
                 int N,
                 int arch) {
  int32_t e_mid = 1;
  int32_t e_side = 1;
  if (stereo) {
    for (int i = 0; i < N; i++) {
      const int16_t m = static_cast<int16_t>((X[i] >> 1) + (Y[i] >> 1));
      const int16_t s = static_cast<int16_t>((X[i] >> 1) - (Y[i] >> 1));
      e_mid += Mult16x16(m, m);
      e_side += Mult16x16(s, s);
    }
  } else {
    e_mid += inner_product_dispatch(X, X, N, arch);
    e_side += inner_product_dispatch(Y, Y, N, arch);
  }
  const int16_t mid = static_cast<int16_t>(sqrt32(e_mid));
  const int16_t side = static_cast<int16_t>(sqrt32(e_side));
  // 2/pi in Q15 maps a quarter turn to 16384.
  return Mult16x16Q15(20861, vq::Atan2P(side, mid));
}

void pvq_spread_rotation(int16_t* X,
                         int len,
                         int dir,
                         int stride,
                         int K,
                         int spread) {
  static const int kSpreadFactor[3] = {15, 10, 5};
  if (2 * K >= len || spread == CELT_SPREAD_NONE)
    return;
  const int factor = kSpreadFactor[spread - 1];
  const int16_t gain = static_cast<int16_t>(tarsi_fx::Mult32x32Q31(
      Mult16x16(32767, len), reciprocal32(len + factor * K)));
  const int16_t theta = static_cast<int16_t>(Mult16x16Q15(gain, gain) >> 1);
  const int16_t c = cos_norm16(theta);
  const int16_t s = cos_norm16(celt_sub16(32767, theta));
  int stride2 = 0;
  if (len >= 8 * stride) {
    stride2 = 1;
    // About sqrt(len / stride), rounded.
    while ((stride2 * stride2 + stride2) * stride + (stride >> 2) < len)
      stride2++;
  }
  len = len / stride;
  for (int i = 0; i < stride; i++) {
    if (dir < 0) {
      if (stride2)
        vq::Rotation1(X + i * len, len, stride2, s, c);
      vq::Rotation1(X + i * len, len, 1, c, s);
    } else {
      vq::Rotation1(X + i * len, len, 1, c, static_cast<int16_t>(-s));
      if (stride2)
        vq::Rotation1(X + i * len, len, stride2, s, static_cast<int16_t>(-c));
    }
  }
}

int16_t pvq_search(int16_t* X, int* iy, int K, int N) {
  int16_t y[176];
  int signx[176];
  for (int j = 0; j < N; j++) {
    signx[j] = X[j] < 0;
    X[j] = static_cast<int16_t>(X[j] < 0 ? -X[j] : X[j]);
    iy[j] = 0;
    y[j] = 0;
  }
  int32_t xy = 0;
  int16_t yy = 0;
  int pulses_left = K;
  // Pre-search: project onto the pyramid, rounding towards zero so that
  // the projection never holds more than K pulses.
  if (K > (N >> 1)) {
    int32_t sum = 0;
    for (int j = 0; j < N; j++)
      sum += X[j];
    // A vector too small to project gets a single pulse at 0.
    if (sum <= K) {
      X[0] = 16384;
      for (int j = 1; j < N; j++)
        X[j] = 0;
      sum = 16384;
    }
    const int16_t rcp =
        static_cast<int16_t>(tarsi_fx::Mult16x32Q16(K, reciprocal32(sum)));
    for (int j = 0; j < N; j++) {
      iy[j] = Mult16x16Q15(X[j], rcp);
      y[j] = static_cast<int16_t>(iy[j]);
      yy = static_cast<int16_t>(yy + Mult16x16(y[j], y[j]));
      xy += Mult16x16(X[j], y[j]);
      y[j] = static_cast<int16_t>(y[j] * 2);
      pulses_left -= iy[j];
    }
  }
  TARSI_CHECK(pulses_left >= 0, "pulsesLeft>=0");
  // Only reachable on degenerate input: put the remaining pulses at 0.
  if (pulses_left > N + 3) {
    const int16_t tmp = static_cast<int16_t>(pulses_left);
    yy = static_cast<int16_t>(yy + Mult16x16(tmp, tmp));
    yy = static_cast<int16_t>(yy + Mult16x16(tmp, y[0]));
    iy[0] += pulses_left;
    pulses_left = 0;
  }
  for (int i = 0; i < pulses_left; i++) {
    const int rshift = 1 + celt_ilog2(K - pulses_left + i + 1);
    int best_id = 0;
    // The squared magnitude of the new pulse is added whatever its place.
    yy = static_cast<int16_t>(yy + 1);
    int16_t rxy = static_cast<int16_t>((xy + X[0]) >> rshift);
    int16_t ryy = static_cast<int16_t>(yy + y[0]);
    rxy = static_cast<int16_t>(Mult16x16Q15(rxy, rxy));
    int16_t best_den = ryy;
    int32_t best_num = rxy;
    for (int j = 1; j < N; j++) {
      rxy = static_cast<int16_t>((xy + X[j]) >> rshift);
      ryy = static_cast<int16_t>(yy + y[j]);
      rxy = static_cast<int16_t>(Mult16x16Q15(rxy, rxy));
      // num/den > best_num/best_den without a division.
      if (Mult16x16(best_den, rxy) > Mult16x16(ryy, best_num)) {
        best_den = ryy;
        best_num = rxy;
        best_id = j;
      }
    }
    xy += X[best_id];
    yy = static_cast<int16_t>(yy + y[best_id]);
    y[best_id] = static_cast<int16_t>(y[best_id] + 2);
    iy[best_id]++;
  }
  for (int j = 0; j < N; j++)
    iy[j] = (iy[j] ^ -signx[j]) + signx[j];
  return yy;
}

unsigned VexoO_alg_quant(int16_t* X,
                         int N,
                         int K,
                         int spread,
                         int B,
                         RangeEncoder* enc,
                         int16_t gain,
                         int resynth,
                         int arch) {
  (void)arch;
  TARSI_CHECK(K > 0, "K>0\nVexoO_alg_quant() needs at least one pulse");
  TARSI_CHECK(N > 1, "N>1\nVexoO_alg_quant() needs at least two dimensions");
  int iy[176 + 3];
  pvq_spread_rotation(X, N, 1, B, K, spread);
  const int16_t yy = pvq_search(X, iy, K, N);
  pvq_index_encode(iy, N, K, enc);
  if (resynth) {
    vq::NormaliseResidual(iy, X, N, yy, gain);
    pvq_spread_rotation(X, N, -1, B, K, spread);
  }
  return vq::CollapseMask(iy, N, B);
}

unsigned VexoO_alg_unquant(int16_t* X,
                           int N,
                           int K,
                           int spread,
                           int B,
                           RangeDecoder* dec,
                           int16_t gain) {
  TARSI_CHECK(K > 0, "K>0\nVexoO_alg_unquant() needs at least one pulse");
  TARSI_CHECK(N > 1, "N>1\nVexoO_alg_unquant() needs at least two dimensions");
  int iy[176];
  const int32_t ryy = pvq_index_decode(iy, N, K, dec);
  vq::NormaliseResidual(iy, X, N, ryy, gain);
  pvq_spread_rotation(X, N, -1, B, K, spread);
  return vq::CollapseMask(iy, N, B);
}

void renormalise_band_vector(int16_t* X, int N, int16_t gain, int arch) {
  const int32_t e = 1 + inner_product_dispatch(X, X, N, arch);
  const int k = celt_ilog2(e) >> 1;
  const int32_t t = celt_vshr32(e, 2 * (k - 7));
  const int16_t g = static_cast<int16_t>(Mult16x16P15(rsqrt_norm16(t), gain));
  for (int i = 0; i < N; i++)
    X[i] = static_cast<int16_t>(celt_pshr32(Mult16x16(g, X[i]), k + 1));
}
