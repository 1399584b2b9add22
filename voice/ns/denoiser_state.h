/*
 * The per-channel state of the neural denoiser: a plain record that starts
 * zero-filled and needs no further initialisation. One thread uses a state
 * at a time (its owner serialises the calls).
 */
#ifndef VOICE_NS_DENOISER_STATE_H_
#define VOICE_NS_DENOISER_STATE_H_

#include <stdint.h>

#include "voice/ns/denoiser_tables.h"

namespace nbr {

constexpr int kDenoiserPitchBufferSize = 576;
constexpr int kDenoiserMaxPeriod = 256;
constexpr int kDenoiserMinPeriod = 20;
constexpr int kDenoiserCepstralSlots = 8;
constexpr int kDenoiserFeatureCount = 42;
constexpr int kDenoiserGruSize = 32;

struct DenoiserState {
  // High-passed input of the previous frame: the first half of the next
  // analysis window.
  float analysis_memory[kDenoiserFrameSize];
  // Ring of the last 8 cepstra of non-silent frames.
  float cepstral_memory[kDenoiserCepstralSlots][kDenoiserBandCount];
  int32_t cepstral_index;
  // Second half of the previous windowed synthesis frame (overlap-add).
  float synthesis_memory[kDenoiserFrameSize];
  // The last 576 high-passed input samples, oldest first.
  float pitch_buffer[kDenoiserPitchBufferSize];
  float last_pitch_gain;
  int32_t last_pitch_period;
  float high_pass_memory[2];
  // Recurrent states of the three GRU layers of the network.
  float network_state[3][kDenoiserGruSize];
};

}  // namespace nbr

#endif  // VOICE_NS_DENOISER_STATE_H_
