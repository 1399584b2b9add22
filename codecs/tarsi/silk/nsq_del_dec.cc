#include "codecs/tarsi/silk/nsq_del_dec.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace nsq_del_dec {

constexpr int32_t kDdQuantLevelAdjustQ10 = 80;
constexpr int kDdHarmShapeFirTaps = 3;

int WrapDelay(int idx) {
  idx %= SILK_DECISION_DELAY;
  return idx < 0 ? idx + SILK_DECISION_DELAY : idx;
}

struct DdParams {
  int signal_type;
  const int16_t* a_q12;
  const int16_t* b_q14;
  const int16_t* ar_shp_q13;
  int lag;
  int32_t harm_packed_q14;
  int32_t tilt_q14;
  int32_t lf_shp_q14;
  int32_t gain_q16;
  int32_t lambda_q10;
  int32_t offset_q10;
  int length;
  int subfr;
  int shaping_order;
  int predict_order;
  int32_t warping_q16;
  int n_states;
  int decision_delay;
};

// The two candidate levels of residual r and their costs (Q10).
void Candidates(int32_t r_q10,
                int32_t offset_q10,
                int32_t lambda_q10,
                int32_t* q1,
                int32_t* q2,
                int32_t* rd1,
                int32_t* rd2) {
  int32_t q1_q10 = r_q10 - offset_q10;
  int32_t q1_q0 = q1_q10 >> 10;
  if (lambda_q10 > 2048) {
    const int32_t rdo_offset = lambda_q10 / 2 - 512;
    if (q1_q10 > rdo_offset)
      q1_q0 = (q1_q10 - rdo_offset) >> 10;
    else if (q1_q10 < -rdo_offset)
      q1_q0 = (q1_q10 + rdo_offset) >> 10;
    else if (q1_q10 < 0)
      q1_q0 = -1;
    else
      q1_q0 = 0;
  }
  int32_t q2_q10, rd1_q10, rd2_q10;
  if (q1_q0 > 0) {
    q1_q10 = Lshift(q1_q0, 10) - kDdQuantLevelAdjustQ10 + offset_q10;
    q2_q10 = q1_q10 + 1024;
    rd1_q10 = Smulbb(q1_q10, lambda_q10);
    rd2_q10 = Smulbb(q2_q10, lambda_q10);
  } else if (q1_q0 == 0) {
    q1_q10 = offset_q10;
    q2_q10 = q1_q10 + 1024 - kDdQuantLevelAdjustQ10;
    rd1_q10 = Smulbb(q1_q10, lambda_q10);
    rd2_q10 = Smulbb(q2_q10, lambda_q10);
  } else if (q1_q0 == -1) {
    q2_q10 = offset_q10;
    q1_q10 = q2_q10 - (1024 - kDdQuantLevelAdjustQ10);
    rd1_q10 = Smulbb(-q1_q10, lambda_q10);
    rd2_q10 = Smulbb(q2_q10, lambda_q10);
  } else {
    q1_q10 = Lshift(q1_q0, 10) + kDdQuantLevelAdjustQ10 + offset_q10;
    q2_q10 = q1_q10 + 1024;
    rd1_q10 = Smulbb(-q1_q10, lambda_q10);
    rd2_q10 = Smulbb(-q2_q10, lambda_q10);
  }
  int32_t rr = r_q10 - q1_q10;
  *rd1 = Smlabb(rd1_q10, rr, rr) >> 10;
  rr = r_q10 - q2_q10;
  *rd2 = Smlabb(rd2_q10, rr, rr) >> 10;
  *q1 = q1_q10;
  *q2 = q2_q10;
}

