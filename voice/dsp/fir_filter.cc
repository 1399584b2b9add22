#include "voice/dsp/fir_filter.h"

#include <string.h>

namespace nbr {

namespace {

// Shifts the newest-first history by one and stores x in front.
inline void PushFirHistory(float* state, size_t taps, float x) {
  if (taps == 0) {
    return;
  }
  memmove(state + 1, state, (taps - 1) * sizeof(float));
  state[0] = x;
}

// sign +1: even symmetry, -1: odd symmetry.
void RunFoldedFir(const float* in,
                  float* out,
                  const float* half,
                  float* state,
                  size_t n,
                  size_t taps,
                  float sign) {
  const size_t pairs = taps / 2;
  for (size_t i = 0; i < n; ++i) {
    PushFirHistory(state, taps, in[i]);
    float y = 0.0f;
    for (size_t k = 0; k < pairs; ++k) {
      y += half[k] * (state[k] + sign * state[taps - 1 - k]);
    }
    if (taps % 2 == 1) {
      y += half[pairs] * state[pairs];
    }
    out[i] = y;
  }
}

}  // namespace

void fir_filter(const float* in,
                float* out,
                const float* h,
                float* state,
                size_t n,
                size_t taps) {
  for (size_t i = 0; i < n; ++i) {
    PushFirHistory(state, taps, in[i]);
    float y = 0.0f;
    for (size_t k = 0; k < taps; ++k) {
      y += h[k] * state[k];
    }
    out[i] = y;
  }
}

void fir_filter_symmetric(const float* in,
                          float* out,
                          const float* half,
                          float* state,
                          size_t n,
                          size_t taps) {
  RunFoldedFir(in, out, half, state, n, taps, 1.0f);
}

void fir_filter_antisymmetric(const float* in,
                              float* out,
                              const float* half,
                              float* state,
                              size_t n,
                              size_t taps) {
  RunFoldedFir(in, out, half, state, n, taps, -1.0f);
}

}  // namespace nbr
