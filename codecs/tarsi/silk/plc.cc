// Concealment of lost SILK frames and the state a later concealment needs.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/decode_frame.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace plc {

constexpr int32_t kBweCoefQ16 = 64881;  // 0.99 in Q16
constexpr int32_t kHarmGainFirstQ15 = 32440;
constexpr int32_t kHarmGainLaterQ15 = 31130;
constexpr int32_t kLtpGainLowQ14 = 11469;
constexpr int32_t kLtpGainHighQ14 = 15565;

void Update(SilkDecoderState* dec, const SilkDecoderControl* ctrl) {
  PlcState* p = &dec->plc;
  const int n = dec->nb_subfr;
  dec->prevSignalType = dec->indices.signal_type;
  if (dec->indices.signal_type == SILK_TYPE_VOICED) {
    p->pitchLag_Q8 = Lshift(ctrl->pitchL[n - 1], 8);
    const int16_t* taps = &ctrl->ltp_coef_q14[(n - 1) * SILK_LTP_ORDER];
    int32_t g = 0;
    for (int j = 0; j < SILK_LTP_ORDER; j++) {
      g += taps[j];
      p->ltpTaps_Q14[j] = taps[j];
    }
    for (int j = 1; j < n; j++)
      p->pitch_delta[j - 1] = ctrl->pitchL[j] - ctrl->pitchL[j - 1];
    int32_t c = (taps[2] * 1024) / Max32(g, 1);
    c = Max32(c, 922);
    const int32_t s = static_cast<int16_t>((1024 - c) / 4);
    const int16_t side = static_cast<int16_t>(Smulbb(s, g) >> 10);
    p->ltpTaps_Q14[0] = side;
    p->ltpTaps_Q14[1] = side;
    p->ltpTaps_Q14[2] = static_cast<int16_t>(Smulbb(c, g) >> 10);
    p->ltpTaps_Q14[3] = side;
    p->ltpTaps_Q14[4] = side;
    if (g < kLtpGainLowQ14) {
      const int32_t scale =
          static_cast<int16_t>((kLtpGainLowQ14 << 10) / Max32(g, 1));
      for (int j = 0; j < SILK_LTP_ORDER; j++)
        p->ltpTaps_Q14[j] =
            static_cast<int16_t>(Smulbb(p->ltpTaps_Q14[j], scale) >> 10);
    } else if (g > kLtpGainHighQ14) {
      const int32_t scale =
          static_cast<int16_t>((kLtpGainHighQ14 << 14) / Max32(g, 1));
      for (int j = 0; j < SILK_LTP_ORDER; j++)
        p->ltpTaps_Q14[j] =
            static_cast<int16_t>(Smulbb(p->ltpTaps_Q14[j], scale) >> 14);
    }
  } else {
    p->pitchLag_Q8 = Smulbb(dec->fs_kHz, 18) << 8;
    memset(p->pitch_delta, 0, sizeof(p->pitch_delta));
    memset(p->ltpTaps_Q14, 0, sizeof(p->ltpTaps_Q14));
  }
  memcpy(p->prevLPC_first_Q12, ctrl->pred_coef_q12[0],
         sizeof(p->prevLPC_first_Q12));
  memcpy(p->prevLpc_Q12, ctrl->pred_coef_q12[1], sizeof(p->prevLpc_Q12));
  p->prevLtpScale_Q14 = static_cast<int16_t>(ctrl->ltp_scale_q14);
  memcpy(p->prevGain_Q16, &ctrl->gains_q16[n - 2], 2 * sizeof(int32_t));
  p->plcSubframeLength = dec->subfr_length;
  p->plcSubframes = n;
}

}  // namespace plc

// Energies of the last two subframes of the excitation scaled by their
// gains.
void excitation_tail_energies(int32_t* energy1,
                              int* shift1,
                              int32_t* energy2,
                              int* shift2,
                              const int32_t* exc_q14,
                              const int32_t* prev_gain_q10,
                              int subfr_length,
                              int nb_subfr) {
  int16_t buf[2 * 120];
  for (int k = 0; k < 2; k++) {
    for (int i = 0; i < subfr_length; i++)
      buf[k * subfr_length + i] = static_cast<int16_t>(
          Sat16(Smulww(exc_q14[i + (k + nb_subfr - 2) * subfr_length],
                       prev_gain_q10[k]) >>
                8));
  }
  SumSqrShift(energy1, shift1, buf, subfr_length);
  SumSqrShift(energy2, shift2, &buf[subfr_length], subfr_length);
}

