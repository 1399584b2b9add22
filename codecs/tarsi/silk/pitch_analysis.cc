// Pitch estimation of the SILK encoder in three stages: a coarse search on
// a 4 kHz version of the whitened frame, a refinement with lag contours at
// 8 kHz, and a final contour search at the internal rate.
#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/pitch.h"
#include "codecs/tarsi/silk/frame_analysis.h"
#include "codecs/tarsi/silk/lpc_analysis.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/pitch_analysis.h"
#include "codecs/tarsi/silk/resampler.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {

const int8_t kLagRangeStage3[SILK_PE_MAX_COMPLEX + 1][4][2] = {
    {{-5, 8}, {-1, 6}, {-1, 6}, {-4, 10}},
    {{-6, 10}, {-2, 6}, {-1, 6}, {-5, 10}},
    {{-9, 12}, {-3, 7}, {-2, 7}, {-7, 13}},
};
const int8_t kLagRangeStage3_10ms[2][2] = {{-3, 7}, {-2, 7}};
const int8_t kCbkSearchesStage3[SILK_PE_MAX_COMPLEX + 1] = {16, 24, 34};

namespace pitch_analysis_detail {

constexpr int kSubfrLengthMs = 5;
constexpr int kLtpMemLengthMs = 20;
constexpr int kMaxNbSubfr = 4;
constexpr int kMaxLagMs = 18;
constexpr int kMinLagMs = 2;
constexpr int kSfLength4k = kSubfrLengthMs * 4;
constexpr int kSfLength8k = kSubfrLengthMs * 8;
constexpr int kMinLag4k = kMinLagMs * 4;
constexpr int kMinLag8k = kMinLagMs * 8;
constexpr int kMaxLag4k = kMaxLagMs * 4;
constexpr int kMaxLag8k = kMaxLagMs * 8 - 1;
constexpr int kCstride4k = kMaxLag4k + 1 - kMinLag4k;
constexpr int kCstride8k = kMaxLag8k + 3 - (kMinLag8k - 2);
constexpr int kDCompMin = kMinLag8k - 3;
constexpr int kDCompMax = kMaxLag8k + 4;
constexpr int kDCompStride = kDCompMax - kDCompMin;
constexpr int kDSrchLength = 24;
constexpr int kNbCbksStage2 = 3;
constexpr int kNbCbksStage2Ext = 11;
constexpr int kNbCbksStage2_10ms = 3;
constexpr int kNbCbksStage3Max = 34;
constexpr int kNbCbksStage3_10ms = 12;
constexpr int kScratchSize = 22;
constexpr int kMaxFrameLength = (kLtpMemLengthMs + 4 * kSubfrLengthMs) * 16;
constexpr int kShortLagBiasQ13 = 1638;     // 0.2
constexpr int kPrevLagBiasQ13 = 1638;      // 0.2
constexpr int kFlatContourBiasQ15 = 1638;  // 0.05

struct Stage3Setup {
  const int8_t* range;
  const int8_t* cb;
  int nb_cbk_search;
  int cbk_size;
};

Stage3Setup SetupStage3(int nb_subfr, int complexity) {
  if (nb_subfr == kMaxNbSubfr) {
    return {&kLagRangeStage3[complexity][0][0], &kCbLagsStage3[0][0],
            kCbkSearchesStage3[complexity], kNbCbksStage3Max};
  }
  return {&kLagRangeStage3_10ms[0][0], &kCbLagsStage3_10ms[0][0],
          kNbCbksStage3_10ms, kNbCbksStage3_10ms};
}

}  // namespace pitch_analysis_detail

void resample_down_2(int32_t* s, int16_t* out, const int16_t* in, int in_len) {
  constexpr int32_t kCoef0 = 9872;
  constexpr int32_t kCoef1 = 39809 - 65536;
  const int len2 = in_len >> 1;
  for (int k = 0; k < len2; k++) {
    int32_t in32 = Lshift(in[2 * k], 10);
    int32_t y = SubWrap(in32, s[0]);
    int32_t x = Smlawb(y, y, kCoef1);
    int32_t out32 = AddWrap(s[0], x);
    s[0] = AddWrap(in32, x);
    in32 = Lshift(in[2 * k + 1], 10);
    y = SubWrap(in32, s[1]);
    x = Smulwb(y, kCoef0);
    out32 = AddWrap(out32, s[1]);
    out32 = AddWrap(out32, x);
    s[1] = AddWrap(in32, x);
    out[k] = static_cast<int16_t>(Sat16(RshiftRound(out32, 11)));
  }
}

