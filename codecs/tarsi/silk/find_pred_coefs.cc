// Long- and short-term prediction analysis of a SILK frame: LTP
// correlations and quantised taps for voiced frames, the Burg LPC
// analysis with the NLSF interpolation search, NLSF quantisation and the
// residual energies of the quantised predictors.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/activity_decision.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/nlsf_encode.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace find_pred_coefs_detail {

constexpr int32_t kLtpCorrInvMaxQ16 = 1966;  // 0.03
// 1 / 100 in Q30: the prediction gain limit of the first frame.
constexpr int32_t kMinInvGainAfterResetQ30 = 10737418;
constexpr int32_t kMaxPredictionPowerGain = 10000;

}  // namespace find_pred_coefs_detail

void find_ltp_correlations(int32_t* xx_q17,
                           int32_t* xx_vec_q17,
                           const int16_t* r,
                           const int32_t* lag,
                           int subfr_length,
                           int nb_subfr,
                           int arch) {
  for (int k = 0; k < nb_subfr; k++) {
    const int16_t* lag_ptr = r - (lag[k] + SILK_LTP_ORDER / 2);
    int32_t xx;
    int xx_shifts;
    int32_t nrg;
    int mat_shifts;
    int vec_shifts;
    SumSqrShift(&xx, &xx_shifts, r, subfr_length + SILK_LTP_ORDER);
    correlation_matrix(lag_ptr, subfr_length, SILK_LTP_ORDER, xx_q17, &nrg,
                       &mat_shifts, arch);
    const int extra_shifts = xx_shifts - mat_shifts;
    if (extra_shifts > 0) {
      vec_shifts = xx_shifts;
      for (int i = 0; i < SILK_LTP_ORDER * SILK_LTP_ORDER; i++)
        xx_q17[i] >>= extra_shifts;
      nrg >>= extra_shifts;
    } else if (extra_shifts < 0) {
      vec_shifts = mat_shifts;
      xx >>= -extra_shifts;
    } else {
      vec_shifts = xx_shifts;
    }
    correlation_vector(lag_ptr, r, subfr_length, SILK_LTP_ORDER, xx_vec_q17,
                       vec_shifts, arch);
    int32_t temp = Smlawb(1, nrg, find_pred_coefs_detail::kLtpCorrInvMaxQ16);
    temp = Max32(temp, xx);
    for (int i = 0; i < SILK_LTP_ORDER * SILK_LTP_ORDER; i++) {
      xx_q17[i] = static_cast<int32_t>(
          (static_cast<int64_t>(xx_q17[i]) * (1 << 17)) / temp);
    }
    for (int i = 0; i < SILK_LTP_ORDER; i++) {
      xx_vec_q17[i] = static_cast<int32_t>(
          (static_cast<int64_t>(xx_vec_q17[i]) * (1 << 17)) / temp);
    }
    r += subfr_length;
    xx_q17 += SILK_LTP_ORDER * SILK_LTP_ORDER;
    xx_vec_q17 += SILK_LTP_ORDER;
  }
}

