#include "codecs/tarsi/silk/decode_frame.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/silk/decode_indices.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace decode_frame {

constexpr int32_t kBweAfterLossQ16 = 63570;
constexpr int32_t kQuantLevelAdjustQ10 = 80;
constexpr int32_t kCngNlsfSmthQ16 = 16348;
constexpr int32_t kCngGainSmthQ16 = 4634;

int32_t LpcPrediction(const int32_t* s, const int16_t* a, int order) {
  int32_t pred = order >> 1;
  for (int j = 0; j < order; j++)
    pred = Smlawb(pred, s[-1 - j], a[j]);
  return pred;
}

}  // namespace decode_frame

int tarsi_silk_init_channel(SilkDecoderState* dec, int enable_mdc) {
  memset(dec, 0, sizeof(*dec));
  dec->first_frame_after_reset = 1;
  dec->prev_gain_q16 = 65536;
  dec->arch = select_processor_level();
  dec->enable_mdc = enable_mdc;
  dec->desc_expected = 2;
  tarsi_silk_cng_reset(dec);
  tarsi_silk_plc_reset(dec);
  return 0;
}

int tarsi_silk_decoder_set_fs(SilkDecoderState* dec,
                              int fs_khz,
                              int32_t fs_api_hz) {
  TARSI_CHECK(fs_khz == 8 || fs_khz == 12 || fs_khz == 16,
              "fs_kHz == 8 || fs_kHz == 12 || fs_kHz == 16");
  TARSI_CHECK(dec->nb_subfr == SILK_MAX_NB_SUBFR ||
                  dec->nb_subfr == SILK_MAX_NB_SUBFR / 2,
              "psDec->nb_subfr == MAX_NB_SUBFR || psDec->nb_subfr == "
              "MAX_NB_SUBFR/2");
  int ret = 0;
  dec->subfr_length = 5 * fs_khz;
  const int frame_length = dec->nb_subfr * dec->subfr_length;
  if (dec->fs_kHz != fs_khz || dec->fs_api_hz != fs_api_hz) {
    ret += resampler_setup(&dec->resampler, fs_khz * 1000, fs_api_hz, 0);
    dec->fs_api_hz = fs_api_hz;
  }
  if (dec->fs_kHz != fs_khz || frame_length != dec->frame_length) {
    if (fs_khz == 8)
      dec->pitch_contour_icdf = dec->nb_subfr == SILK_MAX_NB_SUBFR
                                    ? kPitchContourNbIcdf
                                    : kPitchContour10msNbIcdf;
    else
      dec->pitch_contour_icdf = dec->nb_subfr == SILK_MAX_NB_SUBFR
                                    ? kPitchContourIcdf
                                    : kPitchContour10msIcdf;
    if (dec->fs_kHz != fs_khz) {
      dec->ltp_mem_length = 20 * fs_khz;
      if (fs_khz == 8 || fs_khz == 12) {
        dec->LPC_order = 10;
        dec->nlsf_cb = &kNlsfCbNbMb;
      } else {
        dec->LPC_order = 16;
        dec->nlsf_cb = &kNlsfCbWb;
      }
      dec->pitch_lag_low_bits_icdf = fs_khz == 16   ? kUniform8Icdf
                                     : fs_khz == 12 ? kUniform6Icdf
                                                    : kUniform4Icdf;
      dec->first_frame_after_reset = 1;
      dec->lagPrev = 100;
      dec->last_gain_index = 10;
      dec->prevSignalType = SILK_TYPE_NO_VOICE_ACTIVITY;
      memset(dec->outputHistory, 0, sizeof(dec->outputHistory));
      memset(dec->lpcState_Q14, 0, sizeof(dec->lpcState_Q14));
    }
    dec->fs_kHz = fs_khz;
    dec->frame_length = frame_length;
  }
  return ret;
}

