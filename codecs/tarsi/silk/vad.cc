#include "codecs/tarsi/silk/vad.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace vad {

constexpr int32_t kNoiseLevelSmoothCoefQ16 = 1024;
constexpr int32_t kNoiseLevelsBias = 50;
constexpr int32_t kNegativeOffsetQ5 = 128;
constexpr int32_t kSnrFactorQ16 = 45000;
constexpr int32_t kSnrSmoothCoefQ18 = 4096;
constexpr int32_t kTiltWeights[SILK_VAD_N_BANDS] = {30000, 6000, -12000,
                                                    -12000};
// All-pass coefficients of the two-band filter bank.
constexpr int32_t kAFb20 = 5394 << 1;
constexpr int32_t kAFb21 = -24290;

// Sum of two non-negative values, saturated at INT32_MAX.
int32_t AddPosSat(int32_t a, int32_t b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s > INT32_MAX ? INT32_MAX : static_cast<int32_t>(s);
}

}  // namespace vad

int vad_init(VadState* state) {
  std::memset(state, 0, sizeof(*state));
  for (int b = 0; b < SILK_VAD_N_BANDS; b++) {
    state->noise_level_bias[b] = Max32(vad::kNoiseLevelsBias / (b + 1), 1);
    state->nl[b] = 100 * state->noise_level_bias[b];
    state->inv_nl[b] = INT32_MAX / state->nl[b];
    state->nrg_ratio_smth_q8[b] = 100 * 256;
  }
  state->counter = 15;
  return 0;
}

void split_two_bands(const int16_t* in,
                     int32_t* state,
                     int16_t* out_low,
                     int16_t* out_high,
                     int32_t n) {
  const int32_t n2 = n >> 1;
  for (int32_t k = 0; k < n2; k++) {
    // Even samples through the first all-pass section.
    int32_t in32 = Lshift(in[2 * k], 10);
    int32_t y = SubWrap(in32, state[0]);
    int32_t x = Smlawb(y, y, vad::kAFb21);
    const int32_t out1 = AddWrap(state[0], x);
    state[0] = AddWrap(in32, x);
    // Odd samples through the second.
    in32 = Lshift(in[2 * k + 1], 10);
    y = SubWrap(in32, state[1]);
    x = Smulwb(y, vad::kAFb20);
    const int32_t out2 = AddWrap(state[1], x);
    state[1] = AddWrap(in32, x);
    out_low[k] =
        static_cast<int16_t>(Sat16(RshiftRound(AddWrap(out2, out1), 11)));
    out_high[k] =
        static_cast<int16_t>(Sat16(RshiftRound(SubWrap(out2, out1), 11)));
  }
}

void vad_noise_levels(const int32_t* band_energies, VadState* state) {
  int32_t min_coef;
  // Fast adaptation during the first frames.
  if (state->counter < 1000) {
    min_coef = INT16_MAX / ((state->counter >> 4) + 1);
    state->counter++;
  } else {
    min_coef = 0;
  }
  for (int k = 0; k < SILK_VAD_N_BANDS; k++) {
    int32_t nl = state->nl[k];
    const int32_t nrg =
        vad::AddPosSat(band_energies[k], state->noise_level_bias[k]);
    const int32_t inv_nrg = INT32_MAX / nrg;
    int32_t coef;
    if (nrg > Lshift(nl, 3)) {
      coef = vad::kNoiseLevelSmoothCoefQ16 >> 3;
    } else if (nrg < nl) {
      coef = vad::kNoiseLevelSmoothCoefQ16;
    } else {
      coef = Smulwb(Smulww(inv_nrg, nl), vad::kNoiseLevelSmoothCoefQ16 << 1);
    }
    coef = Max32(coef, min_coef);
    state->inv_nl[k] =
        Smlawb(state->inv_nl[k], SubWrap(inv_nrg, state->inv_nl[k]), coef);
    nl = INT32_MAX / state->inv_nl[k];
    state->nl[k] = Min32(nl, 0x00FFFFFF);
  }
}

