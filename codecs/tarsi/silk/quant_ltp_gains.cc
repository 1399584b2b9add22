// LTP tap quantisation: a weighted-matrix search per subframe over the
// three codebooks, chosen by the summed rate-distortion under a limit on
// the cumulative prediction gain.
#include <cstring>

#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace quant_ltp_gains_detail {

// Code lengths (Q5) of the vectors of each codebook.
constexpr uint8_t kBits0Q5[8] = {15, 131, 138, 138, 155, 155, 173, 173};
constexpr uint8_t kBits1Q5[16] = {69,  93,  115, 118, 131, 138, 141, 138,
                                  150, 150, 155, 150, 155, 160, 166, 160};
constexpr uint8_t kBits2Q5[32] = {131, 128, 134, 141, 141, 141, 145, 145,
                                  145, 150, 155, 155, 155, 155, 160, 160,
                                  160, 160, 166, 166, 173, 173, 182, 192,
                                  182, 192, 192, 192, 205, 192, 205, 224};
const uint8_t* const kBitsPtrs[3] = {kBits0Q5, kBits1Q5, kBits2Q5};

// Sum of the taps (Q7) of every codebook vector: the vector's gain.
struct VectorGains {
  uint8_t gain[3][32];
  VectorGains() {
    for (int k = 0; k < 3; k++) {
      for (int i = 0; i < kLtpVqSizes[k]; i++) {
        int sum = 0;
        for (int j = 0; j < SILK_LTP_ORDER; j++)
          sum += kLtpVqPtrsQ7[k][i * SILK_LTP_ORDER + j];
        gain[k][i] = static_cast<uint8_t>(sum);
      }
    }
  }
};

const VectorGains& Gains() {
  static const VectorGains gains;
  return gains;
}

// 250 dB / 6 in Q7, the cumulative log-gain limit.
constexpr int32_t kMaxSumLogGainQ7 = 5333;
constexpr int32_t kGainSafetyQ7 = 51;  // 0.4

}  // namespace quant_ltp_gains_detail

void ltp_vq_search(int8_t* ind,
                   int32_t* res_nrg_q15,
                   int32_t* rate_dist_q8,
                   int* gain_q7,
                   const int32_t* xx_q17,
                   const int32_t* xx_vec_q17,
                   const int8_t* cb_q7,
                   const uint8_t* cb_gain_q7,
                   const uint8_t* cl_q5,
                   int subfr_len,
                   int32_t max_gain_q7,
                   int l) {
  int32_t neg_xx_q24[5];
  for (int i = 0; i < 5; i++)
    neg_xx_q24[i] = -Lshift(xx_vec_q17[i], 7);
  *rate_dist_q8 = INT32_MAX;
  *res_nrg_q15 = INT32_MAX;
  *ind = 0;
  const int8_t* row = cb_q7;
  for (int k = 0; k < l; k++) {
    const int gain_tmp_q7 = cb_gain_q7[k];
    int32_t sum1 = 32801;  // 1.001 in Q15
    const int32_t penalty = Lshift(Max32(gain_tmp_q7 - max_gain_q7, 0), 11);
    int32_t sum2 = AddWrap(neg_xx_q24[0], MulWrap(xx_q17[1], row[1]));
    sum2 = AddWrap(sum2, MulWrap(xx_q17[2], row[2]));
    sum2 = AddWrap(sum2, MulWrap(xx_q17[3], row[3]));
    sum2 = AddWrap(sum2, MulWrap(xx_q17[4], row[4]));
    sum2 = Lshift(sum2, 1);
    sum2 = AddWrap(sum2, MulWrap(xx_q17[0], row[0]));
    sum1 = Smlawb(sum1, sum2, row[0]);

    sum2 = AddWrap(neg_xx_q24[1], MulWrap(xx_q17[7], row[2]));
    sum2 = AddWrap(sum2, MulWrap(xx_q17[8], row[3]));
    sum2 = AddWrap(sum2, MulWrap(xx_q17[9], row[4]));
    sum2 = Lshift(sum2, 1);
    sum2 = AddWrap(sum2, MulWrap(xx_q17[6], row[1]));
    sum1 = Smlawb(sum1, sum2, row[1]);

    sum2 = AddWrap(neg_xx_q24[2], MulWrap(xx_q17[13], row[3]));
    sum2 = AddWrap(sum2, MulWrap(xx_q17[14], row[4]));
    sum2 = Lshift(sum2, 1);
    sum2 = AddWrap(sum2, MulWrap(xx_q17[12], row[2]));
    sum1 = Smlawb(sum1, sum2, row[2]);

    sum2 = AddWrap(neg_xx_q24[3], MulWrap(xx_q17[19], row[4]));
    sum2 = Lshift(sum2, 1);
    sum2 = AddWrap(sum2, MulWrap(xx_q17[18], row[3]));
    sum1 = Smlawb(sum1, sum2, row[3]);

    sum2 = Lshift(neg_xx_q24[4], 1);
    sum2 = AddWrap(sum2, MulWrap(xx_q17[24], row[4]));
    sum1 = Smlawb(sum1, sum2, row[4]);

    if (sum1 >= 0) {
      const int32_t bits_res_q8 =
          Smulbb(subfr_len, lin_to_log(AddWrap(sum1, penalty)) - (15 << 7));
      const int32_t bits_tot_q8 = AddWrap(bits_res_q8, cl_q5[k] << 2);
      if (bits_tot_q8 <= *rate_dist_q8) {
        *rate_dist_q8 = bits_tot_q8;
        *res_nrg_q15 = AddWrap(sum1, penalty);
        *ind = static_cast<int8_t>(k);
        *gain_q7 = gain_tmp_q7;
      }
    }
    row += SILK_LTP_ORDER;
  }
}