void tarsi_silk_decode_parameters(SilkDecoderState* dec,
                                  SilkDecoderControl* ctrl,
                                  int cond_coding) {
  SideInfoIndices* ind = &dec->indices;
  const int order = dec->LPC_order;
  tarsi_silk_gains_dequant(
      ctrl->gains_q16, ind->gains_indices, &dec->last_gain_index, 0,
      &ctrl->mdc_gain_out, dec->enable_mdc,
      cond_coding == SILK_CODE_CONDITIONALLY, dec->nb_subfr);
  int16_t nlsf_q15[SILK_MAX_LPC_ORDER];
  tarsi_silk_nlsf_decode(nlsf_q15, ind->nlsf_indices, dec->nlsf_cb);

  // After a run of losses without comfort noise the frame starts flat.
  if (dec->lossCount >= 2 && !dec->cng.cng_active) {
    int32_t g = ctrl->gains_q16[0];
    for (int k = 1; k < dec->nb_subfr; k++)
      g = Min32(g, ctrl->gains_q16[k]);
    for (int k = 0; k < dec->nb_subfr; k++)
      ctrl->gains_q16[k] = g;
    ind->nlsf_interp_coef_q2 = 4;
  }
  // An inactive frame after comfort noise continues it smoothly.
  if (dec->cng.cng_active) {
    if (ind->signal_type == SILK_TYPE_NO_VOICE_ACTIVITY) {
      int32_t g = ctrl->gains_q16[0];
      for (int k = 1; k < dec->nb_subfr; k++)
        g = Min32(g, ctrl->gains_q16[k]);
      for (int k = 0; k < dec->nb_subfr; k++) {
        const int32_t s = dec->cng.smth_gain_q16;
        ctrl->gains_q16[k] = AddWrap(
            g, static_cast<int32_t>((static_cast<int64_t>(SubWrap(g, s)) *
                                     decode_frame::kCngGainSmthQ16) >>
                                    16));
      }
      for (int i = 0; i < order; i++) {
        const int32_t n = nlsf_q15[i];
        const int32_t p = dec->prev_nlsf_q15[i];
        nlsf_q15[i] = static_cast<int16_t>(
            n + (((p - n) * decode_frame::kCngNlsfSmthQ16) >> 16));
      }
      ind->nlsf_interp_coef_q2 = 4;
    }
    dec->cng.cng_active = 0;
  }

  nlsf_to_lpc(ctrl->pred_coef_q12[1], nlsf_q15, order, dec->arch);
  if (dec->first_frame_after_reset == 1)
    ind->nlsf_interp_coef_q2 = 4;
  if (ind->nlsf_interp_coef_q2 < 4) {
    int16_t nlsf0_q15[SILK_MAX_LPC_ORDER];
    for (int i = 0; i < order; i++)
      nlsf0_q15[i] = static_cast<int16_t>(
          dec->prev_nlsf_q15[i] +
          ((ind->nlsf_interp_coef_q2 * (nlsf_q15[i] - dec->prev_nlsf_q15[i])) >>
           2));
    nlsf_to_lpc(ctrl->pred_coef_q12[0], nlsf0_q15, order, dec->arch);
  } else {
    memcpy(ctrl->pred_coef_q12[0], ctrl->pred_coef_q12[1],
           order * sizeof(int16_t));
  }
  memcpy(dec->prev_nlsf_q15, nlsf_q15, order * sizeof(int16_t));
  if (dec->lossCount) {
    BandwidthExpand(ctrl->pred_coef_q12[0], order,
                    decode_frame::kBweAfterLossQ16);
    BandwidthExpand(ctrl->pred_coef_q12[1], order,
                    decode_frame::kBweAfterLossQ16);
  }
  if (ind->signal_type == SILK_TYPE_VOICED) {
    decode_pitch(ind->lag_index, ind->contour_index, ctrl->pitchL, dec->fs_kHz,
                 dec->nb_subfr);
    const int8_t* cbk = kLtpVqPtrsQ7[ind->per_index];
    for (int k = 0; k < dec->nb_subfr; k++) {
      const int ix = ind->ltp_index[k];
      for (int i = 0; i < SILK_LTP_ORDER; i++)
        ctrl->ltp_coef_q14[k * SILK_LTP_ORDER + i] =
            static_cast<int16_t>(Lshift(cbk[ix * SILK_LTP_ORDER + i], 7));
    }
    ctrl->ltp_scale_q14 = kLtpScalesTableQ14[ind->ltp_scale_index];
  } else {
    memset(ctrl->pitchL, 0, sizeof(ctrl->pitchL));
    memset(ctrl->ltp_coef_q14, 0, sizeof(ctrl->ltp_coef_q14));
    ind->per_index = 0;
    ctrl->ltp_scale_q14 = 0;
  }
}

