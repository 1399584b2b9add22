#include "voice/aec/vexoaec/vexo_aec_echo_state.h"

#include <algorithm>

namespace nbr {

int32_t vexo_aec_echo_state_create(int32_t fft_size,
                                   VexoAecEchoStateClassifier* state) {
  if (state == nullptr)
    return -1;
  *state = VexoAecEchoStateClassifier();
  state->first_bin = 1;
  state->end_bin = std::min(fft_size, 20);
  return 0;
}

int32_t vexo_aec_echo_state_classify(const std::complex<float>* capture,
                                     const std::complex<float>* /*render*/,
                                     const std::complex<float>* error,
                                     const float* gains,
                                     int32_t /*bins*/,
                                     VexoAecEchoStateClassifier* state) {
  if (state == nullptr)
    return 0;
  if (capture == nullptr || error == nullptr || gains == nullptr)
    return state->echo_state;
  float pe = 0.0f;
  float pc = 0.0f;
  for (int k = state->first_bin; k < state->end_bin; ++k) {
    const float e2 =
        error[k].real() * error[k].real() + error[k].imag() * error[k].imag();
    const float c2 = capture[k].real() * capture[k].real() +
                     capture[k].imag() * capture[k].imag();
    pe += e2;
    pc += (gains[k] * gains[k] + 1.0f) * c2;
  }
  state->capture_term = pc;
  state->error_energy = pe;
  const float r = pe / (pc + 0.0001f);
  if (r > 0.9f)
    state->echo_state = 0;
  else if (pe > 25.0f && r > 0.05f)
    state->echo_state = 2;
  else
    state->echo_state = 1;
  return state->echo_state;
}

int32_t vexo_aec_echo_state_free(VexoAecEchoStateClassifier* /*state*/) {
  return 0;
}

}  // namespace nbr