void quantise_ltp_gains(int16_t* b_q14,
                        int8_t* cbk_index,
                        int8_t* periodicity_index,
                        int32_t* sum_log_gain_q7,
                        int32_t* pred_gain_db_q7,
                        const int32_t* xx_q17,
                        const int32_t* xx_vec_q17,
                        int subfr_len,
                        int nb_subfr,
                        int /*arch*/) {
  namespace d = quant_ltp_gains_detail;
  int8_t temp_idx[SILK_MAX_NB_SUBFR];
  int32_t min_rate_dist_q7 = INT32_MAX;
  int32_t best_sum_log_gain_q7 = 0;
  int32_t best_res_nrg_q15 = 0;
  *periodicity_index = 0;
  for (int k = 0; k < 3; k++) {
    const uint8_t* cl_q5 = d::kBitsPtrs[k];
    const int8_t* cbk_q7 = kLtpVqPtrsQ7[k];
    const uint8_t* cbk_gain_q7 = d::Gains().gain[k];
    const int cbk_size = kLtpVqSizes[k];
    const int32_t* xx_ptr = xx_q17;
    const int32_t* xv_ptr = xx_vec_q17;
    int32_t res_nrg_q15 = 0;
    int32_t rate_dist_q7 = 0;
    int32_t sum_log_gain_tmp_q7 = *sum_log_gain_q7;
    for (int j = 0; j < nb_subfr; j++) {
      const int32_t max_gain_q7 =
          log_to_lin(d::kMaxSumLogGainQ7 - sum_log_gain_tmp_q7 + (7 << 7)) -
          d::kGainSafetyQ7;
      int32_t res_nrg_subfr = 0;
      int32_t rate_dist_subfr = 0;
      int gain_q7 = 0;
      ltp_vq_search(&temp_idx[j], &res_nrg_subfr, &rate_dist_subfr, &gain_q7,
                    xx_ptr, xv_ptr, cbk_q7, cbk_gain_q7, cl_q5, subfr_len,
                    max_gain_q7, cbk_size);
      res_nrg_q15 = AddWrap(res_nrg_q15, res_nrg_subfr) < 0
                        ? INT32_MAX
                        : AddWrap(res_nrg_q15, res_nrg_subfr);
      rate_dist_q7 = AddWrap(rate_dist_q7, rate_dist_subfr) < 0
                         ? INT32_MAX
                         : AddWrap(rate_dist_q7, rate_dist_subfr);
      sum_log_gain_tmp_q7 =
          Max32(0, sum_log_gain_tmp_q7 +
                       lin_to_log(d::kGainSafetyQ7 + gain_q7) - (7 << 7));
      xx_ptr += SILK_LTP_ORDER * SILK_LTP_ORDER;
      xv_ptr += SILK_LTP_ORDER;
    }
    if (rate_dist_q7 <= min_rate_dist_q7) {
      min_rate_dist_q7 = rate_dist_q7;
      *periodicity_index = static_cast<int8_t>(k);
      memcpy(cbk_index, temp_idx, nb_subfr);
      best_sum_log_gain_q7 = sum_log_gain_tmp_q7;
      best_res_nrg_q15 = res_nrg_q15;
    }
  }
  const int8_t* cbk_q7 = kLtpVqPtrsQ7[*periodicity_index];
  for (int j = 0; j < nb_subfr; j++) {
    for (int k = 0; k < SILK_LTP_ORDER; k++) {
      b_q14[j * SILK_LTP_ORDER + k] =
          static_cast<int16_t>(cbk_q7[cbk_index[j] * SILK_LTP_ORDER + k] * 128);
    }
  }
  int32_t res_nrg_q15 = best_res_nrg_q15;
  res_nrg_q15 = nb_subfr == 2 ? res_nrg_q15 >> 1 : res_nrg_q15 >> 2;
  *sum_log_gain_q7 = best_sum_log_gain_q7;
  *pred_gain_db_q7 = Smulbb(-3, lin_to_log(res_nrg_q15) - (15 << 7));
}

}  // namespace tarsi_silk
