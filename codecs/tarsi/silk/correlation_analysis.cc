// Windowing, warped autocorrelation, residual energies and the correlation
// matrix and vector of the SILK encoder's analysis.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/encoder_state.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace correlation_analysis {

// Q16 cosine-recursion step of the sine window by length / 4 - 4.
constexpr int16_t kWindowFreqQ16[27] = {
    12111, 9804, 8235, 7100, 6239, 5565, 5022, 4575, 4202,
    3885,  3612, 3375, 3167, 2984, 2820, 2674, 2542, 2422,
    2313,  2214, 2123, 2038, 1961, 1889, 1822, 1760, 1702,
};
constexpr int kQc = 10;
constexpr int kQs = 13;

int32_t Smmul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

int Clz64(int64_t x) {
  const uint64_t u = static_cast<uint64_t>(x);
  return u == 0 ? 64 : __builtin_clzll(u);
}

}  // namespace correlation_analysis

void apply_sine_window(int16_t* out,
                       const int16_t* in,
                       int win_type,
                       int length) {
  TARSI_CHECK(win_type == 1 || win_type == 2, "win_type == 1 || win_type == 2");
  TARSI_CHECK(length >= 16 && length <= 120, "length >= 16 && length <= 120");
  TARSI_CHECK((length & 3) == 0, "( length & 3 ) == 0");
  const int32_t f_q16 = correlation_analysis::kWindowFreqQ16[(length >> 2) - 4];
  const int32_t c_q16 = Smulwb(f_q16, -f_q16);
  int32_t s0_q16, s1_q16;
  if (win_type == 1) {
    s0_q16 = 0;
    s1_q16 = f_q16 + (length >> 3);  // sin(f)
  } else {
    s0_q16 = 1 << 16;
    s1_q16 = (1 << 16) + (c_q16 >> 1) + (length >> 4);  // cos(f)
  }
  // sin(n f) = 2 cos(f) sin((n - 1) f) - sin((n - 2) f)
  for (int k = 0; k < length; k += 4) {
    out[k] = static_cast<int16_t>(Smulwb((s0_q16 + s1_q16) >> 1, in[k]));
    out[k + 1] = static_cast<int16_t>(Smulwb(s1_q16, in[k + 1]));
    s0_q16 = Smulwb(s1_q16, c_q16) + Lshift(s1_q16, 1) - s0_q16 + 1;
    s0_q16 = Min32(s0_q16, 1 << 16);
    out[k + 2] =
        static_cast<int16_t>(Smulwb((s0_q16 + s1_q16) >> 1, in[k + 2]));
    out[k + 3] = static_cast<int16_t>(Smulwb(s0_q16, in[k + 3]));
    s1_q16 = Smulwb(s0_q16, c_q16) + Lshift(s0_q16, 1) - s1_q16;
    s1_q16 = Min32(s1_q16, 1 << 16);
  }
}

void warped_autocorrelation(int32_t* corr,
                            int* scale,
                            const int16_t* input,
                            int32_t warping_q16,
                            int length,
                            int order) {
  constexpr int kQc = correlation_analysis::kQc;
  constexpr int kQs = correlation_analysis::kQs;
  TARSI_CHECK((order & 1) == 0, "( order & 1 ) == 0");
  int32_t state_qs[SILK_MAX_SHAPE_LPC_ORDER + 1] = {0};
  int64_t corr_qc[SILK_MAX_SHAPE_LPC_ORDER + 1] = {0};
  for (int n = 0; n < length; n++) {
    int32_t tmp1_qs = Lshift(input[n], kQs);
    for (int i = 0; i < order; i += 2) {
      const int32_t tmp2_qs =
          Smlawb(state_qs[i], SubWrap(state_qs[i + 1], tmp1_qs), warping_q16);
      state_qs[i] = tmp1_qs;
      corr_qc[i] += Smull(tmp1_qs, state_qs[0]) >> (2 * kQs - kQc);
      tmp1_qs = Smlawb(state_qs[i + 1], SubWrap(state_qs[i + 2], tmp2_qs),
                       warping_q16);
      state_qs[i + 1] = tmp2_qs;
      corr_qc[i + 1] += Smull(tmp2_qs, state_qs[0]) >> (2 * kQs - kQc);
    }
    state_qs[order] = tmp1_qs;
    corr_qc[order] += Smull(tmp1_qs, state_qs[0]) >> (2 * kQs - kQc);
  }
  int lsh = correlation_analysis::Clz64(corr_qc[0]) - 35;
  lsh = Limit(lsh, -12 - kQc, 30 - kQc);
  *scale = -(kQc + lsh);
  for (int i = 0; i <= order; i++) {
    corr[i] = static_cast<int32_t>(
        lsh >= 0
            ? static_cast<int64_t>(static_cast<uint64_t>(corr_qc[i]) << lsh)
            : corr_qc[i] >> -lsh);
  }
}

