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

}  // namespace vq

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
