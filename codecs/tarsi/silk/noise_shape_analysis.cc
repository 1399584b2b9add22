// Noise-shaping analysis of a SILK frame: SNR target adjustments, the
// quantisation offset type, warped or plain shaping filters per subframe
// with their gains, gain limits, low-frequency shaping, tilt and harmonic
// shaping smoothed over the subframes.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace noise_shape_detail {

constexpr int32_t kBgSnrDecrQ7 = -255;             // -2 dB
constexpr int32_t kHarmSnrIncrQ8 = 512;            // 2 dB
constexpr int32_t kEnergyVariationThrQ7 = 77;      // 0.6
constexpr int32_t kPitchWhiteNoiseQ16 = 66;        // 1e-3
constexpr int32_t kBandwidthExpansionQ16 = 62259;  // 0.95
constexpr int32_t kShapeWhiteNoiseQ20 = 10;        // about 1e-5
constexpr int32_t kMinGainAddLogQ7 = 2088;
constexpr int32_t kMdcMinGainAddLogQ7 = 2129;
constexpr int32_t kMdcSmoothWeight = 256;   // log_to_lin(1024)
constexpr int32_t kSubfrSmoothQ16 = 26214;  // 0.4

// Gain of the warped shaping filter (inverse, Q16).
int32_t WarpedGain(const int32_t* coefs_q24, int lambda_q16, int order) {
  lambda_q16 = -lambda_q16;
  int32_t gain_q24 = coefs_q24[order - 1];
  for (int i = order - 2; i >= 0; i--)
    gain_q24 = Smlawb(coefs_q24[i], gain_q24, lambda_q16);
  gain_q24 = Smlawb(1 << 24, gain_q24, -lambda_q16);
  return Inverse32VarQ(gain_q24, 40);
}

// Converts to monic warped coefficients and chirps them until every
// coefficient is within limit_q24.
void LimitWarpedCoefs(int32_t* coefs_q24,
                      int lambda_q16,
                      int32_t limit_q24,
                      int order) {
  auto to_monic = [&](int32_t* gain_q16) {
    const int neg = -lambda_q16;
    for (int i = order - 1; i > 0; i--)
      coefs_q24[i - 1] = Smlawb(coefs_q24[i - 1], coefs_q24[i], neg);
    const int32_t nom_q16 = Smlawb(1 << 16, -lambda_q16, lambda_q16);
    const int32_t den_q24 = Smlawb(1 << 24, coefs_q24[0], lambda_q16);
    *gain_q16 = Div32VarQ(nom_q16, den_q24, 24);
    for (int i = 0; i < order; i++)
      coefs_q24[i] = Smulww(*gain_q16, coefs_q24[i]);
  };
  int32_t gain_q16;
  to_monic(&gain_q16);
  const int32_t limit_q20 = limit_q24 >> 4;
  for (int iter = 0; iter < 10; iter++) {
    int32_t maxabs_q24 = -1;
    int ind = 0;
    for (int i = 0; i < order; i++) {
      const int32_t tmp = Abs32(coefs_q24[i]);
      if (tmp > maxabs_q24) {
        maxabs_q24 = tmp;
        ind = i;
      }
    }
    const int32_t maxabs_q20 = maxabs_q24 >> 4;
    if (maxabs_q20 <= limit_q20)
      return;
    for (int i = 1; i < order; i++)
      coefs_q24[i - 1] = Smlawb(coefs_q24[i - 1], coefs_q24[i], lambda_q16);
    gain_q16 = Inverse32VarQ(gain_q16, 32);
    for (int i = 0; i < order; i++)
      coefs_q24[i] = Smulww(gain_q16, coefs_q24[i]);
    const int32_t chirp_q16 =
        64881 -
        Div32VarQ(Smulwb(maxabs_q20 - limit_q20, Smlabb(819, 102, iter)),
                  MulWrap(maxabs_q20, ind + 1), 22);
    bandwidth_expand_32(coefs_q24, order, chirp_q16);
    to_monic(&gain_q16);
  }
  TARSI_CHECK(false, "0");
}

