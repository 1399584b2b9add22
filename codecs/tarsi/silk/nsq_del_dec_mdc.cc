#include "codecs/tarsi/silk/nsq_del_dec_mdc.h"

#include <cstring>

#include "codecs/tarsi/silk/mdc_nsq_primitives.h"
#include "codecs/tarsi/silk/nsq_mdc.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace nsq_del_dec_mdc_detail {

constexpr int kDdmHarmShapeFirTaps = 3;
constexpr int kDdmHistLength = 2 * SILK_ENC_MAX_FRAME_LENGTH;
constexpr int32_t kDdmSideWeightQ16 = 90000;
constexpr int32_t kDdmPenalty = INT32_MAX >> 4;
constexpr int kDdmSets = 3;

int DdmWrap(int idx) {
  idx %= SILK_DECISION_DELAY;
  return idx < 0 ? idx + SILK_DECISION_DELAY : idx;
}

int32_t DdmWeighted(int32_t rd_q10) {
  return static_cast<int32_t>(
      (static_cast<int64_t>(rd_q10) * kDdmSideWeightQ16) >> 16);
}

// The state with the lowest accumulated cost, ties to the lower index.
int DdmLowestRd(const NsqDelDec* dd, int n_states) {
  int winner = 0;
  for (int k = 1; k < n_states; k++) {
    if (dd[k].RD_Q10 < dd[winner].RD_Q10)
      winner = k;
  }
  return winner;
}

// Writes the decided sample at ring position last of state w to frame
// position fp of record st; the prediction state only when s_ltp_q15 is
// given.
void DdmWriteDecided(NsqState* st,
                     const NsqDelDec* w,
                     int last,
                     int ltp_mem,
                     int fp,
                     int8_t* pulses,
                     int32_t* exc_q10,
                     int32_t* s_ltp_q15,
                     int pred_idx) {
  pulses[fp] = static_cast<int8_t>(w->Pulse[last]);
  if (exc_q10 != nullptr)
    exc_q10[fp] = w->Exc_Q10[last];
  st->xq[ltp_mem + fp] = static_cast<int16_t>(
      Sat16(RshiftRound(Smulww(w->Xq_Q14[last], w->Gain_Q10[last]), 8)));
  st->sLTP_shp_Q14[ltp_mem + fp] = w->Shape_Q14[last];
  st->Q_Q10_hist[ltp_mem + fp] = w->Q_Q10[last];
  if (s_ltp_q15 != nullptr)
    s_ltp_q15[pred_idx] = w->Pred_Q15[last];
}

// Writes the decision_delay pending samples ending before frame position
// end from state w.
void DdmWritePending(NsqState* st,
                     const NsqDelDec* w,
                     int ltp_mem,
                     int end,
                     int smpl_buf_idx,
                     int decision_delay,
                     int8_t* pulses,
                     int32_t* exc_q10) {
  int last = smpl_buf_idx + decision_delay;
  for (int i = 0; i < decision_delay; i++) {
    last = DdmWrap(last - 1);
    DdmWriteDecided(st, w, last, ltp_mem, end - decision_delay + i, pulses,
                    exc_q10, nullptr, 0);
  }
}

// Candidate values of one state for one sample given its predictions.
void DdmFillCandidate(NsqSample* s,
                      int32_t exc_q14,
                      int32_t ltp_q14,
                      int32_t lpc_q14,
                      int32_t x_q10,
                      int32_t n_ar_q14,
                      int32_t n_lf_q14) {
  const int32_t lpc_exc_q14 = AddWrap(exc_q14, ltp_q14);
  const int32_t xq_q14 = AddWrap(lpc_exc_q14, lpc_q14);
  s->Diff_Q14 = SubWrap(xq_q14, Lshift(x_q10, 4));
  s->LF_AR_Q14 = SubWrap(s->Diff_Q14, n_ar_q14);
  s->sLTP_shp_Q14 = SubWrap(s->LF_AR_Q14, n_lf_q14);
  s->LPC_exc_Q14 = lpc_exc_q14;
  s->xq_Q14 = xq_q14;
  s->exc_Q10 = exc_q14 >> 4;
}

}  // namespace nsq_del_dec_mdc_detail

