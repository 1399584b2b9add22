#include "codecs/tarsi/silk/nsq_mdc.h"

#include <cstdlib>
#include <cstring>

#include "codecs/tarsi/silk/mdc_nsq_primitives.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace nsq_mdc_detail {

constexpr int32_t kQuantLevelAdjustQ10 = 80;
constexpr int kHarmShapeFirTaps = 3;
constexpr int kHistLength = 2 * SILK_ENC_MAX_FRAME_LENGTH;
constexpr int32_t kSideWeightQ16 = 90000;

// The 32-bit form of the 32 x 32 product (a * b) >> 16.
int32_t MulW32(int32_t a, int32_t b) {
  return AddWrap(Smulwb(a, b), MulWrap(a, RshiftRound(b, 16)));
}

// Output sample of a Q14 reconstruction at gain_q16.
int16_t OutputSample(int32_t xq_q14, int32_t gain_q16) {
  const int64_t t = (static_cast<int64_t>(xq_q14) * gain_q16) >> 16;
  if (t > 536862719)
    return INT16_MAX;
  if (t < -536879104)
    return INT16_MIN;
  return static_cast<int16_t>(RshiftRound64(t, 14));
}

struct Terms {
  int32_t ltp;
  int32_t lpc;
  int32_t harm;
  int32_t n_ar;
  int32_t n_lf;
  int32_t r;
};

// Advances one state with excitation exc_q14 (Q14) for the sample.
void Advance(NsqState* st,
             int32_t* s_ltp_q15,
             int32_t** lpc_ptr,
             const Terms& t,
             int32_t exc_q14,
             int32_t x_q10) {
  const int32_t lpc_exc_q14 = AddWrap(exc_q14, t.ltp);
  const int32_t xq_q14 = AddWrap(lpc_exc_q14, t.lpc);
  st->sDiff_shp_Q14 = SubWrap(xq_q14, Lshift(x_q10, 4));
  st->sLF_AR_shp_Q14 = SubWrap(st->sDiff_shp_Q14, t.n_ar);
  st->sLTP_shp_Q14[st->sLTP_shp_buf_idx] = SubWrap(st->sLF_AR_shp_Q14, t.n_lf);
  s_ltp_q15[st->sLTP_buf_idx] = Lshift(lpc_exc_q14, 1);
  st->sLTP_shp_buf_idx++;
  st->sLTP_buf_idx++;
  (*lpc_ptr)++;
  **lpc_ptr = xq_q14;
}

}  // namespace nsq_mdc_detail

void tarsi_silk_nsq_mdc_scale_states(const SilkEncoderCommon* enc,
                                     NsqState* st,
                                     const int16_t* x16,
                                     int32_t* x_sc_q10,
                                     const int16_t* s_ltp,
                                     int32_t* s_ltp_q15,
                                     int subfr,
                                     int32_t ltp_scale_q14,
                                     const int32_t* gains_q16,
                                     int signal_type,
                                     const int32_t* pitch_l) {
  using nsq_mdc_detail::MulW32;
  const int lag = pitch_l[subfr];
  int32_t inv_gain_q31 = Inverse32VarQ(Max32(gains_q16[subfr], 1), 47);
  const int32_t inv_gain_q26 = RshiftRound(inv_gain_q31, 5);
  if (x_sc_q10 != nullptr) {
    for (int i = 0; i < enc->subfr_length; i++)
      x_sc_q10[i] = Smulww(x16[i], inv_gain_q26);
  }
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
    for (int i = st->sLTP_shp_buf_idx - 4 * enc->subfr_length;
         i < st->sLTP_shp_buf_idx; i++) {
      st->sLTP_shp_Q14[i] = MulW32(adj_q16, st->sLTP_shp_Q14[i]);
    }
    if (signal_type == SILK_TYPE_VOICED && st->rewhite_flag == 0) {
      for (int i = st->sLTP_buf_idx - lag - SILK_LTP_ORDER / 2;
           i < st->sLTP_buf_idx; i++) {
        s_ltp_q15[i] = MulW32(adj_q16, s_ltp_q15[i]);
      }
    }
    st->sLF_AR_shp_Q14 = MulW32(adj_q16, st->sLF_AR_shp_Q14);
    st->sDiff_shp_Q14 = MulW32(adj_q16, st->sDiff_shp_Q14);
    for (int i = 0; i < SILK_NSQ_LPC_BUF_LENGTH; i++)
      st->sLPC_Q14[i] = MulW32(adj_q16, st->sLPC_Q14[i]);
    for (int i = 0; i < SILK_MAX_SHAPE_LPC_ORDER; i++)
      st->sAR2_Q14[i] = MulW32(adj_q16, st->sAR2_Q14[i]);
    st->nsqPrevGain_Q16 = gains_q16[subfr];
  }
}

