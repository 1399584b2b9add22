/*
 * SubtractorSummary: the per-block figures of the linear echo stage, written
 * by the subtractor (or the mode-three filter in its place) and read by the
 * canceller state and the echo remover's level tracking. The echo remover
 * zeroes it before each block (Clear()). Every level is 0.125 times the sum
 * of a power spectrum over bins 0..255.
 */
#ifndef VOICE_AEC_AECX_SUBTRACTOR_SUMMARY_H_
#define VOICE_AEC_AECX_SUBTRACTOR_SUMMARY_H_

namespace nbr {

struct SubtractorSummary {
  void Clear() { *this = SubtractorSummary(); }

  // Summed power response of the NLMS filter over its partitions.
  float nlms_power = 0.0f;
  // The same for the stage-wise filter.
  float stage_power = 0.0f;
  // |E|^2 after the NLMS stage.
  float nlms_level = 0.0f;
  // The final E2.
  float error_level = 0.0f;
  // Y2 of the capture.
  float capture_level = 0.0f;
};

}  // namespace nbr

#endif  // VOICE_AEC_AECX_SUBTRACTOR_SUMMARY_H_
