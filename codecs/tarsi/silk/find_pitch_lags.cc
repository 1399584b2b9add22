// Whitening of the analysis signal with a windowed LPC fit, the prediction
// gain, and the pitch search of active frames.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {

void find_pitch_lags(SilkEncoderFix* enc,
                     SilkEncoderControlFix* control,
                     int16_t* res,
                     const int16_t* x,
                     int arch) {
  SilkEncoderCommon* c = &enc->sCmn;
  const int buf_len = c->pitchLookahead + c->frame_length + c->ltp_mem_length;
  TARSI_CHECK(buf_len >= c->pitch_LPC_win_length,
              "buf_len >= psEnc->sCmn.pitch_LPC_win_length");
  const int order = c->pitchEstimationLPCOrder;
  int16_t wsig[SILK_ENC_ANALYSIS_BUF_LENGTH];
  const int16_t* x_ptr = x + buf_len - c->pitch_LPC_win_length;
  int16_t* w_ptr = wsig;
  apply_sine_window(w_ptr, x_ptr, 1, c->pitchLookahead);
  w_ptr += c->pitchLookahead;
  x_ptr += c->pitchLookahead;
  const int middle = c->pitch_LPC_win_length - (c->pitchLookahead << 1);
  memcpy(w_ptr, x_ptr, middle * sizeof(int16_t));
  w_ptr += middle;
  x_ptr += middle;
  apply_sine_window(w_ptr, x_ptr, 2, c->pitchLookahead);

  int32_t auto_corr[SILK_MAX_FIND_PITCH_LPC_ORDER + 1];
  int16_t rc_q15[SILK_MAX_FIND_PITCH_LPC_ORDER];
  int32_t a_q24[SILK_MAX_FIND_PITCH_LPC_ORDER];
  int16_t a_q12[SILK_MAX_FIND_PITCH_LPC_ORDER];
  int scale;
  lpc_autocorrelation(auto_corr, &scale, wsig, c->pitch_LPC_win_length,
                      order + 1, arch);
  // White noise floor of 1e-3 of the energy.
  auto_corr[0] = AddWrap(Smlawb(auto_corr[0], auto_corr[0], 66), 1);
  const int32_t res_nrg = schur_q15(rc_q15, auto_corr, order);
  control->predGain_Q16 = Div32VarQ(auto_corr[0], Max32(res_nrg, 1), 16);
  reflection_to_lpc_q15(a_q24, rc_q15, order);
  for (int i = 0; i < order; i++)
    a_q12[i] = static_cast<int16_t>(Sat16(a_q24[i] >> 12));
  BandwidthExpand(a_q12, order, 64881);  // 0.99
  LpcAnalysisFilter(res, x, a_q12, buf_len, order);

  if (c->indices.signal_type != SILK_TYPE_NO_VOICE_ACTIVITY &&
      c->first_frame_after_reset == 0) {
    int32_t thrhld_q13 = 4915;  // 0.6
    thrhld_q13 = Smlabb(thrhld_q13, -32, order);
    thrhld_q13 = Smlawb(thrhld_q13, -209714, c->speechActivity_Q8);
    thrhld_q13 = Smlabb(thrhld_q13, -1228, c->prevSignalType >> 1);
    thrhld_q13 = Smlawb(thrhld_q13, -1637, c->inputTilt_Q15);
    thrhld_q13 = Sat16(thrhld_q13);
    int16_t lag_index = 0;
    int8_t contour_index = 0;
    const int unvoiced = pitch_analysis(
        res, control->pitchL, &lag_index, &contour_index, &enc->LTPCorr_Q15,
        c->prevPitchLag, c->pitchThreshold_Q16, thrhld_q13, c->fs_kHz,
        c->pitchSearchComplexity, c->nb_subfr, arch);
    c->indices.lag_index = lag_index;
    c->indices.contour_index = contour_index;
    c->indices.signal_type = static_cast<int8_t>(
        unvoiced == 0 ? SILK_TYPE_VOICED : SILK_TYPE_UNVOICED);
  } else {
    memset(control->pitchL, 0, sizeof(control->pitchL));
    c->indices.lag_index = 0;
    c->indices.contour_index = 0;
    enc->LTPCorr_Q15 = 0;
  }
}

}  // namespace tarsi_silk
