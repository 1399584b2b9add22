#include "codecs/tarsi/silk/lpc_analysis.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/celt_lpc.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace lpc_analysis {

constexpr int kMaxOrder = 24;

int32_t Smmul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

}  // namespace lpc_analysis

void lpc_autocorrelation(int32_t* results,
                         int* scale,
                         const int16_t* input,
                         int input_length,
                         int count,
                         int arch) {
  const int corr_count = Min32(input_length, count);
  *scale = autocorrelation(input, results, nullptr, 0, corr_count - 1,
                           input_length, arch);
}

int32_t schur_q15(int16_t* rc_q15, const int32_t* c, int order) {
  if (!(order >= 0 && order <= lpc_analysis::kMaxOrder))
    fatal_internal_error(
        "assertion failed: order >= 0 && order <= SILK_MAX_ORDER_LPC",
        "silk/fixed/schur_FIX", 46);
  int32_t C[lpc_analysis::kMaxOrder + 1][2];
  int lz = Clz32(c[0]);
  for (int k = 0; k <= order; k++) {
    int32_t v = c[k];
    if (lz < 2)
      v >>= 1;
    else if (lz > 2)
      v = Lshift(v, lz - 2);
    C[k][0] = C[k][1] = v;
  }
  int k = 0;
  for (; k < order; k++) {
    if (Abs32(C[k + 1][0]) >= C[0][1]) {
      rc_q15[k] = static_cast<int16_t>(C[k + 1][0] > 0 ? -32440 : 32440);
      k++;
      break;
    }
    int32_t rc_tmp_q15 = -(C[k + 1][0] / Max32(C[0][1] >> 15, 1));
    rc_tmp_q15 = Sat16(rc_tmp_q15);
    rc_q15[k] = static_cast<int16_t>(rc_tmp_q15);
    for (int n = 0; n < order - k; n++) {
      const int32_t c1 = C[n + k + 1][0];
      const int32_t c2 = C[n][1];
      C[n + k + 1][0] = Smlawb(c1, Lshift(c2, 1), rc_tmp_q15);
      C[n][1] = Smlawb(c2, Lshift(c1, 1), rc_tmp_q15);
    }
  }
  for (; k < order; k++)
    rc_q15[k] = 0;
  return Max32(1, C[0][1]);
}

int32_t schur_q16(int32_t* rc_q16, const int32_t* c, int order) {
  if (!(order >= 0 && order <= lpc_analysis::kMaxOrder))
    fatal_internal_error(
        "assertion failed: order >= 0 && order <= SILK_MAX_ORDER_LPC",
        "silk/fixed/schur64_FIX", 46);
  if (c[0] <= 0) {
    memset(rc_q16, 0, order * sizeof(int32_t));
    return 0;
  }
  int32_t C[lpc_analysis::kMaxOrder + 1][2];
  for (int k = 0; k <= order; k++)
    C[k][0] = C[k][1] = c[k];
  int k = 0;
  for (; k < order; k++) {
    if (Abs32(C[k + 1][0]) >= C[0][1]) {
      rc_q16[k] = C[k + 1][0] > 0 ? -64881 : 64881;
      k++;
      break;
    }
    const int32_t rc_tmp_q31 = Div32VarQ(-C[k + 1][0], C[0][1], 31);
    rc_q16[k] = RshiftRound(rc_tmp_q31, 15);
    for (int n = 0; n < order - k; n++) {
      const int32_t c1 = C[n + k + 1][0];
      const int32_t c2 = C[n][1];
      C[n + k + 1][0] =
          AddWrap(c1, lpc_analysis::Smmul(Lshift(c2, 1), rc_tmp_q31));
      C[n][1] = AddWrap(c2, lpc_analysis::Smmul(Lshift(c1, 1), rc_tmp_q31));
    }
  }
  for (; k < order; k++)
    rc_q16[k] = 0;
  return Max32(1, C[0][1]);
}

