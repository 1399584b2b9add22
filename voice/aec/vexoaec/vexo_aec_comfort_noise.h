/*
 * VexoAecComfortNoise: the comfort noise stage of VexoAEC, one per capture
 * channel, run at the end of each block on the suppressed error spectrum.
 *
 * While echo is present (echo_state 1 or 2) or was present within the last
 * `hangover` blocks, and the signal holds little speech, the spectrum is
 * replaced by a noise-suppressed version of itself plus random-phase noise
 * of a slowly varying level (0.8 .. 4.0 in 16-bit sample units, 2.0 at
 * creation), so that the gaps left by echo suppression carry a steady noise
 * instead of silence or residual artefacts. Each switch on or off gives one
 * half-and-half block. The phases come from three small multiplicative
 * generators with fixed seeds, so stages created together produce the same
 * noise. Speech is counted in bins 2 .. band_count - 1 of the embedded
 * noise suppressor stage's squared gains.
 *
 * A new stage starts with the hangover expired (it does nothing until the
 * first echo); after a reset the hangover is 30 blocks instead of 100.
 * Every array is allocated at creation; a block allocates nothing. Not
 * thread-safe: the canceller calls it from its capture thread.
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_COMFORT_NOISE_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_COMFORT_NOISE_H_

#include <stdint.h>

#include <complex>
#include <memory>

#include "voice/aec/vexoaec/vexo_aec_config.h"
#include "voice/aec/vexoaec/vexo_aec_ns.h"

namespace nbr {

struct VexoAecComfortNoise {
  int32_t fft_size = 0;
  int32_t band_count = 0;
  int32_t bins = 0;  // fft_size / 2 + 1
  int32_t comfort_active = 0;
  int32_t hangover = 100;
  int32_t blocks_since_echo = 100;
  int32_t moduli[3] = {30269, 30307, 30323};
  int32_t multipliers[3] = {171, 172, 170};
  int32_t seeds[3] = {1, 3, 5};  // generator states u, t, v
  float phase_weights[3] = {0.33333f, 0.33333f, 0.33333f};
  float level_min = 0.8f;
  float level = 2.0f;
  float level_max = 4.0f;
  float level_step = 0.002f;
  std::unique_ptr<float[]> gains;  // squared gains of the embedded stage
  std::unique_ptr<std::complex<float>[]> phasors;
  std::unique_ptr<std::complex<float>[]> noisy;
  std::unique_ptr<std::complex<float>[]> suppressed;
  VexoAecNsParams stage_params;
  VexoAecNs stage;
};

// The embedded noise suppressor stage's parameters for an FFT size.
VexoAecNsParams VexoAecComfortNoiseStageParams(int32_t fft_size);

// Fills the fields, allocates the zeroed arrays and creates the embedded
// stage. Returns 0; -1 for a null state, an FFT size below 2 or when memory
// runs out (logged; the state is left empty and Process refuses it).
int32_t vexo_aec_comfort_noise_create(const VexoAecComfortNoiseParams& params,
                                      VexoAecComfortNoise* state);

// comfort_active 0, hangover and its counter 30, generators back to their
// seeds, arrays zeroed, embedded stage reset; the level and its limits
// keep their values. Returns 0 (-1 for a null or empty state).
int32_t vexo_aec_comfort_noise_reset(VexoAecComfortNoise* state);

// One block on `spectrum` (n bins, in place). Returns the embedded stage's
// result (0); 5 when n is not the stage's bin count and -1 for a null
// spectrum or an empty state, with nothing changed.
int32_t vexo_aec_comfort_noise_process(std::complex<float>* spectrum,
                                       int32_t n,
                                       int32_t echo_state,
                                       VexoAecComfortNoise* state);

// Releases the arrays and the embedded stage. Returns 0.
int32_t vexo_aec_comfort_noise_free(VexoAecComfortNoise* state);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_COMFORT_NOISE_H_