int32_t AddPosSat32(int32_t a, int32_t b) {
  const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
  return (sum & 0x80000000u) ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace noise_shape_detail

void analyse_noise_shaping(SilkEncoderFix* enc,
                           SilkEncoderControlFix* control,
                           const int16_t* pitch_res,
                           const int16_t* x,
                           int arch) {
  namespace d = noise_shape_detail;
  SilkEncoderCommon* c = &enc->sCmn;
  ShapeState* shape = &enc->sShape;
  const int16_t* x_ptr = x - c->shapeLookahead;

  int32_t snr_adj_db_q7 = c->snr_dB_Q7;
  control->input_quality_Q14 =
      (c->inputQualityBands_Q15[0] + c->inputQualityBands_Q15[1]) >> 2;
  control->coding_quality_Q14 =
      sigmoid_q15(RshiftRound(snr_adj_db_q7 - (20 << 7), 4)) >> 1;

  if (c->cbrEnabled == 0) {
    int32_t b_q8 = 256 - c->speechActivity_Q8;
    b_q8 = Smulwb(b_q8 << 8, b_q8);
    snr_adj_db_q7 =
        Smlawb(snr_adj_db_q7, Smulbb(d::kBgSnrDecrQ7 >> (4 + 1), b_q8),
               Smulwb((1 << 14) + control->input_quality_Q14,
                      control->coding_quality_Q14));
  }
  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    snr_adj_db_q7 = Smlawb(snr_adj_db_q7, d::kHarmSnrIncrQ8, enc->LTPCorr_Q15);
  } else {
    snr_adj_db_q7 = Smlawb(snr_adj_db_q7, Smlawb(6 << 9, -104858, c->snr_dB_Q7),
                           (1 << 14) - control->input_quality_Q14);
  }

  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    c->indices.quant_offset_type = 0;
  } else {
    // Energy variation of the residual over 2 ms segments.
    const int n_samples = c->fs_kHz << 1;
    int32_t energy_variation_q7 = 0;
    int32_t log_energy_prev_q7 = 0;
    const int16_t* res_ptr = pitch_res;
    const int n_segs = Smulbb(5, c->nb_subfr) / 2;
    for (int k = 0; k < n_segs; k++) {
      int32_t nrg;
      int scale;
      SumSqrShift(&nrg, &scale, res_ptr, n_samples);
      nrg += n_samples >> scale;
      const int32_t log_energy_q7 = lin_to_log(nrg);
      if (k > 0)
        energy_variation_q7 += Abs32(log_energy_q7 - log_energy_prev_q7);
      log_energy_prev_q7 = log_energy_q7;
      res_ptr += n_samples;
    }
    // Sparse residuals (large variation) get a higher SNR target, even ones
    // a lower one.
    const int32_t sparsity_arg = static_cast<int32_t>(
        (static_cast<int64_t>(energy_variation_q7 - 640) * 6554) >> 16);
    const int32_t sparsity = sigmoid_q15(sparsity_arg) >> 7;
    snr_adj_db_q7 += sparsity - 128;
    c->indices.quant_offset_type =
        energy_variation_q7 > d::kEnergyVariationThrQ7 * (n_segs - 1) ? 0 : 1;
  }

  const int32_t strength_q16 =
      Smulwb(control->predGain_Q16, d::kPitchWhiteNoiseQ16);
  const int32_t bw_exp_q16 =
      Div32VarQ(d::kBandwidthExpansionQ16,
                Smlaww(1 << 16, strength_q16, strength_q16), 16);
  int warping_q16 = 0;
  if (c->warpFactor_Q16 > 0)
    warping_q16 = Smlawb(c->warpFactor_Q16, control->coding_quality_Q14, 2621);

  int16_t x_windowed[SILK_ENC_ANALYSIS_BUF_LENGTH];
  int32_t auto_corr[SILK_MAX_SHAPE_LPC_ORDER + 1];
  int32_t refl_coef_q16[SILK_MAX_SHAPE_LPC_ORDER];
  int32_t ar_q24[SILK_MAX_SHAPE_LPC_ORDER];
  const int order = c->shapingLPCOrder;
  for (int k = 0; k < c->nb_subfr; k++) {
    const int flat_part = c->fs_kHz * 3;
    const int slope_part = (c->shapeWindowLength - flat_part) >> 1;
    apply_sine_window(x_windowed, x_ptr, 1, slope_part);
    int shift = slope_part;
    memcpy(x_windowed + shift, x_ptr + shift, flat_part * sizeof(int16_t));
    shift += flat_part;
    apply_sine_window(x_windowed + shift, x_ptr + shift, 2, slope_part);
    x_ptr += c->subfr_length;

    int scale = 0;
    if (c->warpFactor_Q16 > 0) {
      warped_autocorrelation(auto_corr, &scale, x_windowed, warping_q16,
                             c->shapeWindowLength, order);
    } else {
      lpc_autocorrelation(auto_corr, &scale, x_windowed, c->shapeWindowLength,
                          order + 1, arch);
    }
    auto_corr[0] =
        AddWrap(auto_corr[0],
                Max32(Smulwb(auto_corr[0] >> 4, d::kShapeWhiteNoiseQ20), 1));
    int32_t nrg = schur_q16(refl_coef_q16, auto_corr, order);
    reflection_to_lpc_q16(ar_q24, refl_coef_q16, order);
    int qnrg = -scale;
    if (qnrg & 1) {
      qnrg -= 1;
      nrg >>= 1;
    }
    const int32_t tmp32 = sqrt_approx(nrg);
    qnrg >>= 1;
    control->Gains_Q16[k] = LshiftSat32(tmp32, 16 - qnrg);
    if (c->warpFactor_Q16 > 0) {
      const int32_t gain_mult_q16 = d::WarpedGain(ar_q24, warping_q16, order);
      if (control->Gains_Q16[k] < (1 << 14)) {
        control->Gains_Q16[k] = Smulww(control->Gains_Q16[k], gain_mult_q16);
      } else {
        control->Gains_Q16[k] =
            Smulww(RshiftRound(control->Gains_Q16[k], 1), gain_mult_q16);
        if (control->Gains_Q16[k] >= (INT32_MAX >> 1))
          control->Gains_Q16[k] = INT32_MAX;
        else
          control->Gains_Q16[k] = Lshift(control->Gains_Q16[k], 1);
      }
    }
    bandwidth_expand_32(ar_q24, order, bw_exp_q16);
    if (c->warpFactor_Q16 > 0) {
      d::LimitWarpedCoefs(ar_q24, warping_q16, 67092087, order);
      for (int i = 0; i < order; i++) {
        control->AR_Q13[k * SILK_MAX_SHAPE_LPC_ORDER + i] =
            static_cast<int16_t>(Sat16(RshiftRound(ar_q24[i], 11)));
      }
    } else {
      lpc_fit(&control->AR_Q13[k * SILK_MAX_SHAPE_LPC_ORDER], ar_q24, 13, 24,
              order);
    }
  }

  // Gain tweaking: larger gains at low SNR targets, and a lower limit.
  const int32_t gain_mult_q16 =
      log_to_lin(-Smlawb(-(16 << 7), snr_adj_db_q7, 10486));
  int32_t gain_add_q16;
  if (c->enable_mdc) {
    const int32_t smooth_part = static_cast<int32_t>(
        (static_cast<int64_t>(d::kMdcSmoothWeight) * c->mdcGainSmooth) >> 16);
    gain_add_q16 = AddSat32(log_to_lin(d::kMdcMinGainAddLogQ7), smooth_part);
  } else {
    gain_add_q16 = log_to_lin(d::kMinGainAddLogQ7);
  }
  const int32_t smooth_w = ((c->speechActivity_Q8 >> 1) + 1) >> 1;
  for (int k = 0; k < c->nb_subfr; k++) {
    control->Gains_Q16[k] = Smulww(control->Gains_Q16[k], gain_mult_q16);
    control->Gains_Q16[k] = d::AddPosSat32(control->Gains_Q16[k], gain_add_q16);
    const int32_t diff = SubWrap(control->Gains_Q16[k], c->mdcGainSmooth);
    c->mdcGainSmooth = AddSat32(
        c->mdcGainSmooth,
        static_cast<int32_t>((static_cast<int64_t>(diff) * smooth_w) >> 16));
  }

  // Low-frequency shaping and tilt.
  int32_t lf_strength_q16 = MulWrap(
      64, Smlawb(1 << 12, 1 << 12, c->inputQualityBands_Q15[0] - (1 << 15)));
  lf_strength_q16 = MulWrap(lf_strength_q16, c->speechActivity_Q8) >> 8;
  int32_t tilt_q16;
  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    const int fs_khz_inv = 3277 / c->fs_kHz;
    for (int k = 0; k < c->nb_subfr; k++) {
      const int32_t b_q14 = fs_khz_inv + 49152 / control->pitchL[k];
      control->LF_shp_Q14[k] =
          Lshift((1 << 14) - b_q14 - Smulwb(lf_strength_q16, b_q14), 16);
      control->LF_shp_Q14[k] |= static_cast<uint16_t>(b_q14 - (1 << 14));
    }
    tilt_q16 = -16384 -
               Smulwb((1 << 16) - 16384, Smulwb(5872026, c->speechActivity_Q8));
  } else {
    const int32_t b_q14 = 21299 / c->fs_kHz;
    control->LF_shp_Q14[0] = Lshift(
        (1 << 14) - b_q14 - Smulwb(lf_strength_q16, Smulwb(39322, b_q14)), 16);
    control->LF_shp_Q14[0] |= static_cast<uint16_t>(b_q14 - (1 << 14));
    for (int k = 1; k < c->nb_subfr; k++)
      control->LF_shp_Q14[k] = control->LF_shp_Q14[0];
    tilt_q16 = -16384;
  }

  // Harmonic shaping.
  int32_t harm_shape_gain_q16 = 0;
  if (c->indices.signal_type == SILK_TYPE_VOICED) {
    harm_shape_gain_q16 = Smlawb(
        19661,
        (1 << 16) - Smulwb((1 << 18) - Lshift(control->coding_quality_Q14, 4),
                           control->input_quality_Q14),
        13107);
    harm_shape_gain_q16 = Smulwb(Lshift(harm_shape_gain_q16, 1),
                                 sqrt_approx(Lshift(enc->LTPCorr_Q15, 15)));
  }
  for (int k = 0; k < SILK_MAX_NB_SUBFR; k++) {
    shape->HarmShapeGain_smth_Q16 =
        Smlawb(shape->HarmShapeGain_smth_Q16,
               harm_shape_gain_q16 - shape->HarmShapeGain_smth_Q16,
               d::kSubfrSmoothQ16);
    shape->Tilt_smth_Q16 =
        Smlawb(shape->Tilt_smth_Q16, tilt_q16 - shape->Tilt_smth_Q16,
               d::kSubfrSmoothQ16);
    control->HarmShapeGain_Q14[k] =
        RshiftRound(shape->HarmShapeGain_smth_Q16, 2);
    control->Tilt_Q14[k] = RshiftRound(shape->Tilt_smth_Q16, 2);
  }
}

}  // namespace tarsi_silk