void reflection_to_lpc_q15(int32_t* a_q24, const int16_t* rc_q15, int order) {
  for (int k = 0; k < order; k++) {
    for (int n = 0; n < (k + 1) >> 1; n++) {
      const int32_t t1 = a_q24[n];
      const int32_t t2 = a_q24[k - n - 1];
      a_q24[n] = Smlawb(t1, Lshift(t2, 1), rc_q15[k]);
      a_q24[k - n - 1] = Smlawb(t2, Lshift(t1, 1), rc_q15[k]);
    }
    a_q24[k] = -Lshift(rc_q15[k], 9);
  }
}

void reflection_to_lpc_q16(int32_t* a_q24, const int32_t* rc_q16, int order) {
  for (int k = 0; k < order; k++) {
    for (int n = 0; n < (k + 1) >> 1; n++) {
      const int32_t t1 = a_q24[n];
      const int32_t t2 = a_q24[k - n - 1];
      a_q24[n] = Smlaww(t1, t2, rc_q16[k]);
      a_q24[k - n - 1] = Smlaww(t2, t1, rc_q16[k]);
    }
    a_q24[k] = -Lshift(rc_q16[k], 8);
  }
}

void ltp_analysis_filter(int16_t* ltp_res,
                         const int16_t* x,
                         const int16_t* ltp_coef_q14,
                         const int* pitch_lags,
                         const int32_t* inv_gains_q16,
                         int subfr_length,
                         int nb_subfr,
                         int pre_length) {
  const int16_t* x_ptr = x;
  int16_t* res = ltp_res;
  for (int k = 0; k < nb_subfr; k++) {
    const int16_t* lag = x_ptr - pitch_lags[k];
    const int16_t* b = &ltp_coef_q14[k * 5];
    for (int i = 0; i < subfr_length + pre_length; i++) {
      int32_t est = Smulbb(lag[2], b[0]);
      est = AddWrap(est, Smulbb(lag[1], b[1]));
      est = AddWrap(est, Smulbb(lag[0], b[2]));
      est = AddWrap(est, Smulbb(lag[-1], b[3]));
      est = AddWrap(est, Smulbb(lag[-2], b[4]));
      est = RshiftRound(est, 14);
      const int16_t r = static_cast<int16_t>(Sat16(x_ptr[i] - est));
      res[i] = static_cast<int16_t>(Smulwb(inv_gains_q16[k], r));
      lag++;
    }
    res += subfr_length + pre_length;
    x_ptr += subfr_length;
  }
}

void scale_copy_int16(int16_t* out,
                      const int16_t* in,
                      int32_t gain_q16,
                      int n) {
  for (int i = 0; i < n; i++)
    out[i] = static_cast<int16_t>(Smulwb(gain_q16, in[i]));
}

void scale_int32_by_q26(int32_t* data, int32_t gain_q26, int n) {
  for (int i = 0; i < n; i++)
    data[i] =
        static_cast<int32_t>((static_cast<int64_t>(data[i]) * gain_q26) >> 8);
}

void energy_with_shift(int32_t* energy, int* shift, const int16_t* x, int n) {
  SumSqrShift(energy, shift, x, n);
}

int32_t inner_product_int16(const int16_t* a,
                            const int16_t* b,
                            int n,
                            int arch) {
  return inner_product_dispatch(a, b, n, arch);
}

int64_t inner_product_int16_64(const int16_t* a, const int16_t* b, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; i++)
    sum += static_cast<int64_t>(a[i]) * b[i];
  return sum;
}

int32_t inner_product_shifted(const int16_t* a,
                              const int16_t* b,
                              int shift,
                              int n) {
  int32_t sum = 0;
  for (int i = 0; i < n; i++)
    sum = AddWrap(sum, Smulbb(a[i], b[i]) >> shift);
  return sum;
}

}  // namespace tarsi_silk
