/*
 * The echo-state classifier of VexoAEC: once per block it compares the
 * low-band energy of the error spectrum (capture minus echo estimate) with
 * the energy of the capture spectrum weighted by the noise suppressor
 * stage's gains, over bins first_bin .. end_bin - 1 (50 to 950 Hz).
 *
 * echo_state: 0 when the stages removed little (ratio above 0.9); 2 when
 * the error keeps more than 25 in energy and more than 5 % of the weighted
 * capture; 1 otherwise. The comfort noise stage treats 1 and 2 as echo
 * present. A plain record without buffers; the canceller owns one and calls
 * it on its capture thread.
 */
#ifndef VOICE_AEC_VEXOAEC_VEXO_AEC_ECHO_STATE_H_
#define VOICE_AEC_VEXOAEC_VEXO_AEC_ECHO_STATE_H_

#include <stdint.h>

#include <complex>

namespace nbr {

struct VexoAecEchoStateClassifier {
  int32_t first_bin = 0;
  int32_t end_bin = 0;
  float capture_term = 0.0f;  // last weighted capture energy
  float error_energy = 0.0f;  // last error energy
  int32_t echo_state = 0;
};

// Sets first_bin 1 and end_bin min(fft_size, 20), zeroes the rest. Returns
// 0, or -1 for a null state.
int32_t vexo_aec_echo_state_create(int32_t fft_size,
                                   VexoAecEchoStateClassifier* state);

// Classifies one block of one channel. `capture` C, `error` E and `gains` g
// hold at least end_bin entries; `render` and `bins` are not read. Returns
// echo_state; a null argument changes nothing (0 for a null state, else the
// last echo_state).
int32_t vexo_aec_echo_state_classify(const std::complex<float>* capture,
                                     const std::complex<float>* render,
                                     const std::complex<float>* error,
                                     const float* gains,
                                     int32_t bins,
                                     VexoAecEchoStateClassifier* state);

// Nothing to release; returns 0.
int32_t vexo_aec_echo_state_free(VexoAecEchoStateClassifier* state);

}  // namespace nbr

#endif  // VOICE_AEC_VEXOAEC_VEXO_AEC_ECHO_STATE_H_
