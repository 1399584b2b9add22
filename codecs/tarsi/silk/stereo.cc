// Mid/side stereo of SILK: predictor coding, the encoder's conversion of
// left and right to mid and side, and the decoder's conversion back.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/dec_api.h"
#include "codecs/tarsi/silk/enc_api.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {

void stereo_read_predictor(RangeDecoder* rd, int32_t* pred_q13) {
  int ix[2][3];
  int n = range_dec_icdf(rd, kStereoPredJointIcdf, 8);
  ix[0][2] = n / 5;
  ix[1][2] = n - 5 * ix[0][2];
  for (n = 0; n < 2; n++) {
    ix[n][0] = range_dec_icdf(rd, kUniform3Icdf, 8);
    ix[n][1] = range_dec_icdf(rd, kUniform5Icdf, 8);
  }
  for (n = 0; n < 2; n++) {
    ix[n][0] += 3 * ix[n][2];
    const int32_t low_q13 = kStereoPredQuantQ13[ix[n][0]];
    const int32_t step_q13 =
        Smulwb(kStereoPredQuantQ13[ix[n][0] + 1] - low_q13, 6554);
    pred_q13[n] = Smlabb(low_q13, step_q13, 2 * ix[n][1] + 1);
  }
  pred_q13[0] -= pred_q13[1];
}

namespace stereo {

int32_t SqrtApprox(int32_t x) {
  if (x <= 0)
    return 0;
  const int32_t lz = Clz32(x);
  const uint32_t ux = static_cast<uint32_t>(x);
  const int rot = 24 - lz;
  uint32_t r = ux;
  if (rot > 0)
    r = (ux << (32 - rot)) | (ux >> rot);
  else if (rot < 0)
    r = (ux << -rot) | (ux >> (32 + rot));
  const int32_t frac_q7 = static_cast<int32_t>(r & 0x7f);
  int32_t y = (lz & 1) ? 32768 : 46214;
  y >>= lz >> 1;
  return Smlawb(y, y, Smulbb(213, frac_q7));
}

}  // namespace stereo

void stereo_write_predictor(RangeEncoder* enc, const int8_t ix[2][3]) {
  const int n = 5 * ix[0][2] + ix[1][2];
  if (!(n < 25))
    fatal_internal_error("assertion failed: n < 25", "silk/stereo_encode_pred",
                         44);
  range_enc_icdf(enc, n, kStereoPredJointIcdf, 8);
  for (int k = 0; k < 2; k++) {
    if (!(ix[k][0] < 3))
      fatal_internal_error("assertion failed: ix[ n ][ 0 ] < 3",
                           "silk/stereo_encode_pred", 47);
    if (!(ix[k][1] < 5))
      fatal_internal_error(
          "assertion failed: ix[ n ][ 1 ] < STEREO_QUANT_SUB_STEPS",
          "silk/stereo_encode_pred", 48);
    range_enc_icdf(enc, ix[k][0], kUniform3Icdf, 8);
    range_enc_icdf(enc, ix[k][1], kUniform5Icdf, 8);
  }
}

void stereo_write_mid_only(RangeEncoder* enc, int8_t mid_only) {
  range_enc_icdf(enc, mid_only, kStereoOnlyCodeMidIcdf, 8);
}

void stereo_quantise_predictor(int32_t* pred_q13, int8_t ix[2][3]) {
  for (int n = 0; n < 2; n++) {
    int32_t err_min = INT32_MAX;
    int32_t quant = 0;
    bool done = false;
    for (int i = 0; i < 15 && !done; i++) {
      const int32_t low = kStereoPredQuantQ13[i];
      const int32_t step = Smulwb(kStereoPredQuantQ13[i + 1] - low, 6554);
      for (int j = 0; j < 5; j++) {
        const int32_t lvl = Smlabb(low, step, 2 * j + 1);
        const int32_t err = Abs32(pred_q13[n] - lvl);
        if (err < err_min) {
          err_min = err;
          quant = lvl;
          ix[n][0] = static_cast<int8_t>(i);
          ix[n][1] = static_cast<int8_t>(j);
        } else {
          done = true;
          break;
        }
      }
    }
    ix[n][2] = static_cast<int8_t>(ix[n][0] / 3);
    ix[n][0] = static_cast<int8_t>(ix[n][0] - ix[n][2] * 3);
    pred_q13[n] = quant;
  }
  pred_q13[0] -= pred_q13[1];
}