void find_lpc(SilkEncoderCommon* enc,
              int16_t* nlsf_q15,
              const int16_t* x,
              int32_t min_inv_gain_q30) {
  const int order = enc->predictLPCOrder;
  const int subfr_length = enc->subfr_length + order;
  int32_t a_q16[SILK_MAX_LPC_ORDER];
  int32_t a_tmp_q16[SILK_MAX_LPC_ORDER];
  int16_t a_tmp_q12[SILK_MAX_LPC_ORDER];
  int16_t nlsf0_q15[SILK_MAX_LPC_ORDER];
  int32_t res_nrg;
  int res_nrg_q;
  enc->indices.nlsf_interp_coef_q2 = 4;
  burg_lpc_analysis(&res_nrg, &res_nrg_q, a_q16, x, min_inv_gain_q30,
                    subfr_length, enc->nb_subfr, order, enc->arch);
  if (enc->useInterpolatedNLSFs && !enc->first_frame_after_reset &&
      enc->nb_subfr == SILK_MAX_NB_SUBFR) {
    int32_t res_tmp_nrg;
    int res_tmp_nrg_q;
    burg_lpc_analysis(&res_tmp_nrg, &res_tmp_nrg_q, a_tmp_q16,
                      x + 2 * subfr_length, min_inv_gain_q30, subfr_length, 2,
                      order, enc->arch);
    // The second half's energy is taken off here once, instead of being
    // added to every interpolated first half below.
    int shift = res_tmp_nrg_q - res_nrg_q;
    if (shift >= 0) {
      if (shift < 32)
        res_nrg = res_nrg - (res_tmp_nrg >> shift);
    } else {
      TARSI_CHECK(shift > -32, "shift > -32");
      res_nrg = (res_nrg >> -shift) - res_tmp_nrg;
      res_nrg_q = res_tmp_nrg_q;
    }
    a_to_nlsf(nlsf_q15, a_tmp_q16, order);
    int16_t lpc_res[2 * (SILK_ENC_MAX_SUBFR_LENGTH + SILK_MAX_LPC_ORDER)];
    for (int k = 3; k >= 0; k--) {
      tarsi_silk_interpolate(nlsf0_q15, enc->prevNlsf_Q15, nlsf_q15, k, order);
      nlsf_to_lpc(a_tmp_q12, nlsf0_q15, order, enc->arch);
      LpcAnalysisFilter(lpc_res, x, a_tmp_q12, 2 * subfr_length, order);
      int32_t res_nrg0;
      int32_t res_nrg1;
      int rshift0;
      int rshift1;
      SumSqrShift(&res_nrg0, &rshift0, lpc_res + order, subfr_length - order);
      SumSqrShift(&res_nrg1, &rshift1, lpc_res + order + subfr_length,
                  subfr_length - order);
      int res_nrg_interp_q;
      shift = rshift0 - rshift1;
      if (shift >= 0) {
        res_nrg1 >>= shift;
        res_nrg_interp_q = -rshift0;
      } else {
        res_nrg0 >>= -shift;
        res_nrg_interp_q = -rshift1;
      }
      const int32_t res_nrg_interp = AddWrap(res_nrg0, res_nrg1);
      bool interp_lower;
      shift = res_nrg_interp_q - res_nrg_q;
      if (shift >= 0) {
        interp_lower = (res_nrg_interp >> shift) < res_nrg;
      } else if (-shift < 32) {
        interp_lower = res_nrg_interp < (res_nrg >> -shift);
      } else {
        interp_lower = false;
      }
      if (interp_lower) {
        res_nrg = res_nrg_interp;
        res_nrg_q = res_nrg_interp_q;
        enc->indices.nlsf_interp_coef_q2 = static_cast<int8_t>(k);
      }
    }
  }
  if (enc->indices.nlsf_interp_coef_q2 == 4)
    a_to_nlsf(nlsf_q15, a_q16, order);
  TARSI_CHECK(enc->indices.nlsf_interp_coef_q2 == 4 ||
                  (enc->useInterpolatedNLSFs && !enc->first_frame_after_reset &&
                   enc->nb_subfr == SILK_MAX_NB_SUBFR),
              "psEncC->indices.NLSFInterpCoef_Q2 == 4 || "
              "( psEncC->useInterpolatedNLSFs && "
              "!psEncC->first_frame_after_reset && psEncC->nb_subfr == "
              "MAX_NB_SUBFR )");
}