void tarsi_silk_plc_reset(SilkDecoderState* dec) {
  PlcState* p = &dec->plc;
  p->pitchLag_Q8 = Lshift(dec->frame_length, 7);
  p->prevGain_Q16[0] = 65536;
  p->prevGain_Q16[1] = 65536;
  p->plcSubframes = 2;
  p->plcSubframeLength = 20;
  p->rand_subfr_flag = 0;
  memset(p->pitch_delta, 0, sizeof(p->pitch_delta));
  p->plc_gain_Q15 = plc::kHarmGainFirstQ15;
}

void tarsi_silk_plc(SilkDecoderState* dec,
                    SilkDecoderControl* ctrl,
                    int16_t* frame,
                    int lost,
                    int arch) {
  if (dec->fs_kHz != dec->plc.plcRate_kHz) {
    tarsi_silk_plc_reset(dec);
    dec->plc.plcRate_kHz = dec->fs_kHz;
  }
  if (lost) {
    conceal_lost_frame(dec, ctrl, frame, arch);
    dec->lossCount++;
  } else {
    plc::Update(dec, ctrl);
  }
}

void conceal_lost_frame(SilkDecoderState* dec,
                        SilkDecoderControl* ctrl,
                        int16_t* frame,
                        int /*arch*/) {
  PlcState* p = &dec->plc;
  const int n = dec->nb_subfr;
  const int L = dec->subfr_length;
  const int order = dec->LPC_order;
  int32_t prev_gain_q10[2] = {p->prevGain_Q16[0] >> 6, p->prevGain_Q16[1] >> 6};
  if (dec->first_frame_after_reset)
    memset(p->prevLpc_Q12, 0, sizeof(p->prevLpc_Q12));

  int32_t energy1, energy2;
  int shift1, shift2;
  excitation_tail_energies(&energy1, &shift1, &energy2, &shift2,
                           dec->excitation_Q14, prev_gain_q10, L, n);
  const int f = (energy1 >> shift2) < (energy2 >> shift1) ? 1 : 0;
  p->rand_subfr_flag = f;
  const int start = Max32(0, (p->plcSubframes - 1 - f) * p->plcSubframeLength);
  const int mask = 32 * n - 1;
  // The random window never reaches beyond the excitation buffer.
  const int start_limited = Min32(start, SILK_MAX_FRAME_LENGTH - (mask + 1));
  const int32_t* rand_ptr = &dec->excitation_Q14[start_limited];

  bool flat = true;
  for (int k = 0; k < n && k < 4; k++)
    flat = flat && p->pitchDelta[k] == 0;
  int32_t harm_gain_q15;
  if (!flat || dec->lossCount >= 4)
    harm_gain_q15 =
        dec->lossCount == 0 ? plc::kHarmGainFirstQ15 : plc::kHarmGainLaterQ15;
  else
    harm_gain_q15 = 32767;
  p->harmGain_Q15 = harm_gain_q15;

  BandwidthExpand(p->prevLpc_Q12, order, plc::kBweCoefQ16);
  int16_t a_q12[SILK_MAX_LPC_ORDER];
  memcpy(a_q12, p->prevLpc_Q12, sizeof(a_q12));

  int16_t b_q14[SILK_LTP_ORDER];
  memcpy(b_q14, p->ltpTaps_Q14, sizeof(b_q14));
  int32_t rand_scale_q14;
  if (dec->lossCount == 0) {
    if (dec->prevSignalType == SILK_TYPE_VOICED) {
      int32_t t = 0;
      for (int j = 0; j < SILK_LTP_ORDER; j++)
        t += b_q14[j];
      t = Min32(Max32(t, 8192), 13107);
      rand_scale_q14 =
          static_cast<int16_t>(Smulbb(p->prevLtpScale_Q14, t) >> 14);
    } else {
      rand_scale_q14 = 16384;
    }
  } else {
    rand_scale_q14 = p->randScale_Q14;
  }

  int lag = RshiftRound(p->pitchLag_Q8, 8);
  int idx = dec->ltp_mem_length - lag - order - SILK_LTP_ORDER / 2;
  TARSI_CHECK(idx > 0, "idx > 0");

  int16_t s_ltp[720];
  int32_t s_ltp_q14[720 + SILK_MAX_FRAME_LENGTH];
  LpcAnalysisFilter(&s_ltp[idx], &dec->outputHistory[idx], a_q12,
                    dec->ltp_mem_length - idx, order);
  int32_t inv_gain_q30 = Inverse32VarQ(p->prevGain_Q16[1], 46);
  inv_gain_q30 = Min32(inv_gain_q30, INT32_MAX >> 1);
  for (int i = idx + order; i < dec->ltp_mem_length; i++)
    s_ltp_q14[i] = Smulwb(inv_gain_q30, s_ltp[i]);

  int32_t rand_seed = p->randSeed;
  int w = dec->ltp_mem_length;
  const int16_t fs16 = static_cast<int16_t>(dec->fs_kHz);
  for (int k = 0; k < n; k++) {
    const int32_t* pred_lag = &s_ltp_q14[w - lag + SILK_LTP_ORDER / 2];
    for (int i = 0; i < L; i++) {
      int32_t ltp_pred_q12 = 2;
      ltp_pred_q12 = Smlawb(ltp_pred_q12, pred_lag[0], b_q14[0]);
      ltp_pred_q12 = Smlawb(ltp_pred_q12, pred_lag[-1], b_q14[1]);
      ltp_pred_q12 = Smlawb(ltp_pred_q12, pred_lag[-2], b_q14[2]);
      ltp_pred_q12 = Smlawb(ltp_pred_q12, pred_lag[-3], b_q14[3]);
      ltp_pred_q12 = Smlawb(ltp_pred_q12, pred_lag[-4], b_q14[4]);
      pred_lag++;
      rand_seed = Rand(rand_seed);
      const int ri = (rand_seed >> 25) & mask;
      s_ltp_q14[w] =
          Lshift(Smlawb(ltp_pred_q12, rand_ptr[ri], rand_scale_q14), 2);
      w++;
    }
    for (int j = 0; j < SILK_LTP_ORDER; j++)
      b_q14[j] = static_cast<int16_t>(Smulbb(harm_gain_q15, b_q14[j]) >> 15);
    const int32_t delta = k < 4 ? p->pitchDelta[k] : 0;
    p->pitchLag_Q8 =
        Limit(AddWrap(p->pitchLag_Q8, 256 * delta), 512 * fs16, 4608 * fs16);
    lag = RshiftRound(p->pitchLag_Q8, 8);
  }
  memcpy(p->ltpTaps_Q14, b_q14, sizeof(b_q14));

  TARSI_CHECK(order >= 10, "psDec->LPC_order >= 10");
  int32_t* s_lpc = &s_ltp_q14[dec->ltp_mem_length - SILK_MAX_LPC_ORDER];
  memcpy(s_lpc, dec->lpcState_Q14, sizeof(dec->lpcState_Q14));
  for (int i = 0; i < dec->frame_length; i++) {
    int32_t pred = order >> 1;
    for (int j = 0; j < order; j++)
      pred = Smlawb(pred, s_lpc[SILK_MAX_LPC_ORDER + i - 1 - j], a_q12[j]);
    s_lpc[SILK_MAX_LPC_ORDER + i] =
        AddSat32(s_lpc[SILK_MAX_LPC_ORDER + i], LshiftSat32(pred, 4));
    frame[i] = static_cast<int16_t>(Sat16(RshiftRound(
        Smulww(s_lpc[SILK_MAX_LPC_ORDER + i], prev_gain_q10[1]), 8)));
  }
  memcpy(dec->lpcState_Q14, &s_lpc[dec->frame_length],
         sizeof(dec->lpcState_Q14));
  p->randSeed = rand_seed;
  p->randScale_Q14 = static_cast<int16_t>(rand_scale_q14);
  for (int k = 0; k < SILK_MAX_NB_SUBFR; k++)
    ctrl->pitchL[k] = lag;
}

}  // namespace tarsi_silk