int32_t stereo_estimate_predictor(int32_t* ratio_q14,
                                  const int16_t* x,
                                  const int16_t* y,
                                  int32_t* mid_res_amp_q0,
                                  int length,
                                  int smooth_coef_q16) {
  int32_t nrgx, nrgy;
  int scale1, scale2;
  SumSqrShift(&nrgx, &scale1, x, length);
  SumSqrShift(&nrgy, &scale2, y, length);
  int scale = Max32(scale1, scale2);
  scale = scale + (scale & 1);
  nrgy >>= scale - scale2;
  nrgx >>= scale - scale1;
  nrgx = Max32(nrgx, 1);
  int32_t corr = inner_product_shifted(x, y, scale, length);
  int32_t pred_q13 = Div32VarQ(corr, nrgx, 13);
  pred_q13 = Limit(pred_q13, -(1 << 14), 1 << 14);
  const int32_t pred2_q10 = Smulwb(pred_q13, pred_q13);
  smooth_coef_q16 = Max32(smooth_coef_q16, Abs32(pred2_q10));
  TARSI_CHECK(smooth_coef_q16 < 32768, "smooth_coef_Q16 < 32768");
  scale >>= 1;
  mid_res_amp_q0[0] =
      Smlawb(mid_res_amp_q0[0],
             Lshift(stereo::SqrtApprox(nrgx), scale) - mid_res_amp_q0[0],
             smooth_coef_q16);
  nrgy = SubWrap(nrgy, Lshift(Smulwb(corr, pred_q13), 4));
  nrgy = AddWrap(nrgy, Lshift(Smulwb(nrgx, pred2_q10), 6));
  mid_res_amp_q0[1] =
      Smlawb(mid_res_amp_q0[1],
             Lshift(stereo::SqrtApprox(nrgy), scale) - mid_res_amp_q0[1],
             smooth_coef_q16);
  *ratio_q14 = Div32VarQ(mid_res_amp_q0[1], Max32(mid_res_amp_q0[0], 1), 14);
  *ratio_q14 = Limit(*ratio_q14, 0, 32767);
  return pred_q13;
}

void stereo_read_mid_only(RangeDecoder* rd, int* decode_only_mid) {
  *decode_only_mid = range_dec_icdf(rd, kStereoOnlyCodeMidIcdf, 8);
}

void stereo_ms_to_lr(StereoDecState* state,
                     int16_t* x1,
                     int16_t* x2,
                     const int32_t* pred_q13,
                     int fs_khz,
                     int frame_length) {
  memcpy(x1, state->s_mid, 2 * sizeof(int16_t));
  memcpy(x2, state->s_side, 2 * sizeof(int16_t));
  memcpy(state->s_mid, &x1[frame_length], 2 * sizeof(int16_t));
  memcpy(state->s_side, &x2[frame_length], 2 * sizeof(int16_t));
  int32_t pred0_q13 = state->pred_prev_q13[0];
  int32_t pred1_q13 = state->pred_prev_q13[1];
  const int interp_len = 8 * fs_khz;
  const int32_t denom_q16 = (1 << 16) / interp_len;
  const int32_t delta0_q13 =
      RshiftRound(Smulbb(pred_q13[0] - state->pred_prev_q13[0], denom_q16), 16);
  const int32_t delta1_q13 =
      RshiftRound(Smulbb(pred_q13[1] - state->pred_prev_q13[1], denom_q16), 16);
  for (int n = 0; n < frame_length; n++) {
    if (n < interp_len) {
      pred0_q13 += delta0_q13;
      pred1_q13 += delta1_q13;
    } else if (n == interp_len) {
      pred0_q13 = pred_q13[0];
      pred1_q13 = pred_q13[1];
    }
    int32_t sum = Lshift(x1[n] + x1[n + 2] + Lshift(x1[n + 1], 1), 9);
    sum = Smlawb(Lshift(x2[n + 1], 8), sum, pred0_q13);
    sum = Smlawb(sum, Lshift(x1[n + 1], 11), pred1_q13);
    x2[n + 1] = static_cast<int16_t>(Sat16(RshiftRound(sum, 8)));
  }
  state->pred_prev_q13[0] = static_cast<int16_t>(pred_q13[0]);
  state->pred_prev_q13[1] = static_cast<int16_t>(pred_q13[1]);
  for (int n = 0; n < frame_length; n++) {
    const int32_t sum = x1[n + 1] + static_cast<int32_t>(x2[n + 1]);
    const int32_t diff = x1[n + 1] - static_cast<int32_t>(x2[n + 1]);
    x1[n + 1] = static_cast<int16_t>(Sat16(sum));
    x2[n + 1] = static_cast<int16_t>(Sat16(diff));
  }
}

