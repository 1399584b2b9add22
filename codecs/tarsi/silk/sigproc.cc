#include "codecs/tarsi/silk/sigproc.h"

#include <cstring>

namespace tarsi_silk {
namespace sigproc {

constexpr int32_t kALimitQ24 = 16773022;    // 0.99975 in Q24
constexpr int32_t kMinInvGainQ30 = 107374;  // 1 / 10000 in Q30

uint32_t Ror32(uint32_t x, int rot) {
  if (rot == 0)
    return x;
  if (rot < 0) {
    const int m = -rot;
    return (x << m) | (x >> (32 - m));
  }
  return (x << (32 - rot)) | (x >> rot);
}

int32_t Smmul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

}  // namespace sigproc

int32_t Lin2Log(int32_t in_lin) {
  const int32_t lz = Clz32(in_lin);
  const int32_t frac_q7 = static_cast<int32_t>(
      sigproc::Ror32(static_cast<uint32_t>(in_lin), 24 - lz) & 0x7f);
  return AddWrap(Smlawb(frac_q7, frac_q7 * (128 - frac_q7), 179),
                 Lshift(31 - lz, 7));
}

int32_t Log2Lin(int32_t in_log_q7) {
  if (in_log_q7 < 0)
    return 0;
  if (in_log_q7 >= 3967)
    return INT32_MAX;
  int32_t out = Lshift(1, in_log_q7 >> 7);
  const int32_t frac_q7 = in_log_q7 & 0x7F;
  const int32_t poly = Smlawb(frac_q7, Smulbb(frac_q7, 128 - frac_q7), -174);
  if (in_log_q7 < 2048)
    out = AddWrap(out, MulWrap(out, poly) >> 7);
  else
    out = AddWrap(out, MulWrap(out >> 7, poly));
  return out;
}

namespace sigproc {

constexpr int32_t kSigmSlopeQ10[6] = {237, 153, 73, 30, 12, 7};
constexpr int32_t kSigmPosQ15[6] = {16384, 23955, 28861, 31213, 32178, 32548};
constexpr int32_t kSigmNegQ15[6] = {16384, 8812, 3906, 1554, 589, 219};

}  // namespace sigproc

int32_t sigmoid_q15(int32_t in_q5) {
  if (in_q5 < 0) {
    // Written as a subtraction from 0 so that INT32_MIN stays defined.
    const uint32_t mag = 0u - static_cast<uint32_t>(in_q5);
    if (mag >= 6 * 32)
      return 0;
    const int ind = static_cast<int>(mag >> 5);
    return sigproc::kSigmNegQ15[ind] - Smulbb(sigproc::kSigmSlopeQ10[ind],
                                              static_cast<int32_t>(mag & 0x1F));
  }
  if (in_q5 >= 6 * 32)
    return 32767;
  const int ind = in_q5 >> 5;
  return sigproc::kSigmPosQ15[ind] +
         Smulbb(sigproc::kSigmSlopeQ10[ind], in_q5 & 0x1F);
}

int32_t sqrt_approx(int32_t x) {
  if (x <= 0)
    return 0;
  const int32_t lz = Clz32(x);
  const int32_t frac_q7 = static_cast<int32_t>(
      sigproc::Ror32(static_cast<uint32_t>(x), 24 - lz) & 0x7f);
  int32_t y = (lz & 1) ? 32768 : 46214;
  y >>= lz >> 1;
  return Smlawb(y, y, Smulbb(213, frac_q7));
}

void SumSqrShift(int32_t* energy, int* shift, const int16_t* x, int len) {
  int shft = 31 - Clz32(len);
  uint32_t nrg = static_cast<uint32_t>(len);
  int i = 0;
  for (i = 0; i < len - 1; i += 2) {
    uint32_t t = static_cast<uint32_t>(Smulbb(x[i], x[i]));
    t += static_cast<uint32_t>(Smulbb(x[i + 1], x[i + 1]));
    nrg += t >> shft;
  }
  if (i < len)
    nrg += static_cast<uint32_t>(Smulbb(x[i], x[i])) >> shft;
  shft = Max32(0, shft + 3 - Clz32(static_cast<int32_t>(nrg)));
  nrg = 0;
  for (i = 0; i < len - 1; i += 2) {
    uint32_t t = static_cast<uint32_t>(Smulbb(x[i], x[i]));
    t += static_cast<uint32_t>(Smulbb(x[i + 1], x[i + 1]));
    nrg += t >> shft;
  }
  if (i < len)
    nrg += static_cast<uint32_t>(Smulbb(x[i], x[i])) >> shft;
  *shift = shft;
  *energy = static_cast<int32_t>(nrg);
}

void LpcAnalysisFilter(int16_t* out,
                       const int16_t* in,
                       const int16_t* b,
                       int32_t len,
                       int32_t d) {
  for (int32_t ix = d; ix < len; ix++) {
    const int16_t* p = &in[ix - 1];
    int32_t acc = Smulbb(p[0], b[0]);
    for (int j = 1; j < d; j++)
      acc = AddWrap(acc, Smulbb(p[-j], b[j]));
    acc = SubWrap(Lshift(p[1], 12), acc);
    out[ix] = static_cast<int16_t>(Sat16(RshiftRound(acc, 12)));
  }
  memset(out, 0, d * sizeof(int16_t));
}

void BandwidthExpand(int16_t* ar, int d, int32_t chirp_q16) {
  const int32_t chirp_minus_one_q16 = chirp_q16 - 65536;
  for (int i = 0; i < d - 1; i++) {
    ar[i] = static_cast<int16_t>(RshiftRound(MulWrap(chirp_q16, ar[i]), 16));
    chirp_q16 += RshiftRound(MulWrap(chirp_q16, chirp_minus_one_q16), 16);
  }
  ar[d - 1] =
      static_cast<int16_t>(RshiftRound(MulWrap(chirp_q16, ar[d - 1]), 16));
}

int32_t inverse_prediction_gain_core(int32_t* a_qa, int order) {
  using sigproc::kALimitQ24;
  using sigproc::kMinInvGainQ30;
  using sigproc::Smmul;
  int32_t inv_gain_q30 = 1 << 30;
  int k = order - 1;
  for (; k > 0; k--) {
    if (a_qa[k] > kALimitQ24 || a_qa[k] < -kALimitQ24)
      return 0;
    const int32_t rc_q31 = -Lshift(a_qa[k], 7);
    const int32_t rc_mult1_q30 = SubWrap(1 << 30, Smmul(rc_q31, rc_q31));
    inv_gain_q30 = Lshift(Smmul(inv_gain_q30, rc_mult1_q30), 2);
    if (inv_gain_q30 < kMinInvGainQ30)
      return 0;
    const int mult2q = 32 - Clz32(Abs32(rc_mult1_q30));
    const int32_t rc_mult2 = Inverse32VarQ(rc_mult1_q30, mult2q + 30);
    for (int n = 0; n < (k + 1) >> 1; n++) {
      const int32_t tmp1 = a_qa[n];
      const int32_t tmp2 = a_qa[k - n - 1];
      int64_t t =
          RshiftRound64(Smull(SubSat32(tmp1, static_cast<int32_t>(RshiftRound64(
                                                 Smull(tmp2, rc_q31), 31))),
                              rc_mult2),
                        mult2q);
      if (t > INT32_MAX || t < INT32_MIN)
        return 0;
      a_qa[n] = static_cast<int32_t>(t);
      t = RshiftRound64(Smull(SubSat32(tmp2, static_cast<int32_t>(RshiftRound64(
                                                 Smull(tmp1, rc_q31), 31))),
                              rc_mult2),
                        mult2q);
      if (t > INT32_MAX || t < INT32_MIN)
        return 0;
      a_qa[k - n - 1] = static_cast<int32_t>(t);
    }
  }
  if (a_qa[k] > kALimitQ24 || a_qa[k] < -kALimitQ24)
    return 0;
  const int32_t rc_q31 = -Lshift(a_qa[0], 7);
  const int32_t rc_mult1_q30 = SubWrap(1 << 30, Smmul(rc_q31, rc_q31));
  inv_gain_q30 = Lshift(Smmul(inv_gain_q30, rc_mult1_q30), 2);
  if (inv_gain_q30 < kMinInvGainQ30)
    return 0;
  return inv_gain_q30;
}

int32_t inverse_prediction_gain_q12(const int16_t* a_q12, int order) {
  int32_t atmp[24];
  int32_t dc_resp = 0;
  for (int k = 0; k < order; k++) {
    dc_resp += a_q12[k];
    atmp[k] = Lshift(a_q12[k], 12);
  }
  if (dc_resp >= 4096)
    return 0;
  return inverse_prediction_gain_core(atmp, order);
}

int32_t inverse_prediction_gain_q24(const int32_t* a_q24, int order) {
  int32_t atmp[24];
  int32_t dc_resp = 0;
  for (int k = 0; k < order; k++) {
    dc_resp = AddWrap(dc_resp, a_q24[k]);
    atmp[k] = a_q24[k];
  }
  if (dc_resp > 16777215)
    return 0;
  return inverse_prediction_gain_core(atmp, order);
}

}  // namespace tarsi_silk
