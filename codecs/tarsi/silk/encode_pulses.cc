#include "codecs/tarsi/silk/encode_pulses.h"

#include <cstring>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/silk/sigproc.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {
namespace encode_pulses {

constexpr int kShellFrameLength = 16;
constexpr int kMaxPulses = 16;
constexpr int kRateLevels = 10;
constexpr int kLevelsQGain = 64;
constexpr int kMinDeltaGainQuant = -4;
constexpr int kMaxDeltaGainQuant = 36;
constexpr int32_t kScaleQ16 = 2251;
constexpr int32_t kInvScaleQ16 = 1907825;
constexpr int32_t kGainOffset = 2090;

int CombineAndCheck(int* out, const int* in, int max_pulses, int len) {
  for (int k = 0; k < len; k++) {
    const int sum = in[2 * k] + in[2 * k + 1];
    if (sum > max_pulses)
      return 1;
    out[k] = sum;
  }
  return 0;
}

void EncodeSplit(RangeEncoder* enc, int child1, int p, const uint8_t* table) {
  if (p > 0)
    range_enc_icdf(enc, child1, &table[kShellCodeTableOffsets[p]], 8);
}

void EncodeSigns(RangeEncoder* enc,
                 const int8_t* pulses,
                 int length,
                 int signal_type,
                 int quant_offset_type,
                 const int* sum_pulses) {
  uint8_t icdf[2];
  icdf[1] = 0;
  const uint8_t* icdf_ptr =
      &kSignIcdf[7 * (quant_offset_type + (signal_type << 1))];
  length = (length + kShellFrameLength / 2) >> 4;
  const int8_t* q = pulses;
  for (int i = 0; i < length; i++) {
    const int p = sum_pulses[i];
    if (p > 0) {
      icdf[0] = icdf_ptr[Min32(p & 0x1F, 6)];
      for (int j = 0; j < kShellFrameLength; j++)
        if (q[j] != 0)
          range_enc_icdf(enc, q[j] > 0 ? 1 : 0, icdf, 8);
    }
    q += kShellFrameLength;
  }
}

}  // namespace encode_pulses

void shell_encode(RangeEncoder* enc, const int* p0) {
  using encode_pulses::EncodeSplit;
  int p1[8], p2[4], p3[2], p4;
  for (int k = 0; k < 8; k++)
    p1[k] = p0[2 * k] + p0[2 * k + 1];
  for (int k = 0; k < 4; k++)
    p2[k] = p1[2 * k] + p1[2 * k + 1];
  for (int k = 0; k < 2; k++)
    p3[k] = p2[2 * k] + p2[2 * k + 1];
  p4 = p3[0] + p3[1];
  EncodeSplit(enc, p3[0], p4, kShellCodeTable3);
  EncodeSplit(enc, p2[0], p3[0], kShellCodeTable2);
  EncodeSplit(enc, p1[0], p2[0], kShellCodeTable1);
  EncodeSplit(enc, p0[0], p1[0], kShellCodeTable0);
  EncodeSplit(enc, p0[2], p1[1], kShellCodeTable0);
  EncodeSplit(enc, p1[2], p2[1], kShellCodeTable1);
  EncodeSplit(enc, p0[4], p1[2], kShellCodeTable0);
  EncodeSplit(enc, p0[6], p1[3], kShellCodeTable0);
  EncodeSplit(enc, p2[2], p3[1], kShellCodeTable2);
  EncodeSplit(enc, p1[4], p2[2], kShellCodeTable1);
  EncodeSplit(enc, p0[8], p1[4], kShellCodeTable0);
  EncodeSplit(enc, p0[10], p1[5], kShellCodeTable0);
  EncodeSplit(enc, p1[6], p2[3], kShellCodeTable1);
  EncodeSplit(enc, p0[12], p1[6], kShellCodeTable0);
  EncodeSplit(enc, p0[14], p1[7], kShellCodeTable0);
}

