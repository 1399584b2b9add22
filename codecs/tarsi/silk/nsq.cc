#include "codecs/tarsi/silk/nsq.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace nsq {

constexpr int32_t kQuantLevelAdjustQ10 = 80;
constexpr int kHarmShapeFirTaps = 3;

int32_t ShortPrediction(const int32_t* buf, const int16_t* coef, int order) {
  int32_t out = order >> 1;
  for (int k = 0; k < order; k++)
    out = Smlawb(out, buf[-k], coef[k]);
  return out;
}

// Noise-shaping feedback through the AR filter; shifts the AR state.
int32_t ShapeFeedback(const int32_t* diff_q14,
                      int32_t* ar2_q14,
                      const int16_t* coef,
                      int order) {
  int32_t tmp2 = *diff_q14;
  int32_t tmp1 = ar2_q14[0];
  ar2_q14[0] = tmp2;
  int32_t out = order >> 1;
  out = Smlawb(out, tmp2, coef[0]);
  for (int j = 2; j < order; j += 2) {
    tmp2 = ar2_q14[j - 1];
    ar2_q14[j - 1] = tmp1;
    out = Smlawb(out, tmp1, coef[j - 1]);
    tmp1 = ar2_q14[j];
    ar2_q14[j] = tmp2;
    out = Smlawb(out, tmp2, coef[j]);
  }
  ar2_q14[order - 1] = tmp1;
  out = Smlawb(out, tmp1, coef[order - 1]);
  return Lshift(out, 1);
}

struct SubframeParams {
  int signal_type;
  const int16_t* a_q12;
  const int16_t* b_q14;
  const int16_t* ar_shp_q13;
  int lag;
  int32_t harm_shape_fir_packed_q14;
  int32_t tilt_q14;
  int32_t lf_shp_q14;
  int32_t gain_q16;
  int32_t lambda_q10;
  int32_t offset_q10;
  int length;
  int shaping_order;
  int predict_order;
};