void QuantiseDelDec(NsqState* st,
                    NsqDelDec* dd,
                    const DdParams& p,
                    const int32_t* x_q10,
                    int8_t* pulses,
                    int16_t* xq,
                    int32_t* s_ltp_q15,
                    int32_t* delayed_gain_q10,
                    int* smpl_buf_idx) {
  NsqSample ss[SILK_MAX_DEL_DEC_STATES][2];
  std::memset(ss, 0, sizeof(ss));
  int32_t* shp_lag_ptr =
      &st->sLTP_shp_Q14[st->sLTP_shp_buf_idx - p.lag + kDdHarmShapeFirTaps / 2];
  int32_t* pred_lag_ptr =
      &s_ltp_q15[st->sLTP_buf_idx - p.lag + SILK_LTP_ORDER / 2];
  const int32_t gain_q10 = p.gain_q16 >> 6;
  TARSI_CHECK((p.shaping_order & 1) == 0, "( shapingLPCOrder & 1 ) == 0");

  for (int i = 0; i < p.length; i++) {
    int32_t ltp_pred_q14 = 0;
    if (p.signal_type == SILK_TYPE_VOICED) {
      ltp_pred_q14 = 2;
      for (int t = 0; t < SILK_LTP_ORDER; t++)
        ltp_pred_q14 = Smlawb(ltp_pred_q14, pred_lag_ptr[-t], p.b_q14[t]);
      ltp_pred_q14 = Lshift(ltp_pred_q14, 1);
      pred_lag_ptr++;
    }
    int32_t n_ltp_q14 = 0;
    if (p.lag > 0) {
      n_ltp_q14 =
          Smulwb(AddWrap(shp_lag_ptr[0], shp_lag_ptr[-2]), p.harm_packed_q14);
      n_ltp_q14 = Smlawt(n_ltp_q14, shp_lag_ptr[-1], p.harm_packed_q14);
      n_ltp_q14 = SubWrap(ltp_pred_q14, Lshift(n_ltp_q14, 2));
      shp_lag_ptr++;
    }

    for (int k = 0; k < p.n_states; k++) {
      NsqDelDec* d = &dd[k];
      NsqSample* s = ss[k];
      d->Seed = Rand(d->Seed);
      const int32_t* lpc = &d->sLPC_Q14[SILK_NSQ_LPC_BUF_LENGTH - 1 + i];
      int32_t lpc_pred_q14 = p.predict_order >> 1;
      for (int j = 0; j < p.predict_order; j++)
        lpc_pred_q14 = Smlawb(lpc_pred_q14, lpc[-j], p.a_q12[j]);
      lpc_pred_q14 = Lshift(lpc_pred_q14, 4);

      // Warped noise-shaping feedback.
      int32_t tmp2 = Smlawb(d->Diff_Q14, d->sAR2_Q14[0], p.warping_q16);
      int32_t tmp1 =
          Smlawb(d->sAR2_Q14[0], SubWrap(d->sAR2_Q14[1], tmp2), p.warping_q16);
      d->sAR2_Q14[0] = tmp2;
      int32_t n_ar_q14 = p.shaping_order >> 1;
      n_ar_q14 = Smlawb(n_ar_q14, tmp2, p.ar_shp_q13[0]);
      for (int j = 2; j < p.shaping_order; j += 2) {
        tmp2 = Smlawb(d->sAR2_Q14[j - 1], SubWrap(d->sAR2_Q14[j], tmp1),
                      p.warping_q16);
        d->sAR2_Q14[j - 1] = tmp1;
        n_ar_q14 = Smlawb(n_ar_q14, tmp1, p.ar_shp_q13[j - 1]);
        tmp1 = Smlawb(d->sAR2_Q14[j], SubWrap(d->sAR2_Q14[j + 1], tmp2),
                      p.warping_q16);
        d->sAR2_Q14[j] = tmp2;
        n_ar_q14 = Smlawb(n_ar_q14, tmp2, p.ar_shp_q13[j]);
      }
      d->sAR2_Q14[p.shaping_order - 1] = tmp1;
      n_ar_q14 = Smlawb(n_ar_q14, tmp1, p.ar_shp_q13[p.shaping_order - 1]);
      n_ar_q14 = Lshift(n_ar_q14, 1);
      n_ar_q14 = Smlawb(n_ar_q14, d->LF_AR_Q14, p.tilt_q14);
      n_ar_q14 = Lshift(n_ar_q14, 2);

      int32_t n_lf_q14 = Smulwb(d->Shape_Q14[*smpl_buf_idx], p.lf_shp_q14);
      n_lf_q14 = Smlawt(n_lf_q14, d->LF_AR_Q14, p.lf_shp_q14);
      n_lf_q14 = Lshift(n_lf_q14, 2);

      tmp1 = AddWrap(n_ar_q14, n_lf_q14);
      tmp2 = AddWrap(n_ltp_q14, lpc_pred_q14);
      tmp1 = SubWrap(tmp2, tmp1);
      tmp1 = RshiftRound(tmp1, 4);
      int32_t r_q10 = SubWrap(x_q10[i], tmp1);
      if (d->Seed < 0)
        r_q10 = -r_q10;
      r_q10 = Limit(r_q10, -(31 << 10), 30 << 10);

      int32_t q1, q2, rd1, rd2;
      Candidates(r_q10, p.offset_q10, p.lambda_q10, &q1, &q2, &rd1, &rd2);
      const bool first_best = rd1 < rd2;
      s[0].RD_Q10 = AddWrap(d->RD_Q10, first_best ? rd1 : rd2);
      s[1].RD_Q10 = AddWrap(d->RD_Q10, first_best ? rd2 : rd1);
      s[0].Q_Q10 = first_best ? q1 : q2;
      s[1].Q_Q10 = first_best ? q2 : q1;
      s[0].RD_sample_Q10 = first_best ? rd1 : rd2;
      s[1].RD_sample_Q10 = first_best ? rd2 : rd1;

      for (int c = 0; c < 2; c++) {
        int32_t exc_q14 = Lshift(s[c].Q_Q10, 4);
        if (d->Seed < 0)
          exc_q14 = -exc_q14;
        const int32_t lpc_exc_q14 = AddWrap(exc_q14, ltp_pred_q14);
        const int32_t xq_q14 = AddWrap(lpc_exc_q14, lpc_pred_q14);
        s[c].Diff_Q14 = SubWrap(xq_q14, Lshift(x_q10[i], 4));
        const int32_t lf_ar = SubWrap(s[c].Diff_Q14, n_ar_q14);
        s[c].sLTP_shp_Q14 = SubWrap(lf_ar, n_lf_q14);
        s[c].LF_AR_Q14 = lf_ar;
        s[c].LPC_exc_Q14 = lpc_exc_q14;
        s[c].xq_Q14 = xq_q14;
        s[c].pulse = RshiftRound(s[c].Q_Q10, 10);
        s[c].exc_Q10 = exc_q14 >> 4;
      }
    }

    *smpl_buf_idx = WrapDelay(*smpl_buf_idx - 1);
    const int last = WrapDelay(*smpl_buf_idx + p.decision_delay);

    int winner = 0;
    int32_t rd_min = ss[0][0].RD_Q10;
    for (int k = 1; k < p.n_states; k++) {
      if (ss[k][0].RD_Q10 < rd_min) {
        rd_min = ss[k][0].RD_Q10;
        winner = k;
      }
    }
    // States that disagree with the winner at the decided sample expire.
    const int32_t winner_rand = dd[winner].RandState[last];
    for (int k = 0; k < p.n_states; k++) {
      if (dd[k].RandState[last] != winner_rand) {
        ss[k][0].RD_Q10 = AddWrap(ss[k][0].RD_Q10, INT32_MAX >> 4);
        ss[k][1].RD_Q10 = AddWrap(ss[k][1].RD_Q10, INT32_MAX >> 4);
      }
    }
    int32_t rd_max = ss[0][0].RD_Q10;
    rd_min = ss[0][1].RD_Q10;
    int max_ind = 0;
    int min_ind = 0;
    for (int k = 1; k < p.n_states; k++) {
      if (ss[k][0].RD_Q10 > rd_max) {
        rd_max = ss[k][0].RD_Q10;
        max_ind = k;
      }
      if (ss[k][1].RD_Q10 < rd_min) {
        rd_min = ss[k][1].RD_Q10;
        min_ind = k;
      }
    }
    if (rd_min < rd_max) {
      // Replace the worst state from word i on by the best second choice.
      int32_t* dst = reinterpret_cast<int32_t*>(&dd[max_ind]);
      const int32_t* src = reinterpret_cast<const int32_t*>(&dd[min_ind]);
      std::memcpy(dst + i, src + i, sizeof(NsqDelDec) - i * sizeof(int32_t));
      ss[max_ind][0] = ss[min_ind][1];
    }

    const NsqDelDec* w = &dd[winner];
    if (p.subfr > 0 || i >= p.decision_delay) {
      pulses[i - p.decision_delay] =
          static_cast<int8_t>(RshiftRound(w->Q_Q10[last], 10));
      xq[i - p.decision_delay] = static_cast<int16_t>(Sat16(
          RshiftRound(Smulww(w->Xq_Q14[last], delayed_gain_q10[last]), 8)));
      st->sLTP_shp_Q14[st->sLTP_shp_buf_idx - p.decision_delay] =
          w->Shape_Q14[last];
      s_ltp_q15[st->sLTP_buf_idx - p.decision_delay] = w->Pred_Q15[last];
    }
    st->sLTP_shp_buf_idx++;
    st->sLTP_buf_idx++;

    for (int k = 0; k < p.n_states; k++) {
      NsqDelDec* d = &dd[k];
      const NsqSample* s = &ss[k][0];
      const int b = *smpl_buf_idx;
      d->LF_AR_Q14 = s->LF_AR_Q14;
      d->Diff_Q14 = s->Diff_Q14;
      d->sLPC_Q14[SILK_NSQ_LPC_BUF_LENGTH + i] = s->xq_Q14;
      d->Xq_Q14[b] = s->xq_Q14;
      d->Q_Q10[b] = s->Q_Q10;
      d->Pred_Q15[b] = Lshift(s->LPC_exc_Q14, 1);
      d->Shape_Q14[b] = s->sLTP_shp_Q14;
      d->Seed = AddWrap(d->Seed, RshiftRound(s->Q_Q10, 10));
      d->RandState[b] = d->Seed;
      d->RD_Q10 = s->RD_Q10;
      d->Exc_Q10[b] = s->exc_Q10;
      d->Gain_Q10[b] = gain_q10;
      d->Pulse[b] = s->pulse;
      d->Cost_Q10[b] = s->RD_sample_Q10;
    }
    delayed_gain_q10[*smpl_buf_idx] = gain_q10;
  }
  for (int k = 0; k < p.n_states; k++) {
    std::memmove(dd[k].sLPC_Q14, &dd[k].sLPC_Q14[p.length],
                 SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
  }
}

void ScaleStatesDelDec(const SilkEncoderCommon* enc,
                       NsqState* st,
                       NsqDelDec* dd,
                       const int16_t* x16,
                       int32_t* x_sc_q10,
                       const int16_t* s_ltp,
                       int32_t* s_ltp_q15,
                       int subfr,
                       int n_states,
                       int32_t ltp_scale_q14,
                       const int32_t* gains_q16,
                       const int32_t* pitch_l,
                       int signal_type,
                       int decision_delay) {
  const int lag = pitch_l[subfr];
  int32_t inv_gain_q31 = Inverse32VarQ(Max32(gains_q16[subfr], 1), 47);
  const int32_t inv_gain_q26 = RshiftRound(inv_gain_q31, 5);
  for (int i = 0; i < enc->subfr_length; i++)
    x_sc_q10[i] = Smulww(x16[i], inv_gain_q26);
  if (st->rewhite_flag) {
    if (subfr == 0)
      inv_gain_q31 = Lshift(Smulwb(inv_gain_q31, ltp_scale_q14), 2);
    for (int i = st->sLTP_buf_idx - lag - SILK_LTP_ORDER / 2;
         i < st->sLTP_buf_idx; i++) {
      s_ltp_q15[i] = Smulwb(inv_gain_q31, s_ltp[i]);
    }
  }
  if (gains_q16[subfr] == st->nsqPrevGain_Q16)
    return;
  const int32_t adj = Div32VarQ(st->nsqPrevGain_Q16, gains_q16[subfr], 16);
  for (int i = st->sLTP_shp_buf_idx - enc->ltp_mem_length;
       i < st->sLTP_shp_buf_idx; i++) {
    st->sLTP_shp_Q14[i] = Smulww(adj, st->sLTP_shp_Q14[i]);
  }
  if (signal_type == SILK_TYPE_VOICED && st->rewhite_flag == 0) {
    for (int i = st->sLTP_buf_idx - lag - SILK_LTP_ORDER / 2;
         i < st->sLTP_buf_idx - decision_delay; i++) {
      s_ltp_q15[i] = Smulww(adj, s_ltp_q15[i]);
    }
  }
  nsq_del_dec_scale_decisions(dd, n_states, adj);
  st->nsqPrevGain_Q16 = gains_q16[subfr];
}

int Winner(const NsqDelDec* dd, int n_states) {
  int winner = 0;
  int32_t rd_min = dd[0].RD_Q10;
  for (int k = 1; k < n_states; k++) {
    if (dd[k].RD_Q10 < rd_min) {
      rd_min = dd[k].RD_Q10;
      winner = k;
    }
  }
  return winner;
}

}  // namespace nsq_del_dec

