#include "codecs/tarsi/silk/nlsf_encode.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace nlsf_encode_detail {

constexpr int kMaxAmplitude = 4;
constexpr int kMaxAmplitudeExt = 10;
constexpr int kLevelAdjQ10 = 102;  // 0.1 in Q10
constexpr int kStatesLog2 = 2;
constexpr int kStates = 1 << kStatesLog2;
constexpr int kWeightQ = 2;

}  // namespace nlsf_encode_detail

void laroia_nlsf_weights(int16_t* w_q2, const int16_t* nlsf_q15, int d) {
  constexpr int32_t kOne = 1 << (15 + nlsf_encode_detail::kWeightQ);
  TARSI_CHECK(d > 0, "D > 0");
  TARSI_CHECK((d & 1) == 0, "( D & 1 ) == 0");
  int32_t tmp1 = kOne / Max32(nlsf_q15[0], 1);
  int32_t tmp2 = kOne / Max32(nlsf_q15[1] - nlsf_q15[0], 1);
  w_q2[0] = static_cast<int16_t>(Min32(tmp1 + tmp2, INT16_MAX));
  for (int k = 1; k < d - 1; k += 2) {
    tmp1 = kOne / Max32(nlsf_q15[k + 1] - nlsf_q15[k], 1);
    w_q2[k] = static_cast<int16_t>(Min32(tmp1 + tmp2, INT16_MAX));
    tmp2 = kOne / Max32(nlsf_q15[k + 2] - nlsf_q15[k + 1], 1);
    w_q2[k + 1] = static_cast<int16_t>(Min32(tmp1 + tmp2, INT16_MAX));
  }
  tmp1 = kOne / Max32((1 << 15) - nlsf_q15[d - 1], 1);
  w_q2[d - 1] = static_cast<int16_t>(Min32(tmp1 + tmp2, INT16_MAX));
}

void nlsf_vq_errors(int32_t* err_q24,
                    const int16_t* in_q15,
                    const uint8_t* cb_q8,
                    const int16_t* wght_q9,
                    int k,
                    int order) {
  TARSI_CHECK((order & 1) == 0, "( LPC_order & 1 ) == 0");
  for (int i = 0; i < k; i++) {
    int32_t sum = 0;
    int32_t pred = 0;
    for (int m = order - 2; m >= 0; m -= 2) {
      int32_t diff = in_q15[m + 1] - (static_cast<int32_t>(cb_q8[m + 1]) << 7);
      int32_t diffw = Smulbb(diff, wght_q9[m + 1]);
      sum = AddWrap(sum, Abs32(diffw - (pred >> 1)));
      pred = diffw;
      diff = in_q15[m] - (static_cast<int32_t>(cb_q8[m]) << 7);
      diffw = Smulbb(diff, wght_q9[m]);
      sum = AddWrap(sum, Abs32(diffw - (pred >> 1)));
      pred = diffw;
    }
    err_q24[i] = sum;
    cb_q8 += order;
    wght_q9 += order;
  }
}