void resample_down_2_3(int32_t* s,
                       int16_t* out,
                       const int16_t* in,
                       int in_len) {
  constexpr int kOrderFir = 4;
  constexpr int kMaxBatch = 480;
  int32_t buf[kMaxBatch + kOrderFir];
  memcpy(buf, s, kOrderFir * sizeof(int32_t));
  int n_in = 0;
  for (;;) {
    n_in = in_len < kMaxBatch ? in_len : kMaxBatch;
    resampler_ar2(&s[kOrderFir], &buf[kOrderFir], in, kResampler2_3CoefsLq,
                  n_in);
    const int32_t* p = buf;
    int counter = n_in;
    while (counter > 2) {
      int32_t res_q6 = Smulwb(p[0], kResampler2_3CoefsLq[2]);
      res_q6 = Smlawb(res_q6, p[1], kResampler2_3CoefsLq[3]);
      res_q6 = Smlawb(res_q6, p[2], kResampler2_3CoefsLq[5]);
      res_q6 = Smlawb(res_q6, p[3], kResampler2_3CoefsLq[4]);
      *out++ = static_cast<int16_t>(Sat16(RshiftRound(res_q6, 6)));
      res_q6 = Smulwb(p[1], kResampler2_3CoefsLq[4]);
      res_q6 = Smlawb(res_q6, p[2], kResampler2_3CoefsLq[5]);
      res_q6 = Smlawb(res_q6, p[3], kResampler2_3CoefsLq[3]);
      res_q6 = Smlawb(res_q6, p[4], kResampler2_3CoefsLq[2]);
      *out++ = static_cast<int16_t>(Sat16(RshiftRound(res_q6, 6)));
      p += 3;
      counter -= 3;
    }
    in += n_in;
    in_len -= n_in;
    if (in_len > 0)
      memcpy(buf, &buf[n_in], kOrderFir * sizeof(int32_t));
    else
      break;
  }
  memcpy(s, &buf[n_in], kOrderFir * sizeof(int32_t));
}

void pitch_stage3_correlations(int32_t* cross_corr_st3,
                               const int16_t* frame,
                               int start_lag,
                               int sf_length,
                               int nb_subfr,
                               int complexity,
                               int arch) {
  namespace d = pitch_analysis_detail;
  const d::Stage3Setup st = d::SetupStage3(nb_subfr, complexity);
  int32_t scratch[d::kScratchSize];
  int32_t xcorr32[d::kScratchSize];
  const int16_t* target = &frame[sf_length << 2];
  for (int k = 0; k < nb_subfr; k++) {
    const int lag_low = st.range[k * 2];
    const int lag_high = st.range[k * 2 + 1];
    TARSI_CHECK(lag_high - lag_low + 1 <= d::kScratchSize,
                "lag_high-lag_low+1 <= SCRATCH_SIZE");
    pitch_cross_correlation(target, target - start_lag - lag_high, xcorr32,
                            sf_length, lag_high - lag_low + 1, arch);
    int lag_counter = 0;
    for (int j = lag_low; j <= lag_high; j++)
      scratch[lag_counter++] = xcorr32[lag_high - j];
    for (int i = 0; i < st.nb_cbk_search; i++) {
      const int idx = st.cb[k * st.cbk_size + i] - lag_low;
      for (int j = 0; j < SILK_PE_NB_STAGE3_LAGS; j++) {
        cross_corr_st3[(k * st.nb_cbk_search + i) * SILK_PE_NB_STAGE3_LAGS +
                       j] = scratch[idx + j];
      }
    }
    target += sf_length;
  }
}