void nsq_del_dec_scale_decisions(NsqDelDec* dd, int n_states, int32_t adj) {
  for (int k = 0; k < n_states; k++) {
    NsqDelDec* d = &dd[k];
    d->LF_AR_Q14 = Smulww(adj, d->LF_AR_Q14);
    d->Diff_Q14 = Smulww(adj, d->Diff_Q14);
    for (int i = 0; i < SILK_NSQ_LPC_BUF_LENGTH; i++)
      d->sLPC_Q14[i] = Smulww(adj, d->sLPC_Q14[i]);
    for (int i = 0; i < SILK_MAX_SHAPE_LPC_ORDER; i++)
      d->sAR2_Q14[i] = Smulww(adj, d->sAR2_Q14[i]);
    for (int i = 0; i < SILK_DECISION_DELAY; i++) {
      d->Pred_Q15[i] = Smulww(adj, d->Pred_Q15[i]);
      d->Shape_Q14[i] = Smulww(adj, d->Shape_Q14[i]);
    }
  }
}

int nsq_decision_delay(const SilkEncoderCommon* enc,
                       int signal_type,
                       const int32_t* pitch_l,
                       int prev_lag) {
  int delay = Min32(SILK_DECISION_DELAY, enc->subfr_length);
  if (signal_type == SILK_TYPE_VOICED) {
    for (int k = 0; k < enc->nb_subfr; k++)
      delay = Min32(delay, pitch_l[k] - SILK_LTP_ORDER / 2 - 1);
  } else if (prev_lag > 0) {
    delay = Min32(delay, prev_lag - SILK_LTP_ORDER / 2 - 1);
  }
  return delay;
}