int32_t nlsf_del_dec_quant(int8_t* indices,
                           const int16_t* x_q10,
                           const int16_t* w_q5,
                           const uint8_t* pred_coef_q8,
                           const int16_t* ec_ix,
                           const uint8_t* ec_rates_q5,
                           int quant_step_size_q16,
                           int16_t inv_quant_step_size_q6,
                           int32_t mu_q20,
                           int16_t order) {
  using nlsf_encode_detail::kLevelAdjQ10;
  using nlsf_encode_detail::kMaxAmplitude;
  using nlsf_encode_detail::kMaxAmplitudeExt;
  using nlsf_encode_detail::kStates;
  using nlsf_encode_detail::kStatesLog2;
  int ind_sort[kStates];
  int8_t ind[kStates][SILK_MAX_LPC_ORDER];
  int16_t prev_out_q10[2 * kStates];
  int32_t rd_q25[2 * kStates];
  int32_t rd_min_q25[kStates];
  int32_t rd_max_q25[kStates];
  int out0_table[2 * kMaxAmplitudeExt];
  int out1_table[2 * kMaxAmplitudeExt];
  memset(ind, 0, sizeof(ind));

  for (int i = -kMaxAmplitudeExt; i <= kMaxAmplitudeExt - 1; i++) {
    int16_t out0 = static_cast<int16_t>(i * 1024);
    int16_t out1 = static_cast<int16_t>(out0 + 1024);
    if (i > 0) {
      out0 = static_cast<int16_t>(out0 - kLevelAdjQ10);
      out1 = static_cast<int16_t>(out1 - kLevelAdjQ10);
    } else if (i == 0) {
      out1 = static_cast<int16_t>(out1 - kLevelAdjQ10);
    } else if (i == -1) {
      out0 = static_cast<int16_t>(out0 + kLevelAdjQ10);
    } else {
      out0 = static_cast<int16_t>(out0 + kLevelAdjQ10);
      out1 = static_cast<int16_t>(out1 + kLevelAdjQ10);
    }
    out0_table[i + kMaxAmplitudeExt] = Smulbb(out0, quant_step_size_q16) >> 16;
    out1_table[i + kMaxAmplitudeExt] = Smulbb(out1, quant_step_size_q16) >> 16;
  }

  int n_states = 1;
  rd_q25[0] = 0;
  prev_out_q10[0] = 0;
  for (int i = order - 1; i >= 0; i--) {
    const uint8_t* rates_q5 = &ec_rates_q5[ec_ix[i]];
    const int in_q10 = x_q10[i];
    for (int j = 0; j < n_states; j++) {
      const int pred_q10 =
          Smulbb(static_cast<int16_t>(pred_coef_q8[i]), prev_out_q10[j]) >> 8;
      const int res_q10 = static_cast<int16_t>(in_q10 - pred_q10);
      int ind_tmp = Smulbb(inv_quant_step_size_q6, res_q10) >> 16;
      ind_tmp = Limit(ind_tmp, -kMaxAmplitudeExt, kMaxAmplitudeExt - 1);
      ind[j][i] = static_cast<int8_t>(ind_tmp);
      int16_t out0 = static_cast<int16_t>(
          out0_table[ind_tmp + kMaxAmplitudeExt] + pred_q10);
      int16_t out1 = static_cast<int16_t>(
          out1_table[ind_tmp + kMaxAmplitudeExt] + pred_q10);
      prev_out_q10[j] = out0;
      prev_out_q10[j + n_states] = out1;
      int rate0_q5;
      int rate1_q5;
      if (ind_tmp + 1 >= kMaxAmplitude) {
        if (ind_tmp + 1 == kMaxAmplitude) {
          rate0_q5 = rates_q5[ind_tmp + kMaxAmplitude];
          rate1_q5 = 280;
        } else {
          rate0_q5 = Smlabb(280 - 43 * kMaxAmplitude, 43, ind_tmp);
          rate1_q5 = static_cast<int16_t>(rate0_q5 + 43);
        }
      } else if (ind_tmp <= -kMaxAmplitude) {
        if (ind_tmp == -kMaxAmplitude) {
          rate0_q5 = 280;
          rate1_q5 = rates_q5[ind_tmp + 1 + kMaxAmplitude];
        } else {
          rate0_q5 = Smlabb(280 - 43 * kMaxAmplitude, -43, ind_tmp);
          rate1_q5 = static_cast<int16_t>(rate0_q5 - 43);
        }
      } else {
        rate0_q5 = rates_q5[ind_tmp + kMaxAmplitude];
        rate1_q5 = rates_q5[ind_tmp + 1 + kMaxAmplitude];
      }
      const int32_t rd_tmp = rd_q25[j];
      int diff = static_cast<int16_t>(in_q10 - out0);
      rd_q25[j] = Smlabb(AddWrap(rd_tmp, MulWrap(Smulbb(diff, diff), w_q5[i])),
                         mu_q20, rate0_q5);
      diff = static_cast<int16_t>(in_q10 - out1);
      rd_q25[j + n_states] =
          Smlabb(AddWrap(rd_tmp, MulWrap(Smulbb(diff, diff), w_q5[i])), mu_q20,
                 rate1_q5);
    }
    if (n_states <= kStates / 2) {
      for (int j = 0; j < n_states; j++)
        ind[j + n_states][i] = static_cast<int8_t>(ind[j][i] + 1);
      n_states <<= 1;
      for (int j = n_states; j < kStates; j++)
        ind[j][i] = ind[j - n_states][i];
    } else {
      for (int j = 0; j < kStates; j++) {
        if (rd_q25[j] > rd_q25[j + kStates]) {
          rd_max_q25[j] = rd_q25[j];
          rd_min_q25[j] = rd_q25[j + kStates];
          rd_q25[j] = rd_min_q25[j];
          rd_q25[j + kStates] = rd_max_q25[j];
          const int16_t t = prev_out_q10[j];
          prev_out_q10[j] = prev_out_q10[j + kStates];
          prev_out_q10[j + kStates] = t;
          ind_sort[j] = j + kStates;
        } else {
          rd_min_q25[j] = rd_q25[j];
          rd_max_q25[j] = rd_q25[j + kStates];
          ind_sort[j] = j;
        }
      }
      for (;;) {
        int32_t min_max = INT32_MAX;
        int32_t max_min = 0;
        int ind_min_max = 0;
        int ind_max_min = 0;
        for (int j = 0; j < kStates; j++) {
          if (min_max > rd_max_q25[j]) {
            min_max = rd_max_q25[j];
            ind_min_max = j;
          }
          if (max_min < rd_min_q25[j]) {
            max_min = rd_min_q25[j];
            ind_max_min = j;
          }
        }
        if (min_max >= max_min)
          break;
        ind_sort[ind_max_min] = ind_sort[ind_min_max] ^ kStates;
        rd_q25[ind_max_min] = rd_q25[ind_min_max + kStates];
        prev_out_q10[ind_max_min] = prev_out_q10[ind_min_max + kStates];
        rd_min_q25[ind_max_min] = 0;
        rd_max_q25[ind_min_max] = INT32_MAX;
        memcpy(ind[ind_max_min], ind[ind_min_max], sizeof(ind[0]));
      }
      for (int j = 0; j < kStates; j++)
        ind[j][i] =
            static_cast<int8_t>(ind[j][i] + (ind_sort[j] >> kStatesLog2));
    }
  }
  int ind_tmp = 0;
  int32_t min_q25 = INT32_MAX;
  for (int j = 0; j < 2 * kStates; j++) {
    if (min_q25 > rd_q25[j]) {
      min_q25 = rd_q25[j];
      ind_tmp = j;
    }
  }
  for (int j = 0; j < order; j++)
    indices[j] = ind[ind_tmp & (kStates - 1)][j];
  indices[0] = static_cast<int8_t>(indices[0] + (ind_tmp >> kStatesLog2));
  return min_q25;
}

