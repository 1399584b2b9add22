#include "codecs/tarsi/silk/hp_variable_cutoff.h"

#include "codecs/tarsi/silk/sigproc.h"

namespace tarsi_silk {
namespace hp_variable_cutoff_detail {

constexpr int32_t kMinCutoffHz = 60;
constexpr int32_t kMaxCutoffHz = 100;
constexpr int32_t kSmoothCoefQ16 = 6554;  // 0.1
constexpr int32_t kMaxDeltaFreqQ7 = 51;   // 0.4

}  // namespace hp_variable_cutoff_detail

void variable_highpass_cutoff(SilkEncoderCommon* enc) {
  namespace d = hp_variable_cutoff_detail;
  if (enc->prevSignalType != SILK_TYPE_VOICED || enc->prevPitchLag <= 0)
    return;
  const int32_t pitch_freq_hz_q16 =
      Lshift(enc->fs_kHz * 1000, 16) / enc->prevPitchLag;
  int32_t pitch_freq_log_q7 = lin_to_log(pitch_freq_hz_q16) - (16 << 7);
  // Lower cut-off for clean input.
  const int32_t quality_q15 = enc->inputQualityBands_Q15[0];
  pitch_freq_log_q7 = Smlawb(
      pitch_freq_log_q7, Smulwb(Lshift(-quality_q15, 2), quality_q15),
      pitch_freq_log_q7 - (lin_to_log(d::kMinCutoffHz << 16) - (16 << 7)));
  int32_t delta_freq_q7 = pitch_freq_log_q7 - (enc->hpSmooth1_Q15 >> 8);
  // Falling pitch is followed faster, to track the lowest.
  if (delta_freq_q7 < 0)
    delta_freq_q7 *= 3;
  delta_freq_q7 = Limit(delta_freq_q7, -d::kMaxDeltaFreqQ7, d::kMaxDeltaFreqQ7);
  enc->hpSmooth1_Q15 =
      Smlawb(enc->hpSmooth1_Q15, Smulbb(enc->speechActivity_Q8, delta_freq_q7),
             d::kSmoothCoefQ16);
  enc->hpSmooth1_Q15 =
      Limit(enc->hpSmooth1_Q15, Lshift(lin_to_log(d::kMinCutoffHz), 8),
            Lshift(lin_to_log(d::kMaxCutoffHz), 8));
}

}  // namespace tarsi_silk