void tarsi_silk_mdc_side_candidates(NsqSample* pair,
                                    int32_t level_r_q10,
                                    int32_t target_r_q10,
                                    int32_t lambda_q10,
                                    int32_t seed,
                                    int32_t offset_q10) {
  using nsq_mdc_detail::kQuantLevelAdjustQ10;
  int32_t r_q10 = seed < 0 ? -level_r_q10 : level_r_q10;
  r_q10 = Limit(r_q10, -(31 << 10), 30 << 10);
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
    q1_q10 = Lshift(q1_q0, 10) - kQuantLevelAdjustQ10 + offset_q10;
    q2_q10 = q1_q10 + 1024;
    rd1_q10 = Smulbb(q1_q10, lambda_q10);
    rd2_q10 = Smulbb(q2_q10, lambda_q10);
  } else if (q1_q0 == 0) {
    q1_q10 = offset_q10;
    q2_q10 = q1_q10 + 1024 - kQuantLevelAdjustQ10;
    rd1_q10 = Smulbb(q1_q10, lambda_q10);
    rd2_q10 = Smulbb(q2_q10, lambda_q10);
  } else if (q1_q0 == -1) {
    q2_q10 = offset_q10;
    q1_q10 = q2_q10 - (1024 - kQuantLevelAdjustQ10);
    rd1_q10 = Smulbb(-q1_q10, lambda_q10);
    rd2_q10 = Smulbb(q2_q10, lambda_q10);
  } else {
    q1_q10 = Lshift(q1_q0, 10) + kQuantLevelAdjustQ10 + offset_q10;
    q2_q10 = q1_q10 + 1024;
    rd1_q10 = Smulbb(-q1_q10, lambda_q10);
    rd2_q10 = Smulbb(-q2_q10, lambda_q10);
  }
  int32_t rr_q10 = target_r_q10 - q1_q10;
  rd1_q10 = Smlabb(rd1_q10, rr_q10, rr_q10) >> 10;
  rr_q10 = target_r_q10 - q2_q10;
  rd2_q10 = Smlabb(rd2_q10, rr_q10, rr_q10) >> 10;
  const bool first_lower = rd1_q10 < rd2_q10;
  const int32_t qa = first_lower ? q1_q10 : q2_q10;
  const int32_t qb = first_lower ? q2_q10 : q1_q10;
  const int32_t ra = first_lower ? rd1_q10 : rd2_q10;
  const int32_t rb = first_lower ? rd2_q10 : rd1_q10;
  pair[0].Q_Q10 = qa;
  pair[0].RD_Q10 = ra;
  pair[0].pulse = RshiftRound(qa, 10);
  pair[0].RD_sample_Q10 = ra;
  pair[1].Q_Q10 = qb;
  pair[1].RD_Q10 = rb;
  pair[1].pulse = RshiftRound(qb, 10);
  pair[1].RD_sample_Q10 = rb;
}

