#include "codecs/tarsi/silk/decode_indices.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/silk/nlsf.h"
#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace decode_indices {

constexpr int kShellFrameLength = 16;
constexpr int kMaxPulses = 16;
constexpr int kRateLevels = 10;
constexpr int kQuantMaxAmplitude = 4;
constexpr int kLevelsQGain = 64;
constexpr int kMinDeltaGainQuant = -4;
constexpr int kMaxDeltaGainQuant = 36;
constexpr int32_t kInvScaleQ16 = 1907825;
constexpr int32_t kGainOffset = 2090;

void DecodeSplit(int16_t* child1,
                 int16_t* child2,
                 RangeDecoder* rd,
                 int p,
                 const uint8_t* table) {
  if (p > 0) {
    child1[0] = static_cast<int16_t>(
        range_dec_icdf(rd, &table[kShellCodeTableOffsets[p]], 8));
    child2[0] = static_cast<int16_t>(p - child1[0]);
  } else {
    child1[0] = 0;
    child2[0] = 0;
  }
}

void shell_decode(int16_t* p0, RangeDecoder* rd, int pulses4) {
  int16_t p3[2], p2[4], p1[8];
  DecodeSplit(&p3[0], &p3[1], rd, pulses4, kShellCodeTable3);
  DecodeSplit(&p2[0], &p2[1], rd, p3[0], kShellCodeTable2);
  DecodeSplit(&p1[0], &p1[1], rd, p2[0], kShellCodeTable1);
  DecodeSplit(&p0[0], &p0[1], rd, p1[0], kShellCodeTable0);
  DecodeSplit(&p0[2], &p0[3], rd, p1[1], kShellCodeTable0);
  DecodeSplit(&p1[2], &p1[3], rd, p2[1], kShellCodeTable1);
  DecodeSplit(&p0[4], &p0[5], rd, p1[2], kShellCodeTable0);
  DecodeSplit(&p0[6], &p0[7], rd, p1[3], kShellCodeTable0);
  DecodeSplit(&p2[2], &p2[3], rd, p3[1], kShellCodeTable2);
  DecodeSplit(&p1[4], &p1[5], rd, p2[2], kShellCodeTable1);
  DecodeSplit(&p0[8], &p0[9], rd, p1[4], kShellCodeTable0);
  DecodeSplit(&p0[10], &p0[11], rd, p1[5], kShellCodeTable0);
  DecodeSplit(&p1[6], &p1[7], rd, p2[3], kShellCodeTable1);
  DecodeSplit(&p0[12], &p0[13], rd, p1[6], kShellCodeTable0);
  DecodeSplit(&p0[14], &p0[15], rd, p1[7], kShellCodeTable0);
}

void DecodeSigns(RangeDecoder* rd,
                 int16_t* pulses,
                 int length,
                 int signal_type,
                 int quant_offset_type,
                 const int* sum_pulses) {
  uint8_t icdf[2];
  icdf[1] = 0;
  int16_t* q = pulses;
  const uint8_t* icdf_ptr =
      &kSignIcdf[7 * (quant_offset_type + (signal_type << 1))];
  length = (length + kShellFrameLength / 2) >> 4;
  for (int i = 0; i < length; i++) {
    const int p = sum_pulses[i];
    if (p > 0) {
      icdf[0] = icdf_ptr[Min32(p & 0x1F, 6)];
      for (int j = 0; j < kShellFrameLength; j++) {
        if (q[j] > 0)
          q[j] = static_cast<int16_t>(q[j] *
                                      ((range_dec_icdf(rd, icdf, 8) << 1) - 1));
      }
    }
    q += kShellFrameLength;
  }
}

}  // namespace decode_indices