void tarsi_silk_nsq_del_dec_mdc_scale_states(NsqState* st,
                                             NsqDelDec* dd,
                                             const int16_t* s_ltp,
                                             int32_t* s_ltp_q15,
                                             int subfr,
                                             int n_states,
                                             int32_t ltp_scale_q14,
                                             const int32_t* gains_q16,
                                             const int32_t* pitch_l,
                                             int ltp_mem_length) {
  const int lag = pitch_l[subfr];
  int32_t inv_gain_q31 = Inverse32VarQ(Max32(gains_q16[subfr], 1), 47);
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
  for (int i = st->sLTP_shp_buf_idx - ltp_mem_length; i < st->sLTP_shp_buf_idx;
       i++) {
    st->sLTP_shp_Q14[i] = Smulww(adj, st->sLTP_shp_Q14[i]);
  }
  if (st->rewhite_flag == 0) {
    for (int i = Max32(st->sLTP_buf_idx - lag - SILK_LTP_ORDER / 2, 0);
         i < st->sLTP_buf_idx; i++) {
      s_ltp_q15[i] = Smulww(adj, s_ltp_q15[i]);
    }
  }
  nsq_del_dec_scale_decisions(dd, n_states, adj);
  st->nsqPrevGain_Q16 = gains_q16[subfr];
}

void tarsi_silk_mdc_del_dec_side_candidates(const NsqDelDec* side,
                                            NsqSample* pair,
                                            int32_t level_r_q10,
                                            int32_t target_r_q10,
                                            int32_t lambda_q10,
                                            int32_t offset_q10) {
  tarsi_silk_mdc_side_candidates(pair, level_r_q10, target_r_q10, lambda_q10,
                                 side->Seed, offset_q10);
  pair[0].RD_Q10 = AddWrap(pair[0].RD_Q10, side->RD_Q10);
  pair[1].RD_Q10 = AddWrap(pair[1].RD_Q10, side->RD_Q10);
}