void pitch_stage3_energies(int32_t* energies_st3,
                           const int16_t* frame,
                           int start_lag,
                           int sf_length,
                           int nb_subfr,
                           int complexity,
                           int arch) {
  namespace d = pitch_analysis_detail;
  const d::Stage3Setup st = d::SetupStage3(nb_subfr, complexity);
  int32_t scratch[d::kScratchSize];
  const int16_t* target = &frame[sf_length << 2];
  for (int k = 0; k < nb_subfr; k++) {
    const int lag_low = st.range[k * 2];
    const int lag_high = st.range[k * 2 + 1];
    const int16_t* basis = target - (start_lag + lag_low);
    int32_t energy = inner_product_int16(basis, basis, sf_length, arch);
    int lag_counter = 0;
    scratch[lag_counter++] = energy;
    const int lag_diff = lag_high - lag_low + 1;
    for (int i = 1; i < lag_diff; i++) {
      energy =
          SubWrap(energy, Smulbb(basis[sf_length - i], basis[sf_length - i]));
      energy = AddSat32(energy, Smulbb(basis[-i], basis[-i]));
      scratch[lag_counter++] = energy;
    }
    for (int i = 0; i < st.nb_cbk_search; i++) {
      const int idx = st.cb[k * st.cbk_size + i] - lag_low;
      for (int j = 0; j < SILK_PE_NB_STAGE3_LAGS; j++) {
        energies_st3[(k * st.nb_cbk_search + i) * SILK_PE_NB_STAGE3_LAGS + j] =
            scratch[idx + j];
      }
    }
    target += sf_length;
  }
}