int32_t nlsf_encode(int8_t* indices,
                    int16_t* nlsf_q15,
                    const NlsfCodebook* cb,
                    const int16_t* w_q2,
                    int32_t mu_q20,
                    int survivors,
                    int signal_type) {
  TARSI_CHECK(survivors <= 16, "nSurvivors <= NLSF_VQ_MAX_SURVIVORS");
  TARSI_CHECK(signal_type >= 0 && signal_type <= 2,
              "signalType >= 0 && signalType <= 2");
  const int order = cb->order;
  int32_t err_q24[32];
  int idx1[32];
  int32_t rd_q25[16];
  int8_t idx2[16 * SILK_MAX_LPC_ORDER];
  int16_t res_q10[SILK_MAX_LPC_ORDER];
  int16_t w_adj_q5[SILK_MAX_LPC_ORDER];
  int16_t ec_ix[SILK_MAX_LPC_ORDER];
  uint8_t pred_q8[SILK_MAX_LPC_ORDER];

  stabilize_nlsf(nlsf_q15, cb->delta_min_q15, order);
  nlsf_vq_errors(err_q24, nlsf_q15, cb->cb1_nlsf_q8, cb->cb1_wght_q9,
                 cb->n_vectors, order);
  sort_increasing_partial(err_q24, idx1, cb->n_vectors, survivors);
  for (int s = 0; s < survivors; s++) {
    const int ind1 = idx1[s];
    const uint8_t* cb_el = &cb->cb1_nlsf_q8[ind1 * order];
    const int16_t* cb_w = &cb->cb1_wght_q9[ind1 * order];
    for (int i = 0; i < order; i++) {
      const int16_t nlsf_tmp = static_cast<int16_t>(cb_el[i] << 7);
      const int32_t w_tmp = cb_w[i];
      res_q10[i] =
          static_cast<int16_t>(Smulbb(nlsf_q15[i] - nlsf_tmp, w_tmp) >> 14);
      w_adj_q5[i] =
          static_cast<int16_t>(Div32VarQ(w_q2[i], Smulbb(w_tmp, w_tmp), 21));
    }
    nlsf_unpack(ec_ix, pred_q8, cb, ind1);
    rd_q25[s] = nlsf_del_dec_quant(
        &idx2[s * SILK_MAX_LPC_ORDER], res_q10, w_adj_q5, pred_q8, ec_ix,
        cb->ec_rates_q5, cb->quant_step_size_q16, cb->inv_quant_step_size_q6,
        mu_q20, static_cast<int16_t>(order));
    const uint8_t* icdf = &cb->cb1_icdf[(signal_type >> 1) * cb->n_vectors];
    const int prob_q8 = ind1 == 0 ? 256 - icdf[0] : icdf[ind1 - 1] - icdf[ind1];
    const int32_t bits_q7 = (8 << 7) - lin_to_log(prob_q8);
    rd_q25[s] = Smlabb(rd_q25[s], bits_q7, mu_q20 >> 2);
  }
  int best = 0;
  sort_increasing_partial(rd_q25, &best, survivors, 1);
  indices[0] = static_cast<int8_t>(idx1[best]);
  memcpy(&indices[1], &idx2[best * SILK_MAX_LPC_ORDER], order);
  tarsi_silk_nlsf_decode(nlsf_q15, indices, cb);
  return rd_q25[0];
}