void stereo_lr_to_ms(StereoEncState* state,
                     int16_t* x1,
                     int16_t* x2,
                     int8_t ix[2][3],
                     int8_t* mid_only_flag,
                     int32_t mid_side_rates_bps[2],
                     int32_t total_rate_bps,
                     int prev_speech_act_q8,
                     int to_mono,
                     int fs_khz,
                     int frame_length) {
  // Interpolation of predictor and width over the first 8 ms; the side
  // channel stays coded for 5 ms of shaping look-ahead after it fades.
  const int interp_len = 8 * fs_khz;
  const int la_shape = 5 * fs_khz;
  int16_t* mid = &x1[-2];
  std::vector<int16_t> side(frame_length + 2);
  for (int n = 0; n < frame_length + 2; n++) {
    const int32_t sum = x1[n - 2] + static_cast<int32_t>(x2[n - 2]);
    const int32_t diff = x1[n - 2] - static_cast<int32_t>(x2[n - 2]);
    mid[n] = static_cast<int16_t>(RshiftRound(sum, 1));
    side[n] = static_cast<int16_t>(Sat16(RshiftRound(diff, 1)));
  }
  memcpy(mid, state->sMid, 2 * sizeof(int16_t));
  memcpy(side.data(), state->sSide, 2 * sizeof(int16_t));
  memcpy(state->sMid, &mid[frame_length], 2 * sizeof(int16_t));
  memcpy(state->sSide, &side[frame_length], 2 * sizeof(int16_t));

  // Low- and high-pass halves of mid and side.
  std::vector<int16_t> lp_mid(frame_length), hp_mid(frame_length);
  std::vector<int16_t> lp_side(frame_length), hp_side(frame_length);
  for (int n = 0; n < frame_length; n++) {
    int32_t sum = RshiftRound(
        mid[n] + static_cast<int32_t>(mid[n + 2]) + 2 * mid[n + 1], 2);
    lp_mid[n] = static_cast<int16_t>(sum);
    hp_mid[n] = static_cast<int16_t>(mid[n + 1] - sum);
    sum = RshiftRound(
        side[n] + static_cast<int32_t>(side[n + 2]) + 2 * side[n + 1], 2);
    lp_side[n] = static_cast<int16_t>(sum);
    hp_side[n] = static_cast<int16_t>(side[n + 1] - sum);
  }

  // Predictors and the residual-to-mid ratio, smoothed by the previous
  // frame's speech activity (ratio smoothing 0.01, half for 10 ms).
  const bool is10ms = frame_length == 10 * fs_khz;
  int32_t smooth_coef_q16 = is10ms ? 328 : 655;
  smooth_coef_q16 =
      Smulwb(Smulbb(prev_speech_act_q8, prev_speech_act_q8), smooth_coef_q16);
  int32_t lp_ratio_q14 = 0, hp_ratio_q14 = 0;
  int32_t pred_q13[2];
  pred_q13[0] = stereo_estimate_predictor(
      &lp_ratio_q14, lp_mid.data(), lp_side.data(), &state->mid_side_amp_Q0[0],
      frame_length, smooth_coef_q16);
  pred_q13[1] = stereo_estimate_predictor(
      &hp_ratio_q14, hp_mid.data(), hp_side.data(), &state->mid_side_amp_Q0[2],
      frame_length, smooth_coef_q16);
  int32_t frac_q16 = Smlabb(hp_ratio_q14, lp_ratio_q14, 3);
  frac_q16 = std::min<int32_t>(frac_q16, 1 << 16);

  // Rates: 8 parts for mid and 5 + 3 x frac for side, after the cost of
  // the stereo parameters; below the minimum mid rate the width shrinks.
  total_rate_bps -= is10ms ? 1200 : 600;
  if (total_rate_bps < 1)
    total_rate_bps = 1;
  const int32_t min_mid_rate_bps = Smlabb(2000, fs_khz, 600);
  const int32_t frac_3_q16 = 3 * frac_q16;
  mid_side_rates_bps[0] =
      Div32VarQ(total_rate_bps, (13 << 16) + frac_3_q16, 16 + 3);
  int32_t width_q14;
  if (mid_side_rates_bps[0] < min_mid_rate_bps) {
    mid_side_rates_bps[0] = min_mid_rate_bps;
    mid_side_rates_bps[1] = total_rate_bps - mid_side_rates_bps[0];
    width_q14 =
        Div32VarQ(2 * mid_side_rates_bps[1] - min_mid_rate_bps,
                  Smulwb((1 << 16) + frac_3_q16, min_mid_rate_bps), 14 + 2);
    width_q14 = Limit(width_q14, 0, 1 << 14);
  } else {
    mid_side_rates_bps[1] = total_rate_bps - mid_side_rates_bps[0];
    width_q14 = 1 << 14;
  }
  state->smth_width_Q14 = static_cast<int16_t>(
      Smlawb(state->smth_width_Q14, width_q14 - state->smth_width_Q14,
             smooth_coef_q16));

  // Panned-mono coding at very low rates or for nearly panned input.
  *mid_only_flag = 0;
  auto scale_and_quantise = [&]() {
    pred_q13[0] = Smulbb(state->smth_width_Q14, pred_q13[0]) >> 14;
    pred_q13[1] = Smulbb(state->smth_width_Q14, pred_q13[1]) >> 14;
    stereo_quantise_predictor(pred_q13, ix);
  };
  if (to_mono) {
    // Last frame before a switch to mono: the width collapses.
    width_q14 = 0;
    pred_q13[0] = 0;
    pred_q13[1] = 0;
    stereo_quantise_predictor(pred_q13, ix);
  } else if (state->width_prev_Q14 == 0 &&
             (8 * total_rate_bps < 13 * min_mid_rate_bps ||
              Smulwb(frac_q16, state->smth_width_Q14) < 819)) {
    scale_and_quantise();
    width_q14 = 0;
    pred_q13[0] = 0;
    pred_q13[1] = 0;
    mid_side_rates_bps[0] = total_rate_bps;
    mid_side_rates_bps[1] = 0;
    *mid_only_flag = 1;
  } else if (state->width_prev_Q14 != 0 &&
             (8 * total_rate_bps < 11 * min_mid_rate_bps ||
              Smulwb(frac_q16, state->smth_width_Q14) < 328)) {
    // Towards zero width.
    scale_and_quantise();
    width_q14 = 0;
    pred_q13[0] = 0;
    pred_q13[1] = 0;
  } else if (state->smth_width_Q14 > 15565) {
    // Full width.
    stereo_quantise_predictor(pred_q13, ix);
    width_q14 = 1 << 14;
  } else {
    scale_and_quantise();
    width_q14 = state->smth_width_Q14;
  }

  // Keep coding the side until its tapered end has gone out.
  if (*mid_only_flag == 1) {
    state->silent_side_len = static_cast<int16_t>(state->silent_side_len +
                                                  frame_length - interp_len);
    if (state->silent_side_len < la_shape)
      *mid_only_flag = 0;
    else
      state->silent_side_len = 10000;
  } else {
    state->silent_side_len = 0;
  }
  if (*mid_only_flag == 0 && mid_side_rates_bps[1] < 1) {
    mid_side_rates_bps[1] = 1;
    mid_side_rates_bps[0] =
        std::max<int32_t>(1, total_rate_bps - mid_side_rates_bps[1]);
  }

  // Side residual: the width-scaled side less the predicted mid, with
  // predictor and width interpolated from the previous frame's.
  int32_t pred0_q13 = -state->pred_prev_Q13[0];
  int32_t pred1_q13 = -state->pred_prev_Q13[1];
  int32_t w_q24 = state->width_prev_Q14 * (1 << 10);
  const int32_t denom_q16 = (1 << 16) / interp_len;
  const int32_t delta0_q13 = -RshiftRound(
      Smulbb(pred_q13[0] - state->pred_prev_Q13[0], denom_q16), 16);
  const int32_t delta1_q13 = -RshiftRound(
      Smulbb(pred_q13[1] - state->pred_prev_Q13[1], denom_q16), 16);
  const int32_t deltaw_q24 =
      Smulwb(width_q14 - state->width_prev_Q14, denom_q16) * (1 << 10);
  for (int n = 0; n < frame_length; n++) {
    if (n < interp_len) {
      pred0_q13 += delta0_q13;
      pred1_q13 += delta1_q13;
      w_q24 += deltaw_q24;
    } else if (n == interp_len) {
      pred0_q13 = -pred_q13[0];
      pred1_q13 = -pred_q13[1];
      w_q24 = width_q14 * (1 << 10);
    }
    int32_t sum =
        (mid[n] + static_cast<int32_t>(mid[n + 2]) + 2 * mid[n + 1]) * (1 << 9);
    sum = Smlawb(Smulwb(w_q24, side[n + 1]), sum, pred0_q13);
    sum = Smlawb(sum, static_cast<int32_t>(mid[n + 1]) * (1 << 11), pred1_q13);
    x2[n - 1] = static_cast<int16_t>(Sat16(RshiftRound(sum, 8)));
  }
  state->pred_prev_Q13[0] = static_cast<int16_t>(pred_q13[0]);
  state->pred_prev_Q13[1] = static_cast<int16_t>(pred_q13[1]);
  state->width_prev_Q14 = static_cast<int16_t>(width_q14);
}

}  // namespace tarsi_silk
