/*
 * VexoAecSharedState: the values the stages of one VexoAEC canceller
 * exchange. The delay estimator writes the previous and current delay (in
 * blocks), the linear filter writes bin_values (per bin, the lag of its
 * strongest tap) and the echo suppressor reads both; the canceller sets the
 * two-microphone flag. One per canceller, used on its capture thread only.
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_SHARED_STATE_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_SHARED_STATE_H_

#include <stdint.h>

#include <memory>

namespace nbr {

struct VexoAecSharedState {
  int32_t fft_size = 0;  // 320 at 16000 Hz, otherwise 960
  int32_t previous_delay = 0;
  int32_t current_delay = 0;
  int32_t reserved = 0;
  std::unique_ptr<int32_t[]> bin_values;  // fft_size / 2 + 1 entries
  int32_t two_mic = 0;
};

// fft_size from the rate, delays 0, bin_values allocated zeroed. Returns 0,
// or -1 for a null record or when memory runs out (logged; record empty).
int32_t vexo_aec_shared_state_create(int32_t sample_rate_hz,
                                     VexoAecSharedState* shared);

// Delays and the reserved field 0, bin_values zeroed; fft_size and two_mic
// kept. Returns 0 (-1 for a null or empty record).
int32_t vexo_aec_shared_state_reset(VexoAecSharedState* shared);

// Releases bin_values. Returns 0.
int32_t vexo_aec_shared_state_free(VexoAecSharedState* shared);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_SHARED_STATE_H_