void process_nlsfs(SilkEncoderCommon* enc,
                   int16_t pred_coef_q12[2][SILK_MAX_LPC_ORDER],
                   int16_t* nlsf_q15,
                   const int16_t* prev_nlsfq_q15) {
  const int order = enc->predictLPCOrder;
  TARSI_CHECK(enc->speechActivity_Q8 >= 0, "psEncC->speechActivity_Q8 >= 0");
  TARSI_CHECK(enc->speechActivity_Q8 <= 256,
              "psEncC->speechActivity_Q8 <= SILK_FIX_CONST( 1.0, 8 )");
  TARSI_CHECK(enc->useInterpolatedNLSFs == 1 ||
                  enc->indices.nlsf_interp_coef_q2 == (1 << 2),
              "psEncC->useInterpolatedNLSFs == 1 || "
              "psEncC->indices.NLSFInterpCoef_Q2 == ( 1 << 2 )");
  TARSI_CHECK(order <= SILK_MAX_LPC_ORDER,
              "psEncC->predictLPCOrder <= MAX_LPC_ORDER");
  int32_t mu_q20 = Smlawb(3146, -268434, enc->speechActivity_Q8);
  if (enc->nb_subfr == 2)
    mu_q20 = mu_q20 + (mu_q20 >> 1);
  TARSI_CHECK(mu_q20 > 0, "NLSF_mu_Q20 > 0");
  int16_t w_q2[SILK_MAX_LPC_ORDER];
  int16_t w0_q2[SILK_MAX_LPC_ORDER];
  int16_t nlsf0_q15[SILK_MAX_LPC_ORDER];
  laroia_nlsf_weights(w_q2, nlsf_q15, order);
  const int interp = enc->indices.nlsf_interp_coef_q2;
  const bool do_interpolate = enc->useInterpolatedNLSFs == 1 && interp < 4;
  if (do_interpolate) {
    tarsi_silk_interpolate(nlsf0_q15, prev_nlsfq_q15, nlsf_q15, interp, order);
    laroia_nlsf_weights(w0_q2, nlsf0_q15, order);
    const int32_t i_sqr_q15 = Smulbb(interp, interp) << 11;
    for (int i = 0; i < order; i++) {
      w_q2[i] = static_cast<int16_t>((w_q2[i] >> 1) +
                                     (Smulbb(w0_q2[i], i_sqr_q15) >> 16));
    }
  }
  nlsf_encode(enc->indices.nlsf_indices, nlsf_q15, enc->psNLSF_CB, w_q2, mu_q20,
              enc->nlsfSurvivors, enc->indices.signal_type);
  nlsf_to_lpc(pred_coef_q12[1], nlsf_q15, order, enc->arch);
  if (do_interpolate) {
    tarsi_silk_interpolate(nlsf0_q15, prev_nlsfq_q15, nlsf_q15, interp, order);
    nlsf_to_lpc(pred_coef_q12[0], nlsf0_q15, order, enc->arch);
  } else {
    memcpy(pred_coef_q12[0], pred_coef_q12[1], order * sizeof(int16_t));
  }
}

}  // namespace tarsi_silk
