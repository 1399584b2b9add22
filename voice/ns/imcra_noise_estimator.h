/*
 * Minima-controlled recursive averaging noise estimator (IMCRA style) of
 * the classic noise suppressor's mode 1: two iterations of smoothing and
 * minimum tracking over eight sub-windows of 15 frames, a speech-absence
 * probability per bin and a probability-controlled average of the noise
 * power. Works on 129-bin power spectra, returns noise magnitudes.
 */
#ifndef VOICE_NS_IMCRA_NOISE_ESTIMATOR_H_
#define VOICE_NS_IMCRA_NOISE_ESTIMATOR_H_

#include <stdint.h>

namespace nimbra {

constexpr int kImcraBinCount = 129;
constexpr int kImcraSubwindowCount = 8;
constexpr int kImcraSubwindowLength = 15;

struct ImcraNoiseEstimator {
  int32_t frame_counter;      // saturates at 2000
  int32_t subwindow_counter;  // 0..15
  int32_t slot;               // 0..7
  float noise_power[kImcraBinCount];
  float smoothed[kImcraBinCount];   // S
  float smoothed2[kImcraBinCount];  // S2
  float minimum[kImcraBinCount];    // Smin
  float minimum2[kImcraBinCount];   // S2min
  float running_minimum[kImcraBinCount];
  float running_minimum2[kImcraBinCount];
  float store[kImcraSubwindowCount][kImcraBinCount];
  float store2[kImcraSubwindowCount][kImcraBinCount];
};

void ImcraInit(ImcraNoiseEstimator* estimator);
// `power`: 129 input powers; `noise`: 129 noise magnitudes out, never above
// the input magnitudes.
void ImcraEstimate(const float* power,
                   ImcraNoiseEstimator* estimator,
                   float* noise);
// Sub-window bookkeeping; called by ImcraEstimate once per frame.
void ImcraRollSubwindow(ImcraNoiseEstimator* estimator);

}  // namespace nimbra

#endif  // VOICE_NS_IMCRA_NOISE_ESTIMATOR_H_