void tarsi_silk_decode_core(SilkDecoderState* dec,
                            SilkDecoderControl* ctrl,
                            int16_t* xq,
                            const int16_t* pulses,
                            int /*arch*/) {
  const SideInfoIndices* ind = &dec->indices;
  int16_t s_ltp[SILK_MAX_FRAME_LENGTH + 240];
  int32_t s_ltp_q15[720 + SILK_MAX_FRAME_LENGTH];
  int32_t res_q14[SILK_MAX_FRAME_LENGTH];
  int32_t s_lpc_q14[SILK_MAX_FRAME_LENGTH + SILK_MAX_LPC_ORDER];
  const int32_t offset_q10 =
      kQuantizationOffsetsQ10[ind->signal_type >> 1][ind->quant_offset_type];
  const int nlsf_interpolation_flag = ind->nlsf_interp_coef_q2 < 4;

  if (!dec->enable_mdc) {
    int32_t rand_seed = ind->seed;
    for (int i = 0; i < dec->frame_length; i++) {
      rand_seed = Rand(rand_seed);
      int32_t e = Lshift(pulses[i], 14);
      if (e > 0)
        e -= decode_frame::kQuantLevelAdjustQ10 << 4;
      else if (e < 0)
        e += decode_frame::kQuantLevelAdjustQ10 << 4;
      e += offset_q10 << 4;
      if (rand_seed < 0)
        e = -e;
      dec->excitation_Q14[i] = e;
      rand_seed = AddWrap(rand_seed, pulses[i]);
    }
  }

  memcpy(s_lpc_q14, dec->lpcState_Q14, sizeof(dec->lpcState_Q14));
  int32_t* pexc_q14 = dec->excitation_Q14;
  int16_t* pxq = xq;
  int s_ltp_buf_idx = dec->ltp_mem_length;
  int lag = 0;
  const int order = dec->LPC_order;

  // A voiced frame right after concealed voiced frames continues the
  // concealment's pitch with its damped centre tap.
  bool voiced_after_loss = false;
  if (dec->lossCount != 0 && dec->prevSignalType == SILK_TYPE_VOICED &&
      ind->signal_type == SILK_TYPE_VOICED) {
    int32_t sum = 0;
    for (int j = 0; j < SILK_LTP_ORDER; j++)
      sum += ctrl->ltp_coef_q14[j];
    voiced_after_loss = sum >= 14747 && sum > dec->plc.ltpTaps_Q14[2] &&
                        dec->lagPrev > 3 * ctrl->pitchL[0];
  }

  for (int k = 0; k < dec->nb_subfr; k++) {
    int32_t* pres_q14 = res_q14;
    const int16_t* a_q12 = ctrl->pred_coef_q12[k >> 1];
    int16_t a_q12_tmp[SILK_MAX_LPC_ORDER];
    memcpy(a_q12_tmp, a_q12, order * sizeof(int16_t));
    int16_t* b_q14 = &ctrl->ltp_coef_q14[k * SILK_LTP_ORDER];
    int signal_type = ind->signal_type;
    const int32_t gain_q10 = ctrl->gains_q16[k] >> 6;
    int32_t inv_gain_q31 = Inverse32VarQ(ctrl->gains_q16[k], 47);
    int32_t gain_adj_q16;
    if (ctrl->gains_q16[k] != dec->prev_gain_q16) {
      gain_adj_q16 = Div32VarQ(dec->prev_gain_q16, ctrl->gains_q16[k], 16);
      for (int i = 0; i < SILK_MAX_LPC_ORDER; i++)
        s_lpc_q14[i] = Smulww(gain_adj_q16, s_lpc_q14[i]);
    } else {
      gain_adj_q16 = 1 << 16;
    }
    dec->prev_gain_q16 = ctrl->gains_q16[k];

    if (dec->lossCount && dec->prevSignalType == SILK_TYPE_VOICED) {
      if (ind->signal_type != SILK_TYPE_VOICED && k < SILK_MAX_NB_SUBFR / 2) {
        memset(b_q14, 0, SILK_LTP_ORDER * sizeof(int16_t));
        b_q14[SILK_LTP_ORDER / 2] = 4096;
        signal_type = SILK_TYPE_VOICED;
        ctrl->pitchL[k] = dec->lagPrev;
      } else if (ind->signal_type == SILK_TYPE_VOICED && voiced_after_loss) {
        const int16_t c = static_cast<int16_t>(
            (static_cast<int32_t>(dec->plc.ltpTaps_Q14[2]) *
             static_cast<int16_t>(dec->plc.plc_gain_Q15)) >>
            15);
        memset(b_q14, 0, SILK_LTP_ORDER * sizeof(int16_t));
        b_q14[SILK_LTP_ORDER / 2] = c;
        memcpy(dec->plc.ltpTaps_Q14, b_q14, SILK_LTP_ORDER * sizeof(int16_t));
        ctrl->pitchL[k] = dec->lagPrev;
      }
    }

    if (signal_type == SILK_TYPE_VOICED) {
      lag = ctrl->pitchL[k];
      if (k == 0 || (k == 2 && nlsf_interpolation_flag)) {
        const int start_idx =
            dec->ltp_mem_length - lag - order - SILK_LTP_ORDER / 2;
        TARSI_CHECK(start_idx > 0, "start_idx > 0");
        if (k == 2)
          memcpy(&dec->outputHistory[dec->ltp_mem_length], xq,
                 2 * dec->subfr_length * sizeof(int16_t));
        LpcAnalysisFilter(
            &s_ltp[start_idx],
            &dec->outputHistory[start_idx + k * dec->subfr_length], a_q12,
            dec->ltp_mem_length - start_idx, order);
        if (k == 0)
          inv_gain_q31 = Lshift(Smulwb(inv_gain_q31, ctrl->ltp_scale_q14), 2);
        for (int i = 0; i < lag + SILK_LTP_ORDER / 2; i++)
          s_ltp_q15[s_ltp_buf_idx - i - 1] =
              Smulwb(inv_gain_q31, s_ltp[dec->ltp_mem_length - i - 1]);
      } else if (gain_adj_q16 != 1 << 16) {
        for (int i = 0; i < lag + SILK_LTP_ORDER / 2; i++)
          s_ltp_q15[s_ltp_buf_idx - i - 1] =
              Smulww(gain_adj_q16, s_ltp_q15[s_ltp_buf_idx - i - 1]);
      }
      const int32_t* pred_lag =
          &s_ltp_q15[s_ltp_buf_idx - lag + SILK_LTP_ORDER / 2];
      for (int i = 0; i < dec->subfr_length; i++) {
        int32_t ltp_pred_q13 = 2;
        ltp_pred_q13 = Smlawb(ltp_pred_q13, pred_lag[0], b_q14[0]);
        ltp_pred_q13 = Smlawb(ltp_pred_q13, pred_lag[-1], b_q14[1]);
        ltp_pred_q13 = Smlawb(ltp_pred_q13, pred_lag[-2], b_q14[2]);
        ltp_pred_q13 = Smlawb(ltp_pred_q13, pred_lag[-3], b_q14[3]);
        ltp_pred_q13 = Smlawb(ltp_pred_q13, pred_lag[-4], b_q14[4]);
        pred_lag++;
        pres_q14[i] = AddWrap(pexc_q14[i], Lshift(ltp_pred_q13, 1));
        s_ltp_q15[s_ltp_buf_idx] = Lshift(pres_q14[i], 1);
        s_ltp_buf_idx++;
      }
    } else {
      pres_q14 = pexc_q14;
    }

    TARSI_CHECK(order == 10 || order == 16,
                "psDec->LPC_order == 10 || psDec->LPC_order == 16");
    for (int i = 0; i < dec->subfr_length; i++) {
      const int32_t pred = decode_frame::LpcPrediction(
          &s_lpc_q14[SILK_MAX_LPC_ORDER + i], a_q12_tmp, order);
      s_lpc_q14[SILK_MAX_LPC_ORDER + i] =
          AddSat32(pres_q14[i], LshiftSat32(pred, 4));
      pxq[i] = static_cast<int16_t>(Sat16(
          RshiftRound(Smulww(s_lpc_q14[SILK_MAX_LPC_ORDER + i], gain_q10), 8)));
    }
    memmove(s_lpc_q14, &s_lpc_q14[dec->subfr_length],
            SILK_MAX_LPC_ORDER * sizeof(int32_t));
    pexc_q14 += dec->subfr_length;
    pxq += dec->subfr_length;
  }
  memcpy(dec->lpcState_Q14, s_lpc_q14, sizeof(dec->lpcState_Q14));
}