void tarsi_silk_mdc_combine_candidates(NsqSample* central,
                                       NsqSample* side0,
                                       NsqSample* side1,
                                       int32_t r_c_q10,
                                       int32_t lambda_q10,
                                       int32_t seed0,
                                       int32_t seed1) {
  using nsq_mdc_detail::kSideWeightQ16;
  static constexpr int kCombo[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
  const int32_t g0 = seed0 < 0 ? -1 : 1;
  const int32_t g1 = seed1 < 0 ? -1 : 1;
  int32_t qc[4];
  int32_t pc[4];
  int32_t cost[4];
  for (int c = 0; c < 4; c++) {
    const NsqSample& a = side0[kCombo[c][0]];
    const NsqSample& b = side1[kCombo[c][1]];
    const int32_t sum = g0 * a.Q_Q10 + g1 * b.Q_Q10;
    qc[c] = (sum >> 1) + (sum & 1);
    const int32_t psum = g0 * a.pulse + g1 * b.pulse;
    pc[c] = (psum >> 1) + (psum & 1);
    const int32_t e = static_cast<int16_t>(r_c_q10 - qc[c]);
    const int32_t central_cost =
        AddWrap(MulWrap(abs(qc[c]), lambda_q10), e * e) >> 10;
    const int32_t wa = static_cast<int32_t>(
        (static_cast<int64_t>(a.RD_sample_Q10) * kSideWeightQ16) >> 16);
    const int32_t wb = static_cast<int32_t>(
        (static_cast<int64_t>(b.RD_sample_Q10) * kSideWeightQ16) >> 16);
    cost[c] = AddWrap(AddWrap(central_cost, wa), wb);
  }
  int best = 0;
  for (int c = 1; c < 4; c++) {
    if (cost[c] < cost[best])
      best = c;
  }
  int second = best == 0 ? 1 : 0;
  for (int c = 0; c < 4; c++) {
    if (c != best && cost[c] < cost[second])
      second = c;
  }
  const int pick[2] = {best, second};
  NsqSample a[2] = {side0[0], side0[1]};
  NsqSample b[2] = {side1[0], side1[1]};
  for (int s = 0; s < 2; s++) {
    const int c = pick[s];
    central[s].Q_Q10 = qc[c];
    central[s].RD_Q10 = cost[c];
    central[s].pulse = pc[c];
    central[s].RD_sample_Q10 = cost[c];
    side0[s] = a[kCombo[c][0]];
    side1[s] = b[kCombo[c][1]];
  }
}

void tarsi_silk_nsq_mdc(const SilkEncoderCommon* enc,
                        NsqState* nsq,
                        NsqState* nsq_md,
                        SideInfoIndices* indices,
                        const int16_t* x16,
                        int8_t* pulses,
                        int8_t* const* pulses_md,
                        int32_t* central_exc_q10,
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
  namespace d = nsq_mdc_detail;
  NsqState* st[3] = {nsq, &nsq_md[0], &nsq_md[1]};
  const int ltp_mem = enc->ltp_mem_length;
  const int order = enc->predictLPCOrder;
  const int shaping_order = enc->shapingLPCOrder;
  const int signal_type = indices->signal_type;
  const int32_t offset_q10 =
      kQuantizationOffsetsQ10[signal_type >> 1][indices->quant_offset_type];
  const int lsf_interpolation = nlsf_interp_coef_q2 == 4 ? 0 : 1;
  int16_t s_ltp[3][d::kHistLength];
  int32_t s_ltp_q15[3][d::kHistLength];
  memset(s_ltp, 0, sizeof(s_ltp));
  memset(s_ltp_q15, 0, sizeof(s_ltp_q15));
  int32_t x_sc_q10[SILK_ENC_MAX_SUBFR_LENGTH];
  for (NsqState* s : st) {
    s->rand_seed = indices->seed;
    s->sLTP_shp_buf_idx = ltp_mem;
    s->sLTP_buf_idx = ltp_mem;
  }
  int lag = nsq->nsqPrevLag;
  const int descs = enc->mdc_desp_num < 2 ? enc->mdc_desp_num : 2;
  int out_pos = ltp_mem;
  for (int k = 0; k < enc->nb_subfr; k++) {
    const int16_t* a_q12 = &pred_coef_q12[((k >> 1) | (1 - lsf_interpolation)) *
                                          SILK_MAX_LPC_ORDER];
    const int16_t* b_q14 = &ltp_coef_q14[k * SILK_LTP_ORDER];
    const int16_t* ar_shp_q13 = &ar_q13[k * SILK_MAX_SHAPE_LPC_ORDER];
    const int32_t harm_packed =
        (harm_shape_gain_q14[k] >> 2) | Lshift(harm_shape_gain_q14[k] >> 1, 16);
    for (NsqState* s : st)
      s->rewhite_flag = 0;
    if (signal_type == SILK_TYPE_VOICED) {
      lag = pitch_l[k];
      if ((k & (3 - (lsf_interpolation << 1))) == 0) {
        const int start_idx = ltp_mem - lag - order - SILK_LTP_ORDER / 2;
        for (int s = 0; s <= descs; s++) {
          LpcAnalysisFilter(&s_ltp[s][start_idx],
                            &st[s]->xq[start_idx + k * enc->subfr_length],
                            a_q12, ltp_mem - start_idx, order);
          st[s]->rewhite_flag = 1;
          st[s]->sLTP_buf_idx = ltp_mem;
        }
      }
    }
    tarsi_silk_nsq_mdc_scale_states(enc, st[0], x16, x_sc_q10, s_ltp[0],
                                    s_ltp_q15[0], k, ltp_scale_q14, gains_q16,
                                    signal_type, pitch_l);
    for (int s = 1; s < 3; s++) {
      tarsi_silk_nsq_mdc_scale_states(enc, st[s], x16, nullptr, s_ltp[s],
                                      s_ltp_q15[s], k, ltp_scale_q14, gains_q16,
                                      signal_type, pitch_l);
    }
    const int32_t* pred_ptr[3];
    const int32_t* shp_ptr[3];
    int32_t* lpc_ptr[3];
    for (int s = 0; s < 3; s++) {
      pred_ptr[s] =
          &s_ltp_q15[s][st[s]->sLTP_buf_idx - lag + SILK_LTP_ORDER / 2];
      shp_ptr[s] = &st[s]->sLTP_shp_Q14[st[s]->sLTP_shp_buf_idx - lag +
                                        d::kHarmShapeFirTaps / 2];
      lpc_ptr[s] = &st[s]->sLPC_Q14[SILK_NSQ_LPC_BUF_LENGTH - 1];
    }
    const int32_t gain_q16 = gains_q16[k];
    for (int i = 0; i < enc->subfr_length; i++) {
      for (int s = 1; s < 3; s++)
        st[s]->rand_seed = Rand(st[s]->rand_seed);
      d::Terms t[3];
      for (int s = 0; s < 3; s++) {
        if (signal_type == SILK_TYPE_VOICED) {
          t[s].ltp = mdc_nsq_ltp_prediction(&pred_ptr[s], b_q14);
          t[s].harm = mdc_nsq_harmonic_shaping(&shp_ptr[s], harm_packed);
        } else {
          t[s].ltp = 0;
          t[s].harm = 0;
        }
        t[s].lpc = mdc_nsq_short_prediction(lpc_ptr[s], order, a_q12);
        t[s].n_ar = mdc_nsq_noise_feedback(
            &st[s]->sDiff_shp_Q14, st[s]->sAR2_Q14, st[s]->sLF_AR_shp_Q14,
            shaping_order, 0, ar_shp_q13, static_cast<int16_t>(tilt_q14[k]));
        t[s].n_lf =
            mdc_nsq_lf_shaping(st[s]->sLTP_shp_Q14[st[s]->sLTP_shp_buf_idx - 1],
                               st[s]->sLF_AR_shp_Q14, lf_shp_q14[k]);
        t[s].r = mdc_nsq_residual(x_sc_q10[i], t[s].ltp, t[s].lpc, t[s].harm,
                                  t[s].n_ar, t[s].n_lf);
      }
      NsqSample side[2][2];
      NsqSample central[2];
      for (int s = 0; s < 2; s++) {
        const int32_t seed = st[s + 1]->rand_seed;
        tarsi_silk_mdc_side_candidates(side[s], t[0].r,
                                       seed < 0 ? -t[s + 1].r : t[s + 1].r,
                                       lambda_q10, seed, offset_q10);
      }
      tarsi_silk_mdc_combine_candidates(central, side[0], side[1], t[0].r,
                                        lambda_q10, st[1]->rand_seed,
                                        st[2]->rand_seed);
      // Central state: the mean of the two sides' excitations.
      const int32_t qc = central[0].Q_Q10;
      d::Advance(st[0], s_ltp_q15[0], &lpc_ptr[0], t[0], Lshift(qc, 4),
                 x_sc_q10[i]);
      pulses[k * enc->subfr_length + i] = static_cast<int8_t>(central[0].pulse);
      central_exc_q10[k * enc->subfr_length + i] = qc;
      st[0]->xq[out_pos + i] = d::OutputSample(*lpc_ptr[0], gain_q16);
      for (int s = 0; s < 2; s++) {
        NsqState* ss = st[s + 1];
        int32_t exc_q14 = Lshift(side[s][0].Q_Q10, 4);
        if (ss->rand_seed < 0)
          exc_q14 = -exc_q14;
        d::Advance(ss, s_ltp_q15[s + 1], &lpc_ptr[s + 1], t[s + 1], exc_q14,
                   x_sc_q10[i]);
        pulses_md[s][k * enc->subfr_length + i] =
            static_cast<int8_t>(side[s][0].pulse);
        ss->xq[out_pos + i] = d::OutputSample(*lpc_ptr[s + 1], gain_q16);
        ss->rand_seed = AddWrap(ss->rand_seed, side[s][0].pulse);
      }
    }
    for (NsqState* s : st) {
      memmove(s->sLPC_Q14, &s->sLPC_Q14[enc->subfr_length],
              SILK_NSQ_LPC_BUF_LENGTH * sizeof(int32_t));
    }
    x16 += enc->subfr_length;
    out_pos += enc->subfr_length;
  }
  for (NsqState* s : st) {
    s->nsqPrevLag = pitch_l[enc->nb_subfr - 1];
    memmove(s->xq, &s->xq[enc->frame_length], ltp_mem * sizeof(int16_t));
    memmove(s->sLTP_shp_Q14, &s->sLTP_shp_Q14[enc->frame_length],
            ltp_mem * sizeof(int32_t));
  }
}

}  // namespace tarsi_silk
