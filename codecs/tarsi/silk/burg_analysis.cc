// Burg LPC analysis of the SILK encoder on stacked subframes, in fixed
// point with a limit on the prediction gain.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace burg_analysis {

constexpr int kMaxFrameSize = 384;
constexpr int kMaxOrder = 24;
constexpr int kQa = 25;
constexpr int kHeadRoomBits = 3;
constexpr int kMinRshifts = -16;
constexpr int kMaxRshifts = 32 - kQa;
// Conditioning floor of about 1e-5 of the energy (Q32).
constexpr int32_t kCondFacQ32 = 42950;

using Burg64Fn = int64_t (*)(const int16_t*, const int16_t*, int);
// 64-bit inner product by processor level AND 7; the plain form fills the
// used slots.
constexpr Burg64Fn kInner64Table[8] = {
    inner_product_int16_64, inner_product_int16_64, inner_product_int16_64,
    inner_product_int16_64, inner_product_int16_64, inner_product_int16_64,
    inner_product_int16_64, inner_product_int16_64};

int32_t Smmul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

int Clz64(int64_t x) {
  const uint64_t u = static_cast<uint64_t>(x);
  return u == 0 ? 64 : __builtin_clzll(u);
}

}  // namespace burg_analysis

void burg_lpc_analysis(int32_t* res_nrg,
                       int* res_nrg_q,
                       int32_t* a_q16,
                       const int16_t* x,
                       int32_t min_inv_gain_q30,
                       int subfr_length,
                       int nb_subfr,
                       int order,
                       int arch) {
  namespace ba = burg_analysis;
  constexpr int kQa = ba::kQa;
  TARSI_CHECK(subfr_length * nb_subfr <= ba::kMaxFrameSize,
              "subfr_length * nb_subfr <= MAX_FRAME_SIZE");
  const ba::Burg64Fn inner64 = ba::kInner64Table[arch & 7];
  const int d = order;
  int32_t c_first_row[ba::kMaxOrder] = {0};
  int32_t c_last_row[ba::kMaxOrder];
  int32_t af_qa[ba::kMaxOrder] = {0};
  int32_t caf[ba::kMaxOrder + 1];
  int32_t cab[ba::kMaxOrder + 1];

  // Energy and autocorrelations summed over the subframes.
  const int64_t c0_64 = inner64(x, x, subfr_length * nb_subfr);
  const int lz0 = ba::Clz64(c0_64);
  int rshifts = 32 + 1 + ba::kHeadRoomBits - lz0;
  rshifts = Limit(rshifts, ba::kMinRshifts, ba::kMaxRshifts);
  int32_t c0 = rshifts > 0 ? static_cast<int32_t>(c0_64 >> rshifts)
                           : Lshift(static_cast<int32_t>(c0_64), -rshifts);
  for (int s = 0; s < nb_subfr; s++) {
    const int16_t* xp = x + s * subfr_length;
    for (int n = 1; n < d + 1; n++) {
      if (rshifts > 0) {
        c_first_row[n - 1] += static_cast<int32_t>(
            inner64(xp, xp + n, subfr_length - n) >> rshifts);
      } else {
        int32_t sum = 0;
        for (int i = 0; i < subfr_length - n; i++)
          sum = AddWrap(sum, MulWrap(xp[i], xp[i + n]));
        c_first_row[n - 1] += Lshift(sum, -rshifts);
      }
    }
  }
  std::memcpy(c_last_row, c_first_row, sizeof(c_last_row));
  caf[0] = cab[0] = c0 + ba::Smmul(ba::kCondFacQ32, c0) + 1;

  int32_t inv_gain_q30 = 1 << 30;
  bool reached_max_gain = false;
  for (int n = 0; n < d; n++) {
    // Update the first and last rows of the correlation matrix and the
    // products with the forward and backward predictors.
    for (int s = 0; s < nb_subfr; s++) {
      const int16_t* xp = x + s * subfr_length;
      int32_t tmp1, tmp2;
      if (rshifts > -2) {
        const int32_t x1 = -Lshift(xp[n], 16 - rshifts);
        const int32_t x2 = -Lshift(xp[subfr_length - n - 1], 16 - rshifts);
        tmp1 = Lshift(xp[n], kQa - 16);
        tmp2 = Lshift(xp[subfr_length - n - 1], kQa - 16);
        for (int k = 0; k < n; k++) {
          c_first_row[k] = Smlawb(c_first_row[k], x1, xp[n - k - 1]);
          c_last_row[k] = Smlawb(c_last_row[k], x2, xp[subfr_length - n + k]);
          tmp1 = Smlawb(tmp1, af_qa[k], xp[n - k - 1]);
          tmp2 = Smlawb(tmp2, af_qa[k], xp[subfr_length - n + k]);
        }
        tmp1 = Lshift(-tmp1, 32 - kQa - rshifts);
        tmp2 = Lshift(-tmp2, 32 - kQa - rshifts);
        for (int k = 0; k <= n; k++) {
          caf[k] = Smlawb(caf[k], tmp1, xp[n - k]);
          cab[k] = Smlawb(cab[k], tmp2, xp[subfr_length - n + k - 1]);
        }
      } else {
        const int32_t x1 = -Lshift(xp[n], -rshifts);
        const int32_t x2 = -Lshift(xp[subfr_length - n - 1], -rshifts);
        tmp1 = Lshift(xp[n], 17);
        tmp2 = Lshift(xp[subfr_length - n - 1], 17);
        for (int k = 0; k < n; k++) {
          c_first_row[k] = AddWrap(c_first_row[k], MulWrap(x1, xp[n - k - 1]));
          c_last_row[k] =
              AddWrap(c_last_row[k], MulWrap(x2, xp[subfr_length - n + k]));
          const int32_t atmp1 = RshiftRound(af_qa[k], kQa - 17);
          // The products may overflow; their sum fits.
          tmp1 = AddWrap(tmp1, MulWrap(xp[n - k - 1], atmp1));
          tmp2 = AddWrap(tmp2, MulWrap(xp[subfr_length - n + k], atmp1));
        }
        tmp1 = -tmp1;
        tmp2 = -tmp2;
        for (int k = 0; k <= n; k++) {
          caf[k] = Smlaww(caf[k], tmp1, Lshift(xp[n - k], -rshifts - 1));
          cab[k] = Smlaww(cab[k], tmp2,
                          Lshift(xp[subfr_length - n + k - 1], -rshifts - 1));
        }
      }
    }

    // Numerator and denominator of the next reflection coefficient.
    int32_t tmp1 = c_first_row[n];
    int32_t tmp2 = c_last_row[n];
    int32_t num = 0;
    int32_t nrg = AddWrap(cab[0], caf[0]);
    for (int k = 0; k < n; k++) {
      const int32_t atmp_qa = af_qa[k];
      int lz = Clz32(Abs32(atmp_qa)) - 1;
      lz = Min32(32 - kQa, lz);
      const int32_t atmp1 = Lshift(atmp_qa, lz);
      const int sh = 32 - kQa - lz;
      tmp1 = AddWrap(tmp1, Lshift(ba::Smmul(c_last_row[n - k - 1], atmp1), sh));
      tmp2 =
          AddWrap(tmp2, Lshift(ba::Smmul(c_first_row[n - k - 1], atmp1), sh));
      num = AddWrap(num, Lshift(ba::Smmul(cab[n - k], atmp1), sh));
      nrg = AddWrap(
          nrg, Lshift(ba::Smmul(AddWrap(cab[k + 1], caf[k + 1]), atmp1), sh));
    }
    caf[n + 1] = tmp1;
    cab[n + 1] = tmp2;
    num = AddWrap(num, tmp2);
    num = Lshift(-num, 1);

    int32_t rc_q31;
    if (Abs32(num) < nrg)
      rc_q31 = Div32VarQ(num, nrg, 31);
    else
      rc_q31 = num > 0 ? INT32_MAX : INT32_MIN;

    // Inverse prediction gain; hold it at the limit.
    tmp1 = (1 << 30) - ba::Smmul(rc_q31, rc_q31);
    tmp1 = Lshift(ba::Smmul(inv_gain_q30, tmp1), 2);
    if (tmp1 <= min_inv_gain_q30) {
      tmp2 = (1 << 30) - Div32VarQ(min_inv_gain_q30, inv_gain_q30, 30);
      rc_q31 = sqrt_approx(tmp2);
      if (rc_q31 > 0) {
        rc_q31 = (rc_q31 + tmp2 / rc_q31) >> 1;  // one Newton step
        rc_q31 = Lshift(rc_q31, 16);
        if (num < 0)
          rc_q31 = -rc_q31;
      }
      inv_gain_q30 = min_inv_gain_q30;
      reached_max_gain = true;
    } else {
      inv_gain_q30 = tmp1;
    }

    for (int k = 0; k < (n + 1) >> 1; k++) {
      const int32_t a = af_qa[k];
      const int32_t b = af_qa[n - k - 1];
      af_qa[k] = AddWrap(a, Lshift(ba::Smmul(b, rc_q31), 1));
      af_qa[n - k - 1] = AddWrap(b, Lshift(ba::Smmul(a, rc_q31), 1));
    }
    af_qa[n] = rc_q31 >> (31 - kQa);

    if (reached_max_gain) {
      for (int k = n + 1; k < d; k++)
        af_qa[k] = 0;
      break;
    }
    for (int k = 0; k <= n + 1; k++) {
      const int32_t a = caf[k];
      const int32_t b = cab[n - k + 1];
      caf[k] = AddWrap(a, Lshift(ba::Smmul(b, rc_q31), 1));
      cab[n - k + 1] = AddWrap(b, Lshift(ba::Smmul(a, rc_q31), 1));
    }
  }

  if (reached_max_gain) {
    for (int k = 0; k < d; k++)
      a_q16[k] = -RshiftRound(af_qa[k], kQa - 16);
    // Remove the energy of the history samples from C0.
    for (int s = 0; s < nb_subfr; s++) {
      const int16_t* xp = x + s * subfr_length;
      if (rshifts > 0)
        c0 -= static_cast<int32_t>(inner64(xp, xp, d) >> rshifts);
      else
        c0 -= Lshift(inner_product_int16(xp, xp, d, arch), -rshifts);
    }
    *res_nrg = Lshift(ba::Smmul(inv_gain_q30, c0), 2);
    *res_nrg_q = -rshifts;
  } else {
    int32_t nrg = caf[0];
    int32_t tmp1 = 1 << 16;
    for (int k = 0; k < d; k++) {
      const int32_t atmp1 = RshiftRound(af_qa[k], kQa - 16);
      nrg = Smlaww(nrg, caf[k + 1], atmp1);
      tmp1 = Smlaww(tmp1, atmp1, atmp1);
      a_q16[k] = -atmp1;
    }
    *res_nrg = Smlaww(nrg, ba::Smmul(ba::kCondFacQ32, c0), -tmp1);
    *res_nrg_q = -rshifts;
  }
}

}  // namespace tarsi_silk