namespace decode_frame {

// The steps shared by both decoding paths after synthesis.
void FinishGoodFrame(SilkDecoderState* dec,
                     SilkDecoderControl* ctrl,
                     int16_t* out,
                     int arch) {
  tarsi_silk_plc(dec, ctrl, out, 0, arch);
  dec->lossCount = 0;
  dec->prevSignalType = dec->indices.signal_type;
  TARSI_CHECK(dec->prevSignalType >= 0 && dec->prevSignalType <= 2,
              "psDec->prevSignalType >= 0 && psDec->prevSignalType <= 2");
  tarsi_silk_cng(dec, ctrl, out, dec->frame_length);
  dec->first_frame_after_reset = 0;
}

void LoseFrame(SilkDecoderState* dec,
               SilkDecoderControl* ctrl,
               int16_t* out,
               int arch) {
  dec->indices.signal_type = static_cast<int8_t>(dec->prevSignalType);
  if (dec->prevSignalType != SILK_TYPE_NO_VOICE_ACTIVITY) {
    tarsi_silk_plc(dec, ctrl, out, 1, arch);
    tarsi_silk_cng(dec, ctrl, out, dec->frame_length);
  } else {
    // Lost after inactivity: comfort noise instead of concealment.
    if (dec->fs_kHz != dec->plc.plcRate_kHz) {
      tarsi_silk_plc_reset(dec);
      dec->plc.plcRate_kHz = dec->fs_kHz;
    }
    dec->lossCount++;
    memset(ctrl->pitchL, 0, sizeof(ctrl->pitchL));
    ctrl->pitchL[dec->nb_subfr - 1] = dec->lagPrev;
    tarsi_silk_cng(dec, ctrl, out, dec->frame_length);
  }
}

void MoveHistory(SilkDecoderState* dec,
                 SilkDecoderControl* ctrl,
                 const int16_t* out,
                 int32_t* n_out) {
  TARSI_CHECK(dec->ltp_mem_length >= dec->frame_length,
              "psDec->ltp_mem_length >= psDec->frame_length");
  const int mv_len = dec->ltp_mem_length - dec->frame_length;
  memmove(dec->outputHistory, &dec->outputHistory[dec->frame_length],
          mv_len * sizeof(int16_t));
  memcpy(&dec->outputHistory[mv_len], out, dec->frame_length * sizeof(int16_t));
  dec->lagPrev = ctrl->pitchL[dec->nb_subfr - 1];
  *n_out = dec->frame_length;
}

}  // namespace decode_frame