void tarsi_silk_decode_indices(SilkDecoderState* dec,
                               RangeDecoder* rd,
                               int frame_index,
                               int decode_lbrr,
                               int cond_coding) {
  using decode_indices::kQuantMaxAmplitude;
  SideInfoIndices* ind = &dec->indices;
  int ix;
  if (decode_lbrr || dec->vad_flags[frame_index])
    ix = range_dec_icdf(rd, kTypeOffsetVadIcdf, 8) + 2;
  else
    ix = range_dec_icdf(rd, kTypeOffsetNoVadIcdf, 8);
  ind->signal_type = static_cast<int8_t>(ix >> 1);
  ind->quant_offset_type = static_cast<int8_t>(ix & 1);

  if (cond_coding == SILK_CODE_CONDITIONALLY) {
    ind->gains_indices[0] =
        static_cast<int8_t>(range_dec_icdf(rd, kDeltaGainIcdf, 8));
  } else {
    ind->gains_indices[0] = static_cast<int8_t>(
        range_dec_icdf(rd, kGainIcdf[ind->signal_type], 8) << 3);
    ind->gains_indices[0] = static_cast<int8_t>(
        ind->gains_indices[0] + range_dec_icdf(rd, kUniform8Icdf, 8));
  }
  for (int i = 1; i < dec->nb_subfr; i++)
    ind->gains_indices[i] =
        static_cast<int8_t>(range_dec_icdf(rd, kDeltaGainIcdf, 8));

  const NlsfCodebook* cb = dec->nlsf_cb;
  ind->nlsf_indices[0] = static_cast<int8_t>(range_dec_icdf(
      rd, &cb->cb1_icdf[(ind->signal_type >> 1) * cb->n_vectors], 8));
  int16_t ec_ix[SILK_MAX_LPC_ORDER];
  uint8_t pred_q8[SILK_MAX_LPC_ORDER];
  nlsf_unpack(ec_ix, pred_q8, cb, ind->nlsf_indices[0]);
  for (int i = 0; i < cb->order; i++) {
    ix = range_dec_icdf(rd, &cb->ec_icdf[ec_ix[i]], 8);
    if (ix == 0)
      ix -= range_dec_icdf(rd, kNlsfExtIcdf, 8);
    else if (ix == 2 * kQuantMaxAmplitude)
      ix += range_dec_icdf(rd, kNlsfExtIcdf, 8);
    ind->nlsf_indices[i + 1] = static_cast<int8_t>(ix - kQuantMaxAmplitude);
  }

  if (dec->nb_subfr == SILK_MAX_NB_SUBFR)
    ind->nlsf_interp_coef_q2 = static_cast<int8_t>(
        range_dec_icdf(rd, kNlsfInterpolationFactorIcdf, 8));
  else
    ind->nlsf_interp_coef_q2 = 4;

  if (ind->signal_type == SILK_TYPE_VOICED) {
    bool absolute = true;
    if (cond_coding == SILK_CODE_CONDITIONALLY &&
        dec->ec_prev_signal_type == SILK_TYPE_VOICED) {
      int delta = range_dec_icdf(rd, kPitchDeltaIcdf, 8);
      if (delta > 0) {
        delta -= 9;
        ind->lag_index = static_cast<int16_t>(dec->ec_prev_lag_index + delta);
        absolute = false;
      }
    }
    if (absolute) {
      ind->lag_index = static_cast<int16_t>(
          range_dec_icdf(rd, kPitchLagIcdf, 8) * (dec->fs_kHz >> 1));
      ind->lag_index = static_cast<int16_t>(
          ind->lag_index + range_dec_icdf(rd, dec->pitch_lag_low_bits_icdf, 8));
    }
    if (!dec->enable_mdc)
      dec->ec_prev_lag_index = ind->lag_index;
    ind->contour_index =
        static_cast<int8_t>(range_dec_icdf(rd, dec->pitch_contour_icdf, 8));
    ind->per_index =
        static_cast<int8_t>(range_dec_icdf(rd, kLtpPerIndexIcdf, 8));
    for (int k = 0; k < dec->nb_subfr; k++)
      ind->ltp_index[k] = static_cast<int8_t>(
          range_dec_icdf(rd, kLtpGainIcdfPtrs[ind->per_index], 8));
    if (cond_coding == SILK_CODE_INDEPENDENTLY)
      ind->ltp_scale_index =
          static_cast<int8_t>(range_dec_icdf(rd, kLtpScaleIcdf, 8));
    else
      ind->ltp_scale_index = 0;
  }
  if (!dec->enable_mdc)
    dec->ec_prev_signal_type = ind->signal_type;
  ind->seed = static_cast<int8_t>(range_dec_icdf(rd, kUniform4Icdf, 8));
}