int pitch_analysis(const int16_t* frame_unscaled,
                   int32_t* pitch_out,
                   int16_t* lag_index,
                   int8_t* contour_index,
                   int32_t* ltp_corr_q15,
                   int prev_lag,
                   int32_t search_thres1_q16,
                   int search_thres2_q13,
                   int fs_khz,
                   int complexity,
                   int nb_subfr,
                   int arch) {
  namespace d = pitch_analysis_detail;
  TARSI_CHECK(fs_khz == 8 || fs_khz == 12 || fs_khz == 16,
              "Fs_kHz == 8 || Fs_kHz == 12 || Fs_kHz == 16");
  TARSI_CHECK(complexity >= SILK_PE_MIN_COMPLEX,
              "complexity >= SILK_PE_MIN_COMPLEX");
  TARSI_CHECK(complexity <= SILK_PE_MAX_COMPLEX,
              "complexity <= SILK_PE_MAX_COMPLEX");
  const int frame_length =
      (d::kLtpMemLengthMs + nb_subfr * d::kSubfrLengthMs) * fs_khz;
  const int frame_length_4k =
      (d::kLtpMemLengthMs + nb_subfr * d::kSubfrLengthMs) * 4;
  const int frame_length_8k =
      (d::kLtpMemLengthMs + nb_subfr * d::kSubfrLengthMs) * 8;
  const int sf_length = d::kSubfrLengthMs * fs_khz;
  const int min_lag = d::kMinLagMs * fs_khz;
  const int max_lag = d::kMaxLagMs * fs_khz - 1;

  auto unvoiced = [&]() {
    for (int k = 0; k < nb_subfr; k++)
      pitch_out[k] = 0;
    *ltp_corr_q15 = 0;
    *lag_index = 0;
    *contour_index = 0;
    return 1;
  };

  // Scale the input down when needed, keeping two bits of headroom.
  int16_t frame_scaled[d::kMaxFrameLength];
  const int16_t* frame = frame_unscaled;
  int32_t energy;
  int shift;
  SumSqrShift(&energy, &shift, frame_unscaled, frame_length);
  shift += 3 - Clz32(energy);
  if (shift > 0) {
    shift = (shift + 1) >> 1;
    for (int i = 0; i < frame_length; i++)
      frame_scaled[i] = static_cast<int16_t>(frame_unscaled[i] >> shift);
    frame = frame_scaled;
  }

  int32_t filt_state[6];
  int16_t frame_8k_buf[d::kMaxFrameLength / 2];
  const int16_t* frame_8k = frame;
  if (fs_khz == 16) {
    memset(filt_state, 0, 2 * sizeof(int32_t));
    resample_down_2(filt_state, frame_8k_buf, frame, frame_length);
    frame_8k = frame_8k_buf;
  } else if (fs_khz == 12) {
    memset(filt_state, 0, 6 * sizeof(int32_t));
    resample_down_2_3(filt_state, frame_8k_buf, frame, frame_length);
    frame_8k = frame_8k_buf;
  }
  memset(filt_state, 0, 2 * sizeof(int32_t));
  int16_t frame_4k[d::kMaxFrameLength / 4];
  resample_down_2(filt_state, frame_4k, frame_8k, frame_length_8k);
  for (int i = frame_length_4k - 1; i > 0; i--)
    frame_4k[i] = static_cast<int16_t>(Sat16(frame_4k[i] + frame_4k[i - 1]));

  // First stage at 4 kHz.
  int16_t c[d::kMaxNbSubfr * d::kCstride8k];
  int32_t xcorr32[d::kMaxLag4k - d::kMinLag4k + 1];
  memset(c, 0, (nb_subfr >> 1) * d::kCstride4k * sizeof(int16_t));
  const int16_t* target = &frame_4k[d::kSfLength4k << 2];
  for (int k = 0; k < nb_subfr >> 1; k++) {
    const int16_t* basis = target - d::kMinLag4k;
    pitch_cross_correlation(target, target - d::kMaxLag4k, xcorr32,
                            d::kSfLength8k, d::kMaxLag4k - d::kMinLag4k + 1,
                            arch);
    int32_t cross_corr = xcorr32[d::kMaxLag4k - d::kMinLag4k];
    int32_t normalizer =
        inner_product_int16(target, target, d::kSfLength8k, arch);
    normalizer = AddWrap(
        normalizer, inner_product_int16(basis, basis, d::kSfLength8k, arch));
    normalizer = AddWrap(normalizer, Smulbb(d::kSfLength8k, 4000));
    c[k * d::kCstride4k] =
        static_cast<int16_t>(Div32VarQ(cross_corr, normalizer, 13 + 1));
    for (int dd = d::kMinLag4k + 1; dd <= d::kMaxLag4k; dd++) {
      basis--;
      cross_corr = xcorr32[d::kMaxLag4k - dd];
      normalizer = AddWrap(
          normalizer, Smulbb(basis[0], basis[0]) -
                          Smulbb(basis[d::kSfLength8k], basis[d::kSfLength8k]));
      c[k * d::kCstride4k + dd - d::kMinLag4k] =
          static_cast<int16_t>(Div32VarQ(cross_corr, normalizer, 13 + 1));
    }
    target += d::kSfLength8k;
  }
  // Combine the two halves and favour short lags.
  if (nb_subfr == d::kMaxNbSubfr) {
    for (int i = d::kMaxLag4k; i >= d::kMinLag4k; i--) {
      int32_t sum = static_cast<int32_t>(c[i - d::kMinLag4k]) +
                    c[d::kCstride4k + i - d::kMinLag4k];
      sum = Smlawb(sum, sum, Lshift(-i, 4));
      c[i - d::kMinLag4k] = static_cast<int16_t>(sum);
    }
  } else {
    for (int i = d::kMaxLag4k; i >= d::kMinLag4k; i--) {
      int32_t sum = Lshift(c[i - d::kMinLag4k], 1);
      sum = Smlawb(sum, sum, Lshift(-i, 4));
      c[i - d::kMinLag4k] = static_cast<int16_t>(sum);
    }
  }
  int length_d_srch = 4 + (complexity << 1);
  TARSI_CHECK(3 * length_d_srch <= d::kDSrchLength,
              "3 * length_d_srch <= PE_D_SRCH_LENGTH");
  int d_srch[d::kDSrchLength];
  sort_decreasing_partial_int16(c, d_srch, d::kCstride4k, length_d_srch);
  const int32_t cmax = c[0];
  if (cmax < 3277)  // 0.2 in Q14
    return unvoiced();
  const int32_t threshold = Smulwb(search_thres1_q16, cmax);
  for (int i = 0; i < length_d_srch; i++) {
    if (c[i] > threshold) {
      d_srch[i] = (d_srch[i] + d::kMinLag4k) << 1;
    } else {
      length_d_srch = i;
      break;
    }
  }
  TARSI_CHECK(length_d_srch > 0, "length_d_srch > 0");
  int16_t d_comp[d::kDCompStride];
  memset(d_comp, 0, sizeof(d_comp));
  for (int i = 0; i < length_d_srch; i++)
    d_comp[d_srch[i] - d::kDCompMin] = 1;
  for (int i = d::kDCompMax - 1; i >= d::kMinLag8k; i--) {
    d_comp[i - d::kDCompMin] = static_cast<int16_t>(
        d_comp[i - d::kDCompMin] + d_comp[i - 1 - d::kDCompMin] +
        d_comp[i - 2 - d::kDCompMin]);
  }
  length_d_srch = 0;
  for (int i = d::kMinLag8k; i < d::kMaxLag8k + 1; i++) {
    if (d_comp[i + 1 - d::kDCompMin] > 0)
      d_srch[length_d_srch++] = i;
  }
  for (int i = d::kDCompMax - 1; i >= d::kMinLag8k; i--) {
    d_comp[i - d::kDCompMin] = static_cast<int16_t>(
        d_comp[i - d::kDCompMin] + d_comp[i - 1 - d::kDCompMin] +
        d_comp[i - 2 - d::kDCompMin] + d_comp[i - 3 - d::kDCompMin]);
  }
  int length_d_comp = 0;
  for (int i = d::kMinLag8k; i < d::kDCompMax; i++) {
    if (d_comp[i - d::kDCompMin] > 0)
      d_comp[length_d_comp++] = static_cast<int16_t>(i - 2);
  }

  // Second stage at 8 kHz on the lags that passed the first.
  memset(c, 0, nb_subfr * d::kCstride8k * sizeof(int16_t));
  target = &frame_8k[d::kLtpMemLengthMs * 8];
  for (int k = 0; k < nb_subfr; k++) {
    const int32_t energy_target =
        AddWrap(inner_product_int16(target, target, d::kSfLength8k, arch), 1);
    for (int j = 0; j < length_d_comp; j++) {
      const int dd = d_comp[j];
      const int16_t* basis = target - dd;
      const int32_t cross_corr =
          inner_product_int16(target, basis, d::kSfLength8k, arch);
      int16_t& cell = c[k * d::kCstride8k + dd - (d::kMinLag8k - 2)];
      if (cross_corr > 0) {
        const int32_t energy_basis =
            inner_product_int16(basis, basis, d::kSfLength8k, arch);
        cell = static_cast<int16_t>(Div32VarQ(
            cross_corr, AddWrap(energy_target, energy_basis), 13 + 1));
      } else {
        cell = 0;
      }
    }
    target += d::kSfLength8k;
  }

  int32_t cc_max = INT32_MIN;
  int32_t cc_max_b = INT32_MIN;
  int cb_imax = 0;
  int lag = -1;
  int32_t prev_lag_log2_q7 = 0;
  if (prev_lag > 0) {
    if (fs_khz == 12)
      prev_lag = (prev_lag << 1) / 3;
    else if (fs_khz == 16)
      prev_lag >>= 1;
    prev_lag_log2_q7 = lin_to_log(prev_lag);
  }
  int cbk_size;
  int nb_cbk_search;
  const int8_t* lag_cb;
  if (nb_subfr == d::kMaxNbSubfr) {
    cbk_size = d::kNbCbksStage2Ext;
    lag_cb = &kCbLagsStage2[0][0];
    nb_cbk_search = (fs_khz == 8 && complexity > SILK_PE_MIN_COMPLEX)
                        ? d::kNbCbksStage2Ext
                        : d::kNbCbksStage2;
  } else {
    cbk_size = d::kNbCbksStage2_10ms;
    lag_cb = &kCbLagsStage2_10ms[0][0];
    nb_cbk_search = d::kNbCbksStage2_10ms;
  }
  int32_t cc[d::kNbCbksStage2Ext];
  for (int k = 0; k < length_d_srch; k++) {
    const int dd = d_srch[k];
    for (int j = 0; j < nb_cbk_search; j++) {
      cc[j] = 0;
      for (int i = 0; i < nb_subfr; i++) {
        const int d_subfr = dd + lag_cb[i * cbk_size + j];
        cc[j] += c[i * d::kCstride8k + d_subfr - (d::kMinLag8k - 2)];
      }
    }
    int32_t cc_max_new = INT32_MIN;
    int cb_imax_new = 0;
    for (int i = 0; i < nb_cbk_search; i++) {
      if (cc[i] > cc_max_new) {
        cc_max_new = cc[i];
        cb_imax_new = i;
      }
    }
    const int32_t lag_log2_q7 = lin_to_log(dd);
    int32_t cc_max_new_b =
        cc_max_new - (Smulbb(nb_subfr * d::kShortLagBiasQ13, lag_log2_q7) >> 7);
    if (prev_lag > 0) {
      int32_t delta = lag_log2_q7 - prev_lag_log2_q7;
      delta = Smulbb(delta, delta) >> 7;
      int32_t prev_lag_bias_q13 =
          Smulbb(nb_subfr * d::kPrevLagBiasQ13, *ltp_corr_q15) >> 15;
      prev_lag_bias_q13 = MulWrap(prev_lag_bias_q13, delta) / (delta + 64);
      cc_max_new_b -= prev_lag_bias_q13;
    }
    if (cc_max_new_b > cc_max_b &&
        cc_max_new > Smulbb(nb_subfr, search_thres2_q13) &&
        kCbLagsStage2[0][cb_imax_new] <= d::kMinLag8k) {
      cc_max_b = cc_max_new_b;
      cc_max = cc_max_new;
      lag = dd;
      cb_imax = cb_imax_new;
    }
  }
  if (lag == -1)
    return unvoiced();

  *ltp_corr_q15 = Lshift(cc_max / nb_subfr, 2);
  if (fs_khz > 8) {
    const int cb_imax_old = cb_imax;
    if (fs_khz == 12)
      lag = Smulbb(lag, 3) >> 1;
    else
      lag = lag << 1;
    lag = Limit(lag, min_lag, max_lag);
    const int start_lag = lag - 2 > min_lag ? lag - 2 : min_lag;
    const int end_lag = lag + 2 < max_lag ? lag + 2 : max_lag;
    int lag_new = lag;
    cb_imax = 0;
    cc_max = INT32_MIN;
    for (int k = 0; k < nb_subfr; k++)
      pitch_out[k] = lag + 2 * kCbLagsStage2[k][cb_imax_old];
    const d::Stage3Setup st = d::SetupStage3(nb_subfr, complexity);
    int32_t energies_st3[d::kMaxNbSubfr * d::kNbCbksStage3Max *
                         SILK_PE_NB_STAGE3_LAGS];
    int32_t cross_corr_st3[d::kMaxNbSubfr * d::kNbCbksStage3Max *
                           SILK_PE_NB_STAGE3_LAGS];
    pitch_stage3_correlations(cross_corr_st3, frame, start_lag, sf_length,
                              nb_subfr, complexity, arch);
    pitch_stage3_energies(energies_st3, frame, start_lag, sf_length, nb_subfr,
                          complexity, arch);
    int lag_counter = 0;
    const int32_t contour_bias_q15 = d::kFlatContourBiasQ15 / lag;
    target = &frame[d::kLtpMemLengthMs * fs_khz];
    const int32_t energy_target = AddWrap(
        inner_product_int16(target, target, nb_subfr * sf_length, arch), 1);
    for (int dd = start_lag; dd <= end_lag; dd++) {
      for (int j = 0; j < st.nb_cbk_search; j++) {
        int32_t cross_corr = 0;
        int32_t en = energy_target;
        for (int k = 0; k < nb_subfr; k++) {
          const int cell =
              (k * st.nb_cbk_search + j) * SILK_PE_NB_STAGE3_LAGS + lag_counter;
          cross_corr = AddWrap(cross_corr, cross_corr_st3[cell]);
          en = AddWrap(en, energies_st3[cell]);
        }
        int32_t cc_max_new = 0;
        if (cross_corr > 0) {
          cc_max_new = Div32VarQ(cross_corr, en, 13 + 1);
          const int32_t diff = INT16_MAX - MulWrap(contour_bias_q15, j);
          cc_max_new = Smulwb(cc_max_new, diff);
        }
        if (cc_max_new > cc_max && dd + kCbLagsStage3[0][j] <= max_lag) {
          cc_max = cc_max_new;
          lag_new = dd;
          cb_imax = j;
        }
      }
      lag_counter++;
    }
    for (int k = 0; k < nb_subfr; k++) {
      pitch_out[k] = lag_new + st.cb[k * st.cbk_size + cb_imax];
      pitch_out[k] = Limit(pitch_out[k], min_lag, d::kMaxLagMs * fs_khz);
    }
    *lag_index = static_cast<int16_t>(lag_new - min_lag);
    *contour_index = static_cast<int8_t>(cb_imax);
  } else {
    for (int k = 0; k < nb_subfr; k++) {
      pitch_out[k] = lag + lag_cb[k * cbk_size + cb_imax];
      pitch_out[k] = Limit(pitch_out[k], d::kMinLag8k, d::kMaxLagMs * 8);
    }
    *lag_index = static_cast<int16_t>(lag - d::kMinLag8k);
    *contour_index = static_cast<int8_t>(cb_imax);
  }
  TARSI_CHECK(*lag_index >= 0, "*lagIndex >= 0");
  return 0;
}

}  // namespace tarsi_silk