void residual_energy(int32_t* nrgs,
                     int* nrgs_q,
                     const int16_t* x,
                     const int16_t a_q12[2][16],
                     const int32_t* gains,
                     int subfr_length,
                     int nb_subfr,
                     int lpc_order,
                     int arch) {
  (void)arch;
  constexpr int kHalf = SILK_MAX_NB_SUBFR >> 1;
  TARSI_CHECK((nb_subfr >> 1) * kHalf == nb_subfr,
              "( nb_subfr >> 1 ) * ( MAX_NB_SUBFR >> 1 ) == nb_subfr");
  const int offset = lpc_order + subfr_length;
  int16_t res[kHalf * (SILK_MAX_LPC_ORDER + SILK_ENC_MAX_SUBFR_LENGTH)];
  const int16_t* x_ptr = x;
  for (int i = 0; i < nb_subfr >> 1; i++) {
    LpcAnalysisFilter(res, x_ptr, a_q12[i], kHalf * offset, lpc_order);
    const int16_t* res_ptr = res + lpc_order;
    for (int j = 0; j < kHalf; j++) {
      int rshift;
      SumSqrShift(&nrgs[i * kHalf + j], &rshift, res_ptr, subfr_length);
      nrgs_q[i * kHalf + j] = -rshift;
      res_ptr += offset;
    }
    x_ptr += kHalf * offset;
  }
  // Apply the squared gains with both operands fully up-scaled.
  for (int i = 0; i < nb_subfr; i++) {
    const int lz1 = Clz32(nrgs[i]) - 1;
    const int lz2 = Clz32(gains[i]) - 1;
    int32_t tmp = Lshift(gains[i], lz2);
    tmp = correlation_analysis::Smmul(tmp, tmp);
    nrgs[i] = correlation_analysis::Smmul(tmp, Lshift(nrgs[i], lz1));
    nrgs_q[i] += lz1 + 2 * lz2 - 32 - 32;
  }
}

void correlation_vector(const int16_t* x,
                        const int16_t* t,
                        int length,
                        int order,
                        int32_t* xt,
                        int rshifts,
                        int arch) {
  const int16_t* ptr1 = &x[order - 1];
  for (int lag = 0; lag < order; lag++) {
    if (rshifts > 0) {
      int32_t sum = 0;
      for (int i = 0; i < length; i++)
        sum = AddWrap(sum, Smulbb(ptr1[i], t[i]) >> rshifts);
      xt[lag] = sum;
    } else {
      xt[lag] = inner_product_int16(ptr1, t, length, arch);
    }
    ptr1--;
  }
}

void correlation_matrix(const int16_t* x,
                        int length,
                        int order,
                        int32_t* xx,
                        int32_t* nrg,
                        int* rshifts,
                        int arch) {
  SumSqrShift(nrg, rshifts, x, length + order - 1);
  const int sh = *rshifts;
  int32_t energy = *nrg;
  for (int i = 0; i < order - 1; i++)
    energy -= Smulbb(x[i], x[i]) >> sh;
  xx[0] = energy;
  const int16_t* ptr1 = &x[order - 1];
  for (int j = 1; j < order; j++) {
    energy -= Smulbb(ptr1[length - j], ptr1[length - j]) >> sh;
    energy += Smulbb(ptr1[-j], ptr1[-j]) >> sh;
    xx[j * order + j] = energy;
  }
  const int16_t* ptr2 = &x[order - 2];
  for (int lag = 1; lag < order; lag++) {
    if (sh > 0) {
      energy = 0;
      for (int i = 0; i < length; i++)
        energy = AddWrap(energy, Smulbb(ptr1[i], ptr2[i]) >> sh);
    } else {
      energy = inner_product_int16(ptr1, ptr2, length, arch);
    }
    xx[lag * order] = energy;
    xx[lag] = energy;
    for (int j = 1; j < order - lag; j++) {
      energy =
          SubWrap(energy, Smulbb(ptr1[length - j], ptr2[length - j]) >> sh);
      energy = AddWrap(energy, Smulbb(ptr1[-j], ptr2[-j]) >> sh);
      xx[(lag + j) * order + j] = energy;
      xx[j * order + lag + j] = energy;
    }
    ptr2--;
  }
}

}  // namespace tarsi_silk