int tarsi_silk_decode_frame(SilkDecoderState* dec,
                            RangeDecoder* rd,
                            int16_t* out,
                            int32_t* n_out,
                            int lost_flag,
                            int cond_coding,
                            int arch) {
  const int L = dec->frame_length;
  SilkDecoderControl ctrl;
  memset(&ctrl, 0, sizeof(ctrl));
  TARSI_CHECK(L > 0 && L <= SILK_MAX_FRAME_LENGTH,
              "L > 0 && L <= MAX_FRAME_LENGTH");
  const bool lbrr_present =
      dec->lbrr_flags[dec->n_frames_decoded % SILK_MAX_FRAMES_PER_PACKET] == 1;
  if (dec->enable_mdc) {
    if (lost_flag == SILK_FLAG_PACKET_LOST ||
        (lost_flag == SILK_FLAG_DECODE_LBRR && !lbrr_present))
      decode_frame::LoseFrame(dec, &ctrl, out, arch);
    else
      tarsi_silk_decode_frame_mdc(dec, &ctrl, out, lost_flag, cond_coding,
                                  arch);
  } else if (lost_flag == SILK_FLAG_DECODE_NORMAL ||
             (lost_flag == SILK_FLAG_DECODE_LBRR && lbrr_present)) {
    int16_t pulses[kSilkPulsesBufferLength];
    tarsi_silk_decode_indices(dec, rd, dec->n_frames_decoded, lost_flag,
                              cond_coding);
    tarsi_silk_decode_pulses(rd, pulses, dec->indices.signal_type,
                             dec->indices.quant_offset_type, L);
    tarsi_silk_decode_parameters(dec, &ctrl, cond_coding);
    tarsi_silk_decode_core(dec, &ctrl, out, pulses, arch);
    decode_frame::FinishGoodFrame(dec, &ctrl, out, arch);
  } else {
    decode_frame::LoseFrame(dec, &ctrl, out, arch);
  }
  decode_frame::MoveHistory(dec, &ctrl, out, n_out);
  return 0;
}