void Quantise(NsqState* st,
              const SubframeParams& p,
              const int32_t* x_sc_q10,
              int8_t* pulses,
              int16_t* xq,
              int32_t* s_ltp_q15) {
  int32_t* shp_lag_ptr =
      &st->sLTP_shp_Q14[st->sLTP_shp_buf_idx - p.lag + kHarmShapeFirTaps / 2];
  int32_t* pred_lag_ptr =
      &s_ltp_q15[st->sLTP_buf_idx - p.lag + SILK_LTP_ORDER / 2];
  const int32_t gain_q10 = p.gain_q16 >> 6;
  int32_t* lpc_q14 = &st->sLPC_Q14[SILK_NSQ_LPC_BUF_LENGTH - 1];
  TARSI_CHECK((p.shaping_order & 1) == 0, "( shapingLPCOrder & 1 ) == 0");
  TARSI_CHECK(p.lag > 0 || p.signal_type != SILK_TYPE_VOICED,
              "lag > 0 || signalType != TYPE_VOICED");

  for (int i = 0; i < p.length; i++) {
    st->rand_seed = Rand(st->rand_seed);
    const int32_t lpc_pred_q10 =
        ShortPrediction(lpc_q14, p.a_q12, p.predict_order);

    int32_t ltp_pred_q13 = 0;
    if (p.signal_type == SILK_TYPE_VOICED) {
      // Starts at 2 so that the flooring products carry no bias.
      ltp_pred_q13 = 2;
      for (int t = 0; t < SILK_LTP_ORDER; t++)
        ltp_pred_q13 = Smlawb(ltp_pred_q13, pred_lag_ptr[-t], p.b_q14[t]);
      pred_lag_ptr++;
    }

    int32_t n_ar_q12 = ShapeFeedback(&st->sDiff_shp_Q14, st->sAR2_Q14,
                                     p.ar_shp_q13, p.shaping_order);
    n_ar_q12 = Smlawb(n_ar_q12, st->sLF_AR_shp_Q14, p.tilt_q14);
    int32_t n_lf_q12 =
        Smulwb(st->sLTP_shp_Q14[st->sLTP_shp_buf_idx - 1], p.lf_shp_q14);
    n_lf_q12 = Smlawt(n_lf_q12, st->sLF_AR_shp_Q14, p.lf_shp_q14);

    int32_t tmp1 = SubWrap(Lshift(lpc_pred_q10, 2), n_ar_q12);
    tmp1 = SubWrap(tmp1, n_lf_q12);
    if (p.lag > 0) {
      int32_t n_ltp_q12 = Smulwb(AddWrap(shp_lag_ptr[0], shp_lag_ptr[-2]),
                                 p.harm_shape_fir_packed_q14);
      n_ltp_q12 =
          Smlawt(n_ltp_q12, shp_lag_ptr[-1], p.harm_shape_fir_packed_q14);
      shp_lag_ptr++;
      const int32_t tmp2 = SubWrap(ltp_pred_q13, n_ltp_q12);
      tmp1 = AddWrap(tmp2, Lshift(tmp1, 1));
      tmp1 = RshiftRound(tmp1, 3);
    } else {
      tmp1 = RshiftRound(tmp1, 2);
    }

    int32_t r_q10 = SubWrap(x_sc_q10[i], tmp1);
    if (st->rand_seed < 0)
      r_q10 = -r_q10;
    r_q10 = Limit(r_q10, -(31 << 10), 30 << 10);

    // Two candidate levels and their rate-distortion costs.
    int32_t q1_q10 = r_q10 - p.offset_q10;
    int32_t q1_q0 = q1_q10 >> 10;
    if (p.lambda_q10 > 2048) {
      const int32_t rdo_offset = p.lambda_q10 / 2 - 512;
      if (q1_q10 > rdo_offset)
        q1_q0 = (q1_q10 - rdo_offset) >> 10;
      else if (q1_q10 < -rdo_offset)
        q1_q0 = (q1_q10 + rdo_offset) >> 10;
      else if (q1_q10 < 0)
        q1_q0 = -1;
      else
        q1_q0 = 0;
    }
    int32_t q2_q10, rd1_q20, rd2_q20;
    if (q1_q0 > 0) {
      q1_q10 = Lshift(q1_q0, 10) - kQuantLevelAdjustQ10 + p.offset_q10;
      q2_q10 = q1_q10 + 1024;
      rd1_q20 = Smulbb(q1_q10, p.lambda_q10);
      rd2_q20 = Smulbb(q2_q10, p.lambda_q10);
    } else if (q1_q0 == 0) {
      q1_q10 = p.offset_q10;
      q2_q10 = q1_q10 + 1024 - kQuantLevelAdjustQ10;
      rd1_q20 = Smulbb(q1_q10, p.lambda_q10);
      rd2_q20 = Smulbb(q2_q10, p.lambda_q10);
    } else if (q1_q0 == -1) {
      q2_q10 = p.offset_q10;
      q1_q10 = q2_q10 - (1024 - kQuantLevelAdjustQ10);
      rd1_q20 = Smulbb(-q1_q10, p.lambda_q10);
      rd2_q20 = Smulbb(q2_q10, p.lambda_q10);
    } else {
      q1_q10 = Lshift(q1_q0, 10) + kQuantLevelAdjustQ10 + p.offset_q10;
      q2_q10 = q1_q10 + 1024;
      rd1_q20 = Smulbb(-q1_q10, p.lambda_q10);
      rd2_q20 = Smulbb(-q2_q10, p.lambda_q10);
    }
    int32_t rr_q10 = r_q10 - q1_q10;
    rd1_q20 = Smlabb(rd1_q20, rr_q10, rr_q10);
    rr_q10 = r_q10 - q2_q10;
    rd2_q20 = Smlabb(rd2_q20, rr_q10, rr_q10);
    if (rd2_q20 < rd1_q20)
      q1_q10 = q2_q10;

    pulses[i] = static_cast<int8_t>(RshiftRound(q1_q10, 10));

    int32_t exc_q14 = Lshift(q1_q10, 4);
    if (st->rand_seed < 0)
      exc_q14 = -exc_q14;
    const int32_t lpc_exc_q14 = AddWrap(exc_q14, Lshift(ltp_pred_q13, 1));
    const int32_t xq_q14 = AddWrap(lpc_exc_q14, Lshift(lpc_pred_q10, 4));
    xq[i] =
        static_cast<int16_t>(Sat16(RshiftRound(Smulww(xq_q14, gain_q10), 8)));

    lpc_q14++;
    *lpc_q14 = xq_q14;
    st->sDiff_shp_Q14 = SubWrap(xq_q14, Lshift(x_sc_q10[i], 4));
    const int32_t lf_ar_q14 = SubWrap(st->sDiff_shp_Q14, Lshift(n_ar_q12, 2));
    st->sLF_AR_shp_Q14 = lf_ar_q14;
    st->sLTP_shp_Q14[st->sLTP_shp_buf_idx] =
        SubWrap(lf_ar_q14, Lshift(n_lf_q12, 2));
    s_ltp_q15[st->sLTP_buf_idx] = Lshift(lpc_exc_q14, 1);
    st->sLTP_shp_buf_idx++;
    st->sLTP_buf_idx++;
    // The dither follows the quantised signal.
    st->rand_seed = AddWrap(st->rand_seed, pulses[i]);
  }
  std::memmove(st->sLPC_Q14, &st->sLPC_Q14[p.length],
               SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
}

}  // namespace nsq

