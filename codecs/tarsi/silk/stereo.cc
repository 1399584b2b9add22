// Mid/side stereo of the SILK decoder: predictor decoding and conversion
// of mid and side to left and right.
#include <cstring>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/silk/dec_api.h"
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

}  // namespace tarsi_silk