void tarsi_silk_mdc_del_dec_copy_state(NsqDelDec* dst,
                                       const NsqDelDec* src,
                                       int i) {
  std::memcpy(&dst->sLPC_Q14[i], &src->sLPC_Q14[i],
              SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
  std::memcpy(dst->RandState, src->RandState, sizeof(src->RandState));
  std::memcpy(dst->Q_Q10, src->Q_Q10, sizeof(src->Q_Q10));
  std::memcpy(dst->Xq_Q14, src->Xq_Q14, sizeof(src->Xq_Q14));
  std::memcpy(dst->Pred_Q15, src->Pred_Q15, sizeof(src->Pred_Q15));
  std::memcpy(dst->Shape_Q14, src->Shape_Q14, sizeof(src->Shape_Q14));
  std::memcpy(dst->sAR2_Q14, src->sAR2_Q14, sizeof(src->sAR2_Q14));
  std::memcpy(dst->Exc_Q10, src->Exc_Q10, sizeof(src->Exc_Q10));
  std::memcpy(dst->Pulse, src->Pulse, sizeof(src->Pulse));
  std::memcpy(dst->Cost_Q10, src->Cost_Q10, sizeof(src->Cost_Q10));
  dst->LF_AR_Q14 = src->LF_AR_Q14;
  dst->Diff_Q14 = src->Diff_Q14;
  dst->Seed = src->Seed;
  dst->SeedInit = src->SeedInit;
  dst->RD_Q10 = src->RD_Q10;
}

void tarsi_silk_mdc_del_dec_desc_resync(const SilkEncoderCommon* enc,
                                        NsqState* st,
                                        NsqDelDec* dd,
                                        int n_states,
                                        int winner,
                                        int8_t* pulses,
                                        int pos,
                                        int smpl_buf_idx,
                                        int decision_delay,
                                        int16_t* s_ltp,
                                        int rewhite_start,
                                        int subfr,
                                        const int16_t* a_q12) {
  namespace d = nsq_del_dec_mdc_detail;
  const int ltp_mem = enc->ltp_mem_length;
  if (pos >= 0) {
    for (int k = 0; k < n_states; k++) {
      if (k != winner)
        dd[k].RD_Q10 = AddWrap(dd[k].RD_Q10, d::kDdmPenalty);
    }
    d::DdmWritePending(st, &dd[winner], ltp_mem, pos + decision_delay,
                       smpl_buf_idx, decision_delay, pulses, nullptr);
  }
  LpcAnalysisFilter(&s_ltp[rewhite_start],
                    &st->xq[rewhite_start + subfr * enc->subfr_length], a_q12,
                    ltp_mem - rewhite_start, enc->predictLPCOrder);
  st->rewhite_flag = 1;
  st->sLTP_buf_idx = ltp_mem;
}

int32_t tarsi_silk_mdc_del_dec_desc_flush(const SilkEncoderCommon* enc,
                                          NsqState* st,
                                          const NsqDelDec* dd,
                                          int winner,
                                          int8_t* pulses,
                                          int smpl_buf_idx,
                                          int decision_delay,
                                          const int32_t* pitch_l) {
  namespace d = nsq_del_dec_mdc_detail;
  const int ltp_mem = enc->ltp_mem_length;
  const NsqDelDec* w = &dd[winner];
  d::DdmWritePending(st, w, ltp_mem, enc->frame_length, smpl_buf_idx,
                     decision_delay, pulses, nullptr);
  std::memcpy(st->sLPC_Q14, &w->sLPC_Q14[enc->subfr_length],
              SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
  std::memcpy(st->sAR2_Q14, w->sAR2_Q14, sizeof(w->sAR2_Q14));
  st->sLF_AR_shp_Q14 = w->LF_AR_Q14;
  st->sDiff_shp_Q14 = w->Diff_Q14;
  st->nsqPrevLag = pitch_l[enc->nb_subfr - 1];
  std::memmove(st->xq, &st->xq[enc->frame_length], ltp_mem * sizeof(int16_t));
  std::memmove(st->sLTP_shp_Q14, &st->sLTP_shp_Q14[enc->frame_length],
               ltp_mem * sizeof(int32_t));
  return w->SeedInit;
}

void tarsi_silk_nsq_del_dec_mdc(const SilkEncoderCommon* enc,
                                NsqState* nsq,
                                NsqState* sNSQ_md,
                                SideInfoIndices* indices,
                                const int16_t* x16,
                                int8_t* pulses,
                                int8_t* const* pulses_md,
                                int32_t* central_exc_Q10,
                                int nlsf_interp_coef_q2,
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
  namespace d = nsq_del_dec_mdc_detail;
  constexpr int kSets = d::kDdmSets;
  NsqState* st[kSets] = {nsq, &sNSQ_md[0], &sNSQ_md[1]};
  // Own copies of the output pointers: the caller's stay unchanged.
  int8_t* out[kSets] = {pulses, pulses_md[0], pulses_md[1]};
  const int ltp_mem = enc->ltp_mem_length;
  const int sub_len = enc->subfr_length;
  const int order = enc->predictLPCOrder;
  const int shaping_order = enc->shapingLPCOrder;
  const int signal_type = indices->signal_type;
  const int n_states =
      Limit(enc->nStatesDelayedDecision, 1, SILK_MAX_DEL_DEC_STATES);
  const int32_t offset_q10 =
      kQuantizationOffsetsQ10[signal_type >> 1][indices->quant_offset_type];
  const int lsf_interpolation = nlsf_interp_coef_q2 == 4 ? 0 : 1;
  const int delay =
      nsq_decision_delay(enc, signal_type, pitch_l, nsq->nsqPrevLag);

  struct Work {
    NsqDelDec dd[kSets][SILK_MAX_DEL_DEC_STATES];
    NsqSample ss[kSets][SILK_MAX_DEL_DEC_STATES][2];
    int16_t s_ltp[kSets][d::kDdmHistLength];
    int32_t s_ltp_q15[kSets][d::kDdmHistLength];
  };
  Work* w = new Work;
  std::memset(w, 0, sizeof(*w));
  const int32_t seeds[kSets] = {indices->seed, indices->desc_seed[0],
                                indices->desc_seed[1]};
  for (int s = 0; s < kSets; s++) {
    for (int k = 0; k < n_states; k++) {
      NsqDelDec* dd = &w->dd[s][k];
      dd->Seed = (seeds[s] + k) & 3;
      dd->SeedInit = dd->Seed;
      dd->LF_AR_Q14 = st[s]->sLF_AR_shp_Q14;
      dd->Diff_Q14 = st[s]->sDiff_shp_Q14;
      dd->Shape_Q14[0] = st[s]->sLTP_shp_Q14[ltp_mem - 1];
      std::memcpy(dd->sLPC_Q14, st[s]->sLPC_Q14,
                  SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
      std::memcpy(dd->sAR2_Q14, st[s]->sAR2_Q14, sizeof(st[s]->sAR2_Q14));
    }
    st[s]->sLTP_shp_buf_idx = ltp_mem;
    st[s]->sLTP_buf_idx = ltp_mem;
  }
  int lag = nsq->nsqPrevLag;
  int smpl_buf_idx = 0;
  int subfr_since_flush = 0;
  int32_t x_sc_q10[SILK_ENC_MAX_SUBFR_LENGTH];

  for (int k = 0; k < enc->nb_subfr; k++) {
    const int16_t* a_q12 = &pred_coef_q12[((k >> 1) | (1 - lsf_interpolation)) *
                                          SILK_MAX_LPC_ORDER];
    const int16_t* b_q14 = &ltp_coef_q14[k * SILK_LTP_ORDER];
    const int16_t* ar_shp_q13 = &ar_q13[k * SILK_MAX_SHAPE_LPC_ORDER];
    const int32_t harm_packed =
        (harm_shape_gain_q14[k] >> 2) | Lshift(harm_shape_gain_q14[k] >> 1, 16);
    const int32_t gain_q10 = gains_q16[k] >> 6;
    const int16_t tilt = static_cast<int16_t>(tilt_q14[k]);
    for (NsqState* s : st)
      s->rewhite_flag = 0;
    if (signal_type == SILK_TYPE_VOICED) {
      lag = pitch_l[k];
      if ((k & (3 - (lsf_interpolation << 1))) == 0) {
        const int start_idx = ltp_mem - lag - order - SILK_LTP_ORDER / 2;
        TARSI_CHECK(start_idx > 0, "start_idx > 0");
        int pos = -1;
        int winner = 0;
        if (k == 2) {
          // Settle the pending decisions before the filter changes.
          winner = d::DdmLowestRd(w->dd[0], n_states);
          for (int j = 0; j < n_states; j++) {
            if (j != winner)
              w->dd[0][j].RD_Q10 = AddWrap(w->dd[0][j].RD_Q10, d::kDdmPenalty);
          }
          pos = k * sub_len - delay;
          d::DdmWritePending(st[0], &w->dd[0][winner], ltp_mem, k * sub_len,
                             smpl_buf_idx, delay, out[0], central_exc_Q10);
          subfr_since_flush = 0;
        }
        LpcAnalysisFilter(&w->s_ltp[0][start_idx],
                          &st[0]->xq[start_idx + k * sub_len], a_q12,
                          ltp_mem - start_idx, order);
        st[0]->rewhite_flag = 1;
        st[0]->sLTP_buf_idx = ltp_mem;
        for (int s = 1; s < kSets; s++) {
          tarsi_silk_mdc_del_dec_desc_resync(
              enc, st[s], w->dd[s], n_states, winner, out[s], pos, smpl_buf_idx,
              delay, w->s_ltp[s], start_idx, k, a_q12);
        }
      }
    }
    // The input is scaled once for the three sets.
    const int32_t inv_q16 =
        Min32(Inverse32VarQ(Max32(gains_q16[k], 1), 32), 32767);
    for (int i = 0; i < sub_len; i++)
      x_sc_q10[i] = (x16[i] * inv_q16) >> 6;
    for (int s = 0; s < kSets; s++) {
      tarsi_silk_nsq_del_dec_mdc_scale_states(
          st[s], w->dd[s], w->s_ltp[s], w->s_ltp_q15[s], k, n_states,
          ltp_scale_q14, gains_q16, pitch_l, ltp_mem);
    }
    const int32_t* pred_ptr[kSets];
    const int32_t* shp_ptr[kSets];
    for (int s = 0; s < kSets; s++) {
      pred_ptr[s] =
          &w->s_ltp_q15[s][st[s]->sLTP_buf_idx - lag + SILK_LTP_ORDER / 2];
      shp_ptr[s] = &st[s]->sLTP_shp_Q14[st[s]->sLTP_shp_buf_idx - lag +
                                        d::kDdmHarmShapeFirTaps / 2];
    }
    const int subfr = subfr_since_flush++;

    for (int i = 0; i < sub_len; i++) {
      int32_t ltp_q14[kSets] = {0, 0, 0};
      int32_t harm_q14[kSets] = {0, 0, 0};
      if (signal_type == SILK_TYPE_VOICED) {
        for (int s = 0; s < kSets; s++) {
          ltp_q14[s] = mdc_nsq_ltp_prediction(&pred_ptr[s], b_q14);
          harm_q14[s] = mdc_nsq_harmonic_shaping(&shp_ptr[s], harm_packed);
        }
      }
      for (int k2 = 0; k2 < n_states; k2++) {
        int32_t lpc_q14[kSets];
        int32_t n_ar_q14[kSets];
        int32_t n_lf_q14[kSets];
        int32_t r_q10[kSets];
        for (int s = 0; s < kSets; s++) {
          NsqDelDec* dd = &w->dd[s][k2];
          if (s > 0)
            dd->Seed = Rand(dd->Seed);
          lpc_q14[s] = mdc_nsq_short_prediction(
              &dd->sLPC_Q14[SILK_NSQ_LPC_BUF_LENGTH - 1 + i], order, a_q12);
          n_ar_q14[s] = mdc_nsq_noise_feedback(
              &dd->Diff_Q14, dd->sAR2_Q14, dd->LF_AR_Q14, shaping_order,
              enc->warpFactor_Q16, ar_shp_q13, tilt);
          n_lf_q14[s] = mdc_nsq_lf_shaping(dd->Shape_Q14[smpl_buf_idx],
                                           dd->LF_AR_Q14, lf_shp_q14[k]);
          r_q10[s] = mdc_nsq_residual(x_sc_q10[i], ltp_q14[s], lpc_q14[s],
                                      harm_q14[s], n_ar_q14[s], n_lf_q14[s]);
        }
        NsqSample* central = w->ss[0][k2];
        NsqSample* side0 = w->ss[1][k2];
        NsqSample* side1 = w->ss[2][k2];
        for (int s = 1; s < kSets; s++) {
          const NsqDelDec* dd = &w->dd[s][k2];
          tarsi_silk_mdc_del_dec_side_candidates(
              dd, w->ss[s][k2], r_q10[0], dd->Seed < 0 ? -r_q10[s] : r_q10[s],
              lambda_q10, offset_q10);
        }
        tarsi_silk_mdc_combine_candidates(central, side0, side1, r_q10[0],
                                          lambda_q10, w->dd[1][k2].Seed,
                                          w->dd[2][k2].Seed);
        central[0].RD_Q10 = AddWrap(central[0].RD_Q10, w->dd[0][k2].RD_Q10);
        central[1].RD_Q10 = AddWrap(central[1].RD_Q10, w->dd[0][k2].RD_Q10);
        for (int s = 0; s < kSets; s++) {
          const bool flip = s > 0 && w->dd[s][k2].Seed < 0;
          for (int c = 0; c < 2; c++) {
            NsqSample* cand = &w->ss[s][k2][c];
            int32_t exc_q14 = Lshift(cand->Q_Q10, 4);
            if (flip)
              exc_q14 = -exc_q14;
            d::DdmFillCandidate(cand, exc_q14, ltp_q14[s], lpc_q14[s],
                                x_sc_q10[i], n_ar_q14[s], n_lf_q14[s]);
          }
        }
      }

      smpl_buf_idx = d::DdmWrap(smpl_buf_idx - 1);
      const int last = d::DdmWrap(smpl_buf_idx + delay);

      auto score = [&](int j) {
        return AddWrap(AddWrap(w->ss[0][j][0].RD_Q10,
                               d::DdmWeighted(w->ss[1][j][0].RD_Q10)),
                       d::DdmWeighted(w->ss[2][j][0].RD_Q10));
      };
      auto best_score = [&]() {
        int best = 0;
        int32_t best_val = score(0);
        for (int j = 1; j < n_states; j++) {
          const int32_t v = score(j);
          if (v < best_val) {
            best_val = v;
            best = j;
          }
        }
        return best;
      };
      int winner = best_score();
      int expired = 0;
      for (int j = 0; j < n_states; j++) {
        bool differs = false;
        for (int s = 0; s < kSets; s++) {
          if (w->dd[s][j].RandState[last] != w->dd[s][winner].RandState[last])
            differs = true;
        }
        if (differs) {
          expired++;
          w->ss[0][j][0].RD_Q10 =
              AddWrap(w->ss[0][j][0].RD_Q10, d::kDdmPenalty);
          w->ss[0][j][1].RD_Q10 =
              AddWrap(w->ss[0][j][1].RD_Q10, d::kDdmPenalty);
        }
      }
      if (n_states >= 2) {
        const int rounds = expired > 1 ? expired : 1;
        for (int r = 0; r < rounds; r++) {
          int max_ind = 0;
          int min_ind = 0;
          for (int j = 1; j < n_states; j++) {
            if (w->ss[0][j][0].RD_Q10 > w->ss[0][max_ind][0].RD_Q10)
              max_ind = j;
            if (w->ss[0][j][1].RD_Q10 < w->ss[0][min_ind][1].RD_Q10)
              min_ind = j;
          }
          if (w->ss[0][min_ind][1].RD_Q10 < w->ss[0][max_ind][0].RD_Q10) {
            for (int s = 0; s < kSets; s++) {
              tarsi_silk_mdc_del_dec_copy_state(&w->dd[s][max_ind],
                                                &w->dd[s][min_ind], i);
              w->ss[s][max_ind][0] = w->ss[s][min_ind][1];
            }
          }
        }
      }
      winner = best_score();
      if (subfr > 0 || i >= delay) {
        const int fp = k * sub_len + i - delay;
        for (int s = 0; s < kSets; s++) {
          d::DdmWriteDecided(st[s], &w->dd[s][winner], last, ltp_mem, fp,
                             out[s], s == 0 ? central_exc_Q10 : nullptr,
                             w->s_ltp_q15[s], st[s]->sLTP_buf_idx - delay);
        }
      }
      for (NsqState* s : st) {
        s->sLTP_shp_buf_idx++;
        s->sLTP_buf_idx++;
      }
      for (int s = 0; s < kSets; s++) {
        for (int j = 0; j < n_states; j++) {
          NsqDelDec* dd = &w->dd[s][j];
          const NsqSample* c = &w->ss[s][j][0];
          const int b = smpl_buf_idx;
          dd->LF_AR_Q14 = c->LF_AR_Q14;
          dd->Diff_Q14 = c->Diff_Q14;
          dd->sLPC_Q14[SILK_NSQ_LPC_BUF_LENGTH + i] = c->xq_Q14;
          dd->Xq_Q14[b] = c->xq_Q14;
          dd->Q_Q10[b] = c->Q_Q10;
          dd->Pred_Q15[b] = Lshift(c->LPC_exc_Q14, 1);
          dd->Shape_Q14[b] = c->sLTP_shp_Q14;
          dd->RD_Q10 = c->RD_Q10;
          dd->Gain_Q10[b] = gain_q10;
          dd->Exc_Q10[b] = c->exc_Q10;
          dd->Cost_Q10[b] = c->RD_sample_Q10;
          dd->Pulse[b] = c->pulse;
          if (s > 0) {
            dd->Seed = AddWrap(dd->Seed, c->pulse);
            dd->RandState[b] = dd->Seed;
          }
        }
      }
    }
    for (int s = 0; s < kSets; s++) {
      for (int j = 0; j < n_states; j++) {
        std::memmove(w->dd[s][j].sLPC_Q14, &w->dd[s][j].sLPC_Q14[sub_len],
                     SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
      }
    }
    x16 += sub_len;
  }

  // End of the frame: one winner for the three sets.
  const int winner = d::DdmLowestRd(w->dd[0], n_states);
  indices->seed = static_cast<int8_t>(w->dd[0][winner].SeedInit);
  d::DdmWritePending(st[0], &w->dd[0][winner], ltp_mem, enc->frame_length,
                     smpl_buf_idx, delay, out[0], central_exc_Q10);
  {
    const NsqDelDec* win = &w->dd[0][winner];
    std::memcpy(st[0]->sLPC_Q14, &win->sLPC_Q14[sub_len],
                SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
    std::memcpy(st[0]->sAR2_Q14, win->sAR2_Q14, sizeof(win->sAR2_Q14));
    st[0]->sLF_AR_shp_Q14 = win->LF_AR_Q14;
    st[0]->sDiff_shp_Q14 = win->Diff_Q14;
    st[0]->nsqPrevLag = pitch_l[enc->nb_subfr - 1];
    std::memmove(st[0]->xq, &st[0]->xq[enc->frame_length],
                 ltp_mem * sizeof(int16_t));
    std::memmove(st[0]->sLTP_shp_Q14, &st[0]->sLTP_shp_Q14[enc->frame_length],
                 ltp_mem * sizeof(int32_t));
  }
  for (int s = 1; s < kSets; s++) {
    indices->desc_seed[s - 1] = tarsi_silk_mdc_del_dec_desc_flush(
        enc, st[s], w->dd[s], winner, out[s], smpl_buf_idx, delay, pitch_l);
  }
  delete w;
}

}  // namespace tarsi_silk