int tarsi_silk_decode_frame_mdc(SilkDecoderState* dec,
                                SilkDecoderControl* ctrl,
                                int16_t* out,
                                int lost_flag,
                                int cond_coding,
                                int arch) {
  const int L = dec->frame_length;
  int16_t pulses[SILK_MAX_INTERLEAVE_NUM][kSilkPulsesBufferLength];
  memset(pulses, 0, sizeof(pulses));
  const int received = dec->desc_received < 1 ? 1
                       : dec->desc_received > SILK_MAX_INTERLEAVE_NUM
                           ? SILK_MAX_INTERLEAVE_NUM
                           : dec->desc_received;
  const int lbrr = lost_flag == SILK_FLAG_DECODE_LBRR;
  for (int i = 0; i < received; i++) {
    RangeDecoder* rd = &dec->desc[i].dec;
    tarsi_silk_decode_indices(dec, rd, dec->n_frames_decoded, lbrr,
                              cond_coding);
    dec->desc[i].seed = dec->indices.seed;
    tarsi_silk_decode_pulses(rd, pulses[i], dec->indices.signal_type,
                             dec->indices.quant_offset_type, L);
  }
  if (dec->indices.signal_type == SILK_TYPE_VOICED)
    dec->ec_prev_lag_index = dec->indices.lag_index;
  dec->ec_prev_signal_type = dec->indices.signal_type;
  tarsi_silk_decode_parameters(dec, ctrl, cond_coding);

  const SideInfoIndices* ind = &dec->indices;
  const int32_t offset =
      kQuantizationOffsetsQ10[ind->signal_type >> 1][ind->quant_offset_type];
  if (lost_flag == SILK_FLAG_DECODE_LBRR ||
      lost_flag == SILK_FLAG_DECODE_RECEIVED) {
    int32_t seed = ind->seed;
    for (int i = 0; i < L; i++) {
      seed = Rand(seed);
      int32_t e = pulses[0][i] * 1024 + offset;
      if (seed < 0)
        e = -e;
      seed = AddWrap(seed, pulses[0][i]);
      dec->exc_q10[i] = e;
    }
  } else {
    int32_t seed[2] = {dec->desc[0].seed, dec->desc[1].seed};
    for (int i = 0; i < L; i++) {
      int32_t e[2];
      for (int d = 0; d < 2; d++) {
        seed[d] = Rand(seed[d]);
        const int32_t p = pulses[d][i];
        e[d] = offset;
        if (p > 0)
          e[d] = offset + p * 1024 - 80;
        else if (p < 0)
          e[d] = offset + p * 1024 + 80;
        if (seed[d] < 0)
          e[d] = -e[d];
        seed[d] = AddWrap(seed[d], p);
      }
      dec->exc_q10[i] = (e[0] + e[1]) >> 1;
    }
  }
  for (int i = 0; i < L; i++)
    dec->excitation_Q14[i] = Lshift(dec->exc_q10[i], 4);
  tarsi_silk_decode_core(dec, ctrl, out, nullptr, arch);
  decode_frame::FinishGoodFrame(dec, ctrl, out, arch);
  return 0;
}

}  // namespace tarsi_silk