int voice_activity(SilkEncoderCommon* enc, const int16_t* frame) {
  VadState* st = &enc->vadState;
  const int32_t frame_length = enc->frame_length;
  TARSI_CHECK(SILK_ENC_MAX_FRAME_LENGTH >= frame_length,
              "MAX_FRAME_LENGTH >= psEncC->frame_length");
  TARSI_CHECK(frame_length == 8 * (frame_length >> 3),
              "psEncC->frame_length == 8 * silk_RSHIFT( "
              "psEncC->frame_length, 3 )");

  // Band layout in x: 0-1, 1-2, 2-4 and 4-8 kHz (at 16 kHz).
  const int32_t dec_len1 = frame_length >> 1;
  const int32_t dec_len2 = frame_length >> 2;
  const int32_t dec_len3 = frame_length >> 3;
  int32_t offset[SILK_VAD_N_BANDS];
  offset[0] = 0;
  offset[1] = dec_len3 + dec_len2;
  offset[2] = offset[1] + dec_len3;
  offset[3] = offset[2] + dec_len2;
  int16_t x[SILK_ENC_MAX_FRAME_LENGTH + SILK_ENC_MAX_FRAME_LENGTH / 4];
  split_two_bands(frame, st->ana_state, x, &x[offset[3]], frame_length);
  split_two_bands(x, st->ana_state1, x, &x[offset[2]], dec_len1);
  split_two_bands(x, st->ana_state2, x, &x[offset[1]], dec_len2);

  // First-order high-pass of the lowest band.
  if (dec_len3 > 0) {
    x[dec_len3 - 1] = static_cast<int16_t>(x[dec_len3 - 1] >> 1);
    const int16_t hp_tmp = x[dec_len3 - 1];
    for (int32_t i = dec_len3 - 1; i > 0; i--) {
      x[i - 1] = static_cast<int16_t>(x[i - 1] >> 1);
      x[i] = static_cast<int16_t>(x[i] - x[i - 1]);
    }
    x[0] = static_cast<int16_t>(x[0] - st->hp_state);
    st->hp_state = hp_tmp;
  }

  // Energy per band over four subframes; the look-ahead half counted half.
  int32_t xnrg[SILK_VAD_N_BANDS];
  for (int b = 0; b < SILK_VAD_N_BANDS; b++) {
    const int shift = Min32(SILK_VAD_N_BANDS - b, SILK_VAD_N_BANDS - 1);
    const int32_t band_len = frame_length >> shift;
    const int32_t sub_len = band_len >> 2;
    int32_t sub_off = 0;
    xnrg[b] = st->xnrg_subfr[b];
    int32_t sum_squared = 0;
    for (int s = 0; s < 4; s++) {
      sum_squared = 0;
      for (int32_t i = 0; i < sub_len; i++) {
        const int32_t xt = x[offset[b] + i + sub_off] >> 3;
        sum_squared = Smlabb(sum_squared, xt, xt);
      }
      xnrg[b] = vad::AddPosSat(xnrg[b], s < 3 ? sum_squared : sum_squared >> 1);
      sub_off += sub_len;
    }
    st->xnrg_subfr[b] = sum_squared;
  }

  vad_noise_levels(xnrg, st);

  // Signal-to-noise ratio per band and the spectral tilt.
  int32_t sum_squared = 0;
  int32_t input_tilt = 0;
  int32_t nrg_to_noise_q8[SILK_VAD_N_BANDS];
  for (int b = 0; b < SILK_VAD_N_BANDS; b++) {
    const int32_t speech_nrg = xnrg[b] - st->nl[b];
    if (speech_nrg > 0) {
      if ((xnrg[b] & 0xFF800000) == 0)
        nrg_to_noise_q8[b] = Lshift(xnrg[b], 8) / (st->nl[b] + 1);
      else
        nrg_to_noise_q8[b] = xnrg[b] / ((st->nl[b] >> 8) + 1);
      int32_t snr_q7 = lin_to_log(nrg_to_noise_q8[b]) - 8 * 128;
      sum_squared = Smlabb(sum_squared, snr_q7, snr_q7);
      if (speech_nrg < (1 << 20)) {
        // Low-energy bands weigh less in the tilt.
        snr_q7 = Smulwb(Lshift(sqrt_approx(speech_nrg), 6), snr_q7);
      }
      input_tilt = Smlawb(input_tilt, vad::kTiltWeights[b], snr_q7);
    } else {
      nrg_to_noise_q8[b] = 256;
    }
  }
  sum_squared = sum_squared / SILK_VAD_N_BANDS;
  const int32_t snr_db_q7 = static_cast<int16_t>(3 * sqrt_approx(sum_squared));
  int32_t sa_q15 = sigmoid_q15(Smulwb(vad::kSnrFactorQ16, snr_db_q7) -
                               vad::kNegativeOffsetQ5);
  enc->inputTilt_Q15 = Lshift(sigmoid_q15(input_tilt) - 16384, 1);

  // Scale the activity by the power above the noise.
  int32_t speech_nrg = 0;
  for (int b = 0; b < SILK_VAD_N_BANDS; b++)
    speech_nrg = AddWrap(speech_nrg, (b + 1) * ((xnrg[b] - st->nl[b]) >> 4));
  if (frame_length == 20 * enc->fs_kHz)
    speech_nrg >>= 1;
  if (speech_nrg <= 0) {
    sa_q15 >>= 1;
  } else if (speech_nrg < 16384) {
    speech_nrg = sqrt_approx(Lshift(speech_nrg, 16));
    sa_q15 = Smulwb(32768 + speech_nrg, sa_q15);
  }
  enc->speechActivity_Q8 = Min32(sa_q15 >> 7, 255);

  // A loud frame keeps at least the activity threshold.
  const int32_t per_band_divisor = frame_length / 8;
  int32_t loudest = 0;
  if (per_band_divisor > 0) {
    for (int b = 0; b < SILK_VAD_N_BANDS; b++)
      loudest = Max32(loudest, xnrg[b] / per_band_divisor);
  }
  if (loudest > 0 && static_cast<int16_t>(sqrt_approx(loudest)) >= 21) {
    enc->speechActivity_Q8 = Max32(enc->speechActivity_Q8, kSilkVadLoudFloorQ8);
  }

  // Smoothed energy-to-noise ratios give the per-band quality.
  int32_t smooth_coef_q16 =
      Smulwb(vad::kSnrSmoothCoefQ18, Smulwb(sa_q15, sa_q15));
  if (frame_length == 10 * enc->fs_kHz)
    smooth_coef_q16 >>= 1;
  for (int b = 0; b < SILK_VAD_N_BANDS; b++) {
    st->nrg_ratio_smth_q8[b] =
        Smlawb(st->nrg_ratio_smth_q8[b],
               nrg_to_noise_q8[b] - st->nrg_ratio_smth_q8[b], smooth_coef_q16);
    const int32_t snr_q7 = 3 * (lin_to_log(st->nrg_ratio_smth_q8[b]) - 8 * 128);
    enc->inputQualityBands_Q15[b] = sigmoid_q15((snr_q7 - 16 * 128) >> 4);
  }
  return 0;
}

}  // namespace tarsi_silk