void find_pred_coefs(SilkEncoderFix* enc,
                     SilkEncoderControlFix* control,
                     const int16_t* res_pitch,
                     const int16_t* x,
                     int cond_coding) {
  namespace d = find_pred_coefs_detail;
  SilkEncoderCommon* c = &enc->sCmn;
  const int order = c->predictLPCOrder;
  int32_t inv_gains_q16[SILK_MAX_NB_SUBFR];
  int32_t local_gains[SILK_MAX_NB_SUBFR];
  int16_t nlsf_q15[SILK_MAX_LPC_ORDER];
  int16_t lpc_in_pre[SILK_MAX_NB_SUBFR * SILK_MAX_LPC_ORDER +
                     SILK_ENC_MAX_FRAME_LENGTH];

  int32_t min_gain_q16 = INT32_MAX >> 6;
  for (int i = 0; i < c->nb_subfr; i++)
    min_gain_q16 = Min32(min_gain_q16, control->Gains_Q16[i]);
  for (int i = 0; i < c->nb_subfr; i++) {
    // Inverted gains normalised so that the largest fits 16 bits.
    inv_gains_q16[i] = Div32VarQ(min_gain_q16, control->Gains_Q16[i], 16 - 2);
    inv_gains_q16[i] = Max32(inv_gains_q16[i], 100);
    local_gains[i] = (1 << 16) / inv_gains_q16[i];
  }

  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    TARSI_CHECK(
        c->ltp_mem_length - order >= control->pitchL[0] + SILK_LTP_ORDER / 2,
        "psEnc->sCmn.ltp_mem_length - psEnc->sCmn.predictLPCOrder >= "
        "psEncCtrl->pitchL[ 0 ] + LTP_ORDER / 2");
    int32_t xx_q17[SILK_MAX_NB_SUBFR * SILK_LTP_ORDER * SILK_LTP_ORDER];
    int32_t xx_vec_q17[SILK_MAX_NB_SUBFR * SILK_LTP_ORDER];
    find_ltp_correlations(xx_q17, xx_vec_q17, res_pitch, control->pitchL,
                          c->subfr_length, c->nb_subfr, c->arch);
    int8_t per_index = 0;
    quantise_ltp_gains(control->LTPCoef_Q14, c->indices.ltp_index, &per_index,
                       &c->sum_log_gain_Q7, &control->LTPredCodGain_Q7, xx_q17,
                       xx_vec_q17, c->subfr_length, c->nb_subfr, c->arch);
    c->indices.per_index = per_index;
    ltp_scale_control(enc, control, cond_coding);
    int lags[SILK_MAX_NB_SUBFR];
    for (int i = 0; i < c->nb_subfr; i++)
      lags[i] = control->pitchL[i];
    ltp_analysis_filter(lpc_in_pre, x - order, control->LTPCoef_Q14, lags,
                        inv_gains_q16, c->subfr_length, c->nb_subfr, order);
  } else {
    const int16_t* x_ptr = x - order;
    int16_t* x_pre_ptr = lpc_in_pre;
    for (int i = 0; i < c->nb_subfr; i++) {
      scale_copy_int16(x_pre_ptr, x_ptr, inv_gains_q16[i],
                       c->subfr_length + order);
      x_pre_ptr += c->subfr_length + order;
      x_ptr += c->subfr_length;
    }
    memset(control->LTPCoef_Q14, 0, sizeof(control->LTPCoef_Q14));
    control->LTPredCodGain_Q7 = 0;
    c->sum_log_gain_Q7 = 0;
  }

  int32_t min_inv_gain_q30;
  if (c->first_frame_after_reset) {
    min_inv_gain_q30 = d::kMinInvGainAfterResetQ30;
  } else {
    min_inv_gain_q30 =
        log_to_lin(Smlawb(16 << 7, control->LTPredCodGain_Q7, 21845));
    min_inv_gain_q30 =
        Div32VarQ(min_inv_gain_q30,
                  Smulww(d::kMaxPredictionPowerGain,
                         Smlawb(65536, 196608, control->coding_quality_Q14)),
                  14);
  }
  find_lpc(c, nlsf_q15, lpc_in_pre, min_inv_gain_q30);
  process_nlsfs(c, control->PredCoef_Q12, nlsf_q15, c->prevNlsf_Q15);
  residual_energy(control->ResNrg, control->ResNrgQ, lpc_in_pre,
                  control->PredCoef_Q12, local_gains, c->subfr_length,
                  c->nb_subfr, order, c->arch);
  memcpy(c->prevNlsf_Q15, nlsf_q15, sizeof(c->prevNlsf_Q15));
}

}  // namespace tarsi_silk