void nsq_scale_states(const SilkEncoderCommon* enc,
                      NsqState* st,
                      const int16_t* x16,
                      int32_t* x_sc_q10,
                      const int16_t* s_ltp,
                      int32_t* s_ltp_q15,
                      int subfr,
                      int32_t ltp_scale_q14,
                      const int32_t* gains_q16,
                      const int32_t* pitch_l,
                      int signal_type) {
  const int lag = pitch_l[subfr];
  int32_t inv_gain_q31 = Inverse32VarQ(Max32(gains_q16[subfr], 1), 47);
  const int32_t inv_gain_q26 = RshiftRound(inv_gain_q31, 5);
  for (int i = 0; i < enc->subfr_length; i++)
    x_sc_q10[i] = Smulww(x16[i], inv_gain_q26);

  // After re-whitening the LTP state is unscaled.
  if (st->rewhite_flag) {
    if (subfr == 0)
      inv_gain_q31 = Lshift(Smulwb(inv_gain_q31, ltp_scale_q14), 2);
    for (int i = st->sLTP_buf_idx - lag - SILK_LTP_ORDER / 2;
         i < st->sLTP_buf_idx; i++) {
      s_ltp_q15[i] = Smulwb(inv_gain_q31, s_ltp[i]);
    }
  }

  if (gains_q16[subfr] != st->nsqPrevGain_Q16) {
    const int32_t adj_q16 =
        Div32VarQ(st->nsqPrevGain_Q16, gains_q16[subfr], 16);
    for (int i = st->sLTP_shp_buf_idx - enc->ltp_mem_length;
         i < st->sLTP_shp_buf_idx; i++) {
      st->sLTP_shp_Q14[i] = Smulww(adj_q16, st->sLTP_shp_Q14[i]);
    }
    if (signal_type == SILK_TYPE_VOICED && st->rewhite_flag == 0) {
      for (int i = st->sLTP_buf_idx - lag - SILK_LTP_ORDER / 2;
           i < st->sLTP_buf_idx; i++) {
        s_ltp_q15[i] = Smulww(adj_q16, s_ltp_q15[i]);
      }
    }
    st->sLF_AR_shp_Q14 = Smulww(adj_q16, st->sLF_AR_shp_Q14);
    st->sDiff_shp_Q14 = Smulww(adj_q16, st->sDiff_shp_Q14);
    for (int i = 0; i < SILK_NSQ_LPC_BUF_LENGTH; i++)
      st->sLPC_Q14[i] = Smulww(adj_q16, st->sLPC_Q14[i]);
    for (int i = 0; i < SILK_MAX_SHAPE_LPC_ORDER; i++)
      st->sAR2_Q14[i] = Smulww(adj_q16, st->sAR2_Q14[i]);
    st->nsqPrevGain_Q16 = gains_q16[subfr];
  }
}