void tarsi_silk_nsq_del_dec(const SilkEncoderCommon* enc,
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
  namespace ndd = nsq_del_dec;
  const int n_states =
      Limit(enc->nStatesDelayedDecision, 1, SILK_MAX_DEL_DEC_STATES);
  int lag = st->nsqPrevLag;
  NsqDelDec dd[SILK_MAX_DEL_DEC_STATES];
  std::memset(dd, 0, sizeof(dd));
  for (int k = 0; k < n_states; k++) {
    NsqDelDec* d = &dd[k];
    d->Seed = (k + indices->seed) & 3;
    d->SeedInit = d->Seed;
    d->LF_AR_Q14 = st->sLF_AR_shp_Q14;
    d->Diff_Q14 = st->sDiff_shp_Q14;
    d->Shape_Q14[0] = st->sLTP_shp_Q14[enc->ltp_mem_length - 1];
    std::memcpy(d->sLPC_Q14, st->sLPC_Q14,
                SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
    std::memcpy(d->sAR2_Q14, st->sAR2_Q14, sizeof(st->sAR2_Q14));
  }

  ndd::DdParams p;
  p.signal_type = indices->signal_type;
  p.offset_q10 = kQuantizationOffsetsQ10[indices->signal_type >> 1]
                                        [indices->quant_offset_type];
  p.lambda_q10 = lambda_q10;
  p.length = enc->subfr_length;
  p.shaping_order = enc->shapingLPCOrder;
  p.predict_order = enc->predictLPCOrder;
  p.warping_q16 = enc->warpFactor_Q16;
  p.n_states = n_states;
  p.decision_delay =
      nsq_decision_delay(enc, indices->signal_type, pitch_l, lag);
  const int delay = p.decision_delay;
  int smpl_buf_idx = 0;
  const int lsf_interpolation = indices->nlsf_interp_coef_q2 == 4 ? 0 : 1;
  const int ltp_mem = enc->ltp_mem_length;

  int16_t s_ltp[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t s_ltp_q15[2 * SILK_ENC_MAX_FRAME_LENGTH];
  int32_t x_sc_q10[SILK_ENC_MAX_SUBFR_LENGTH];
  int32_t delayed_gain_q10[SILK_DECISION_DELAY];
  std::memset(delayed_gain_q10, 0, sizeof(delayed_gain_q10));

  int16_t* pxq = &st->xq[ltp_mem];
  st->sLTP_shp_buf_idx = ltp_mem;
  st->sLTP_buf_idx = ltp_mem;
  int subfr = 0;
  for (int k = 0; k < enc->nb_subfr; k++) {
    p.a_q12 = &pred_coef_q12[((k >> 1) | (1 - lsf_interpolation)) *
                             SILK_MAX_LPC_ORDER];
    p.b_q14 = &ltp_coef_q14[k * SILK_LTP_ORDER];
    p.ar_shp_q13 = &ar_q13[k * SILK_MAX_SHAPE_LPC_ORDER];
    p.harm_packed_q14 =
        (harm_shape_gain_q14[k] >> 2) | Lshift(harm_shape_gain_q14[k] >> 1, 16);
    st->rewhite_flag = 0;
    if (indices->signal_type == SILK_TYPE_VOICED) {
      lag = pitch_l[k];
      if ((k & (3 - (lsf_interpolation << 1))) == 0) {
        if (k == 2) {
          // Settle the delayed decisions before the filter changes.
          const int winner = ndd::Winner(dd, n_states);
          for (int i = 0; i < n_states; i++) {
            if (i != winner)
              dd[i].RD_Q10 = AddWrap(dd[i].RD_Q10, INT32_MAX >> 4);
          }
          const NsqDelDec* w = &dd[winner];
          int last = smpl_buf_idx + delay;
          for (int i = 0; i < delay; i++) {
            last = ndd::WrapDelay(last - 1);
            pulses[i - delay] =
                static_cast<int8_t>(RshiftRound(w->Q_Q10[last], 10));
            pxq[i - delay] = static_cast<int16_t>(
                Sat16(RshiftRound(Smulww(w->Xq_Q14[last], gains_q16[1]), 14)));
            st->sLTP_shp_Q14[st->sLTP_shp_buf_idx - delay + i] =
                w->Shape_Q14[last];
          }
          subfr = 0;
        }
        const int start_idx =
            ltp_mem - lag - enc->predictLPCOrder - SILK_LTP_ORDER / 2;
        TARSI_CHECK(start_idx > 0, "start_idx > 0");
        LpcAnalysisFilter(&s_ltp[start_idx],
                          &st->xq[start_idx + k * enc->subfr_length], p.a_q12,
                          ltp_mem - start_idx, enc->predictLPCOrder);
        st->sLTP_buf_idx = ltp_mem;
        st->rewhite_flag = 1;
      }
    }
    ndd::ScaleStatesDelDec(enc, st, dd, x16, x_sc_q10, s_ltp, s_ltp_q15, k,
                           n_states, ltp_scale_q14, gains_q16, pitch_l,
                           indices->signal_type, delay);
    p.lag = lag;
    p.tilt_q14 = tilt_q14[k];
    p.lf_shp_q14 = lf_shp_q14[k];
    p.gain_q16 = gains_q16[k];
    p.subfr = subfr++;
    ndd::QuantiseDelDec(st, dd, p, x_sc_q10, pulses, pxq, s_ltp_q15,
                        delayed_gain_q10, &smpl_buf_idx);
    x16 += enc->subfr_length;
    pulses += enc->subfr_length;
    pxq += enc->subfr_length;
  }

  // Flush the last decisions of the winning state.
  const int winner = ndd::Winner(dd, n_states);
  const NsqDelDec* w = &dd[winner];
  indices->seed = static_cast<int8_t>(w->SeedInit);
  int last = smpl_buf_idx + delay;
  const int32_t gain_q10 = gains_q16[enc->nb_subfr - 1] >> 6;
  for (int i = 0; i < delay; i++) {
    last = ndd::WrapDelay(last - 1);
    pulses[i - delay] = static_cast<int8_t>(RshiftRound(w->Q_Q10[last], 10));
    pxq[i - delay] = static_cast<int16_t>(
        Sat16(RshiftRound(Smulww(w->Xq_Q14[last], gain_q10), 8)));
    st->sLTP_shp_Q14[st->sLTP_shp_buf_idx - delay + i] = w->Shape_Q14[last];
  }
  std::memcpy(st->sLPC_Q14, &w->sLPC_Q14[enc->subfr_length],
              SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
  std::memcpy(st->sAR2_Q14, w->sAR2_Q14, sizeof(w->sAR2_Q14));
  st->sLF_AR_shp_Q14 = w->LF_AR_Q14;
  st->sDiff_shp_Q14 = w->Diff_Q14;
  st->nsqPrevLag = pitch_l[enc->nb_subfr - 1];
  std::memmove(st->xq, &st->xq[enc->frame_length], ltp_mem * sizeof(int16_t));
  std::memmove(st->sLTP_shp_Q14, &st->sLTP_shp_Q14[enc->frame_length],
               ltp_mem * sizeof(int32_t));
}

}  // namespace tarsi_silk
