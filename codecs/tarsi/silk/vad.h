// Voice activity detection of the SILK encoder: speech activity, spectral
// tilt and per-band quality of each frame, from four sub-band energies
// against adaptive noise levels.
#ifndef CODECS_TARSI_SILK_VAD_H_
#define CODECS_TARSI_SILK_VAD_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Activity the detector guarantees to a loud frame; the activity decision
// treats frames below it as inactive.
constexpr int32_t kSilkVadLoudFloorQ8 = 49;

int vad_init(VadState* state);
// Measures frame (enc->frame_length samples at enc->fs_kHz) and updates
// speechActivity_Q8, inputTilt_Q15 and inputQualityBands_Q15. The frame is
// at most 480 samples long and a multiple of 8 (checked). Returns 0.
int voice_activity(SilkEncoderCommon* enc, const int16_t* frame);
// Updates the noise level of each band from the four band energies.
void vad_noise_levels(const int32_t* band_energies, VadState* state);
// Splits in (n samples, n even) into a low and a high band of n / 2
// samples each; state holds two words.
void split_two_bands(const int16_t* in,
                     int32_t* state,
                     int16_t* out_low,
                     int16_t* out_high,
                     int32_t n);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_VAD_H_