void tarsi_silk_decode_pulses(RangeDecoder* rd,
                              int16_t* pulses,
                              int signal_type,
                              int quant_offset_type,
                              int frame_length) {
  using decode_indices::kMaxPulses;
  using decode_indices::kRateLevels;
  using decode_indices::kShellFrameLength;
  int sum_pulses[32];
  int n_lshifts[32];
  const int rate_level =
      range_dec_icdf(rd, kRateLevelsIcdf[signal_type >> 1], 8);
  int iter = frame_length >> 4;
  if (iter * kShellFrameLength < frame_length) {
    TARSI_CHECK(frame_length == 12 * 10, "frame_length == 12 * 10");
    iter++;
  }
  const uint8_t* cdf = kPulsesPerBlockIcdf[rate_level];
  for (int i = 0; i < iter; i++) {
    n_lshifts[i] = 0;
    sum_pulses[i] = range_dec_icdf(rd, cdf, 8);
    while (sum_pulses[i] == kMaxPulses + 1) {
      n_lshifts[i]++;
      sum_pulses[i] = range_dec_icdf(
          rd, kPulsesPerBlockIcdf[kRateLevels - 1] + (n_lshifts[i] == 10), 8);
    }
  }
  for (int i = 0; i < iter; i++) {
    if (sum_pulses[i] > 0)
      decode_indices::shell_decode(&pulses[i * kShellFrameLength], rd,
                                   sum_pulses[i]);
    else
      memset(&pulses[i * kShellFrameLength], 0,
             kShellFrameLength * sizeof(int16_t));
  }
  for (int i = 0; i < iter; i++) {
    if (n_lshifts[i] > 0) {
      const int nls = n_lshifts[i];
      int16_t* p = &pulses[i * kShellFrameLength];
      for (int k = 0; k < kShellFrameLength; k++) {
        int abs_q = p[k];
        for (int j = 0; j < nls; j++) {
          abs_q = abs_q << 1;
          abs_q += range_dec_icdf(rd, kLsbIcdf, 8);
        }
        p[k] = static_cast<int16_t>(abs_q);
      }
      sum_pulses[i] |= nls << 5;
    }
  }
  decode_indices::DecodeSigns(rd, pulses, frame_length, signal_type,
                              quant_offset_type, sum_pulses);
}

void tarsi_silk_gains_dequant(int32_t* gain_q16,
                              const int8_t* ind,
                              int8_t* prev_ind,
                              int32_t /*unused*/,
                              int32_t* mdc_out,
                              int mdc_flag,
                              int conditional,
                              int nb_subfr) {
  using decode_indices::kLevelsQGain;
  for (int k = 0; k < nb_subfr; k++) {
    int32_t prev = *prev_ind;
    if (k == 0 && conditional == 0) {
      prev = Max32(ind[k], prev - 16);
    } else {
      const int32_t ind_tmp = ind[k] + decode_indices::kMinDeltaGainQuant;
      const int32_t threshold =
          2 * decode_indices::kMaxDeltaGainQuant - kLevelsQGain + prev;
      if (ind_tmp > threshold)
        prev += (ind_tmp << 1) - threshold;
      else
        prev += ind_tmp;
    }
    prev = Limit(prev, 0, kLevelsQGain - 1);
    *prev_ind = static_cast<int8_t>(prev);
    gain_q16[k] = Log2Lin(Min32(Smulwb(decode_indices::kInvScaleQ16, prev) +
                                    decode_indices::kGainOffset,
                                3967));
  }
  if (mdc_out != nullptr)
    *mdc_out = mdc_flag == 1 ? 131072 : 0;
}

int32_t tarsi_silk_gains_id(const int8_t* ind, int nb_subfr) {
  int32_t id = 0;
  for (int k = 0; k < nb_subfr; k++)
    id = AddWrap(ind[k], Lshift(id, 8));
  return id;
}

void decode_pitch(int16_t lag_index,
                  int8_t contour_index,
                  int32_t* pitch_lags,
                  int fs_khz,
                  int nb_subfr) {
  const int8_t* cb;
  int cbk_size;
  if (fs_khz == 8) {
    if (nb_subfr == SILK_MAX_NB_SUBFR) {
      cb = &kCbLagsStage2[0][0];
      cbk_size = 11;
    } else {
      cb = &kCbLagsStage2_10ms[0][0];
      cbk_size = 3;
    }
  } else {
    if (nb_subfr == SILK_MAX_NB_SUBFR) {
      cb = &kCbLagsStage3[0][0];
      cbk_size = 34;
    } else {
      cb = &kCbLagsStage3_10ms[0][0];
      cbk_size = 12;
    }
  }
  const int min_lag = 2 * fs_khz;
  const int max_lag = 18 * fs_khz;
  const int lag = min_lag + lag_index;
  for (int k = 0; k < nb_subfr; k++) {
    pitch_lags[k] = lag + cb[k * cbk_size + contour_index];
    pitch_lags[k] = Limit(pitch_lags[k], min_lag, max_lag);
  }
}

}  // namespace tarsi_silk