void tarsi_silk_encode_pulses(RangeEncoder* enc,
                              int signal_type,
                              int quant_offset_type,
                              int8_t* pulses,
                              int frame_length) {
  using encode_pulses::CombineAndCheck;
  using encode_pulses::kMaxPulses;
  using encode_pulses::kRateLevels;
  using encode_pulses::kShellFrameLength;
  int iter = frame_length >> 4;
  if (iter * kShellFrameLength < frame_length) {
    TARSI_CHECK(frame_length == 12 * 10, "frame_length == 12 * 10");
    iter++;
    memset(&pulses[frame_length], 0, kShellFrameLength * sizeof(int8_t));
  }
  int abs_pulses[32 * 16];
  for (int i = 0; i < iter * kShellFrameLength; i++)
    abs_pulses[i] = pulses[i] < 0 ? -pulses[i] : pulses[i];
  int sum_pulses[32];
  int n_rshifts[32];
  int comb[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int* abs_ptr = abs_pulses;
  for (int i = 0; i < iter; i++) {
    n_rshifts[i] = 0;
    while (true) {
      int scale_down = CombineAndCheck(comb, abs_ptr, kMaxPulsesTable[0], 8);
      scale_down += CombineAndCheck(comb, comb, kMaxPulsesTable[1], 4);
      scale_down += CombineAndCheck(comb, comb, kMaxPulsesTable[2], 2);
      scale_down +=
          CombineAndCheck(&sum_pulses[i], comb, kMaxPulsesTable[3], 1);
      if (!scale_down)
        break;
      n_rshifts[i]++;
      for (int k = 0; k < kShellFrameLength; k++)
        abs_ptr[k] >>= 1;
    }
    abs_ptr += kShellFrameLength;
  }
  int32_t min_bits = INT32_MAX;
  int rate_level = 0;
  for (int k = 0; k < kRateLevels - 1; k++) {
    const uint8_t* nbits = kPulsesPerBlockBitsQ5[k];
    int32_t bits = kRateLevelsBitsQ5[signal_type >> 1][k];
    for (int i = 0; i < iter; i++)
      bits += n_rshifts[i] > 0 ? nbits[kMaxPulses + 1] : nbits[sum_pulses[i]];
    if (bits < min_bits) {
      min_bits = bits;
      rate_level = k;
    }
  }
  range_enc_icdf(enc, rate_level, kRateLevelsIcdf[signal_type >> 1], 8);
  const uint8_t* cdf = kPulsesPerBlockIcdf[rate_level];
  for (int i = 0; i < iter; i++) {
    if (n_rshifts[i] == 0) {
      range_enc_icdf(enc, sum_pulses[i], cdf, 8);
    } else {
      range_enc_icdf(enc, kMaxPulses + 1, cdf, 8);
      for (int k = 0; k < n_rshifts[i] - 1; k++)
        range_enc_icdf(enc, kMaxPulses + 1,
                       kPulsesPerBlockIcdf[kRateLevels - 1], 8);
      range_enc_icdf(enc, sum_pulses[i], kPulsesPerBlockIcdf[kRateLevels - 1],
                     8);
    }
  }
  for (int i = 0; i < iter; i++)
    if (sum_pulses[i] > 0)
      shell_encode(enc, &abs_pulses[i * kShellFrameLength]);
  for (int i = 0; i < iter; i++) {
    if (n_rshifts[i] > 0) {
      const int8_t* p = &pulses[i * kShellFrameLength];
      const int nls = n_rshifts[i] - 1;
      for (int k = 0; k < kShellFrameLength; k++) {
        const int abs_q = static_cast<int8_t>(p[k] < 0 ? -p[k] : p[k]);
        for (int j = nls; j > 0; j--)
          range_enc_icdf(enc, (abs_q >> j) & 1, kLsbIcdf, 8);
        range_enc_icdf(enc, abs_q & 1, kLsbIcdf, 8);
      }
      // The decoder marks such a block as holding pulses.
      sum_pulses[i] |= n_rshifts[i] << 5;
    }
  }
  encode_pulses::EncodeSigns(enc, pulses, frame_length, signal_type,
                             quant_offset_type, sum_pulses);
}

void tarsi_silk_gains_quant(int8_t* ind,
                            int32_t* gain_q16,
                            int8_t* prev_ind,
                            int conditional,
                            int32_t* out0,
                            int32_t* out1,
                            int mdc_flag,
                            int nb_subfr) {
  using encode_pulses::kLevelsQGain;
  using encode_pulses::kMaxDeltaGainQuant;
  using encode_pulses::kMinDeltaGainQuant;
  if (mdc_flag == 1) {
    if (out0 != nullptr)
      *out0 = 0;
    if (out1 != nullptr)
      *out1 = 131072;
  }
  for (int k = 0; k < nb_subfr; k++) {
    int32_t v = static_cast<int8_t>(
        Smulwb(encode_pulses::kScaleQ16,
               Lin2Log(gain_q16[k]) - encode_pulses::kGainOffset));
    if (v < *prev_ind)
      v++;
    v = Limit(v, 0, kLevelsQGain - 1);
    if (k == 0 && conditional == 0) {
      v = Limit(v, *prev_ind + kMinDeltaGainQuant, kLevelsQGain - 1);
      *prev_ind = static_cast<int8_t>(v);
    } else {
      v = v - *prev_ind;
      const int32_t threshold =
          2 * kMaxDeltaGainQuant - kLevelsQGain + *prev_ind;
      if (v > threshold)
        v = threshold + ((v - threshold + 1) >> 1);
      v = Limit(v, kMinDeltaGainQuant, kMaxDeltaGainQuant);
      int32_t prev = *prev_ind;
      if (v > threshold) {
        prev += Lshift(v, 1) - threshold;
        prev = Min32(prev, kLevelsQGain - 1);
      } else {
        prev += v;
      }
      *prev_ind = static_cast<int8_t>(prev);
      v -= kMinDeltaGainQuant;
    }
    ind[k] = static_cast<int8_t>(v);
    gain_q16[k] = Log2Lin(Min32(Smulwb(encode_pulses::kInvScaleQ16, *prev_ind) +
                                    encode_pulses::kGainOffset,
                                3967));
  }
}

}  // namespace tarsi_silk