void tarsi_silk_nsq(const SilkEncoderCommon* enc,
                    NsqState* st,
                    SideInfoIndices* indices,
                    const int16_t* x16,
                    int8_t* pulses,
                    const int16_t* pred_coef_q12,
                    const int16_t* ltp_coef_q14,
                    const int16_t* ar_q13,
                    const int32_t* harm_shape_gain_q14,
                    const int32_t* tilt_q14,
                    const int32_t* lf_shp_q14,
                    const int32_t* gains_q16,
                    const int32_t* pitch_l,
                    int32_t lambda_q10,
                    int32_t ltp_scale_q14) {
  st->rand_seed = indices->seed;
  int lag = st->nsqPrevLag;
  const int lsf_interpolation = indices->nlsf_interp_coef_q2 == 4 ? 0 : 1;
  const int ltp_mem = enc->ltp_mem_length;
  int16_t s_ltp[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t s_ltp_q15[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t x_sc_q10[SILK_ENC_MAX_SUBFR_LENGTH];

  nsq::SubframeParams p;
  p.signal_type = indices->signal_type;
  p.offset_q10 = kQuantizationOffsetsQ10[indices->signal_type >> 1]
                                        [indices->quant_offset_type];
  p.lambda_q10 = lambda_q10;
  p.length = enc->subfr_length;
  p.shaping_order = enc->shapingLPCOrder;
  p.predict_order = enc->predictLPCOrder;

  st->sLTP_shp_buf_idx = ltp_mem;
  st->sLTP_buf_idx = ltp_mem;
  int16_t* pxq = &st->xq[ltp_mem];
  for (int k = 0; k < enc->nb_subfr; k++) {
    p.a_q12 = &pred_coef_q12[((k >> 1) | (1 - lsf_interpolation)) *
                             SILK_MAX_LPC_ORDER];
    p.b_q14 = &ltp_coef_q14[k * SILK_LTP_ORDER];
    p.ar_shp_q13 = &ar_q13[k * SILK_MAX_SHAPE_LPC_ORDER];
    p.harm_shape_fir_packed_q14 =
        (harm_shape_gain_q14[k] >> 2) | Lshift(harm_shape_gain_q14[k] >> 1, 16);
    st->rewhite_flag = 0;
    if (indices->signal_type == SILK_TYPE_VOICED) {
      lag = pitch_l[k];
      // Re-whiten the LTP history with the new prediction filter.
      if ((k & (3 - (lsf_interpolation << 1))) == 0) {
        const int start_idx =
            ltp_mem - lag - enc->predictLPCOrder - SILK_LTP_ORDER / 2;
        TARSI_CHECK(start_idx > 0, "start_idx > 0");
        LpcAnalysisFilter(&s_ltp[start_idx],
                          &st->xq[start_idx + k * enc->subfr_length], p.a_q12,
                          ltp_mem - start_idx, enc->predictLPCOrder);
        st->rewhite_flag = 1;
        st->sLTP_buf_idx = ltp_mem;
      }
    }
    nsq_scale_states(enc, st, x16, x_sc_q10, s_ltp, s_ltp_q15, k, ltp_scale_q14,
                     gains_q16, pitch_l, indices->signal_type);
    p.lag = lag;
    p.tilt_q14 = tilt_q14[k];
    p.lf_shp_q14 = lf_shp_q14[k];
    p.gain_q16 = gains_q16[k];
    nsq::Quantise(st, p, x_sc_q10, pulses, pxq, s_ltp_q15);
    x16 += enc->subfr_length;
    pulses += enc->subfr_length;
    pxq += enc->subfr_length;
  }
  st->nsqPrevLag = pitch_l[enc->nb_subfr - 1];
  std::memmove(st->xq, &st->xq[enc->frame_length], ltp_mem * sizeof(int16_t));
  std::memmove(st->sLTP_shp_Q14, &st->sLTP_shp_Q14[enc->frame_length],
               ltp_mem * sizeof(int32_t));
}

}  // namespace tarsi_silk
