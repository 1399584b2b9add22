/*
 * The per-channel frame pipeline of the neural denoiser. Each call takes
 * one 10 ms frame of a band-split capture buffer: band 0 (0..8 kHz at
 * 16 kHz, 160 samples) is high-passed, analysed in 320-sample windows,
 * pitch-analysed, and scaled per bin by the gains of the network; the
 * output of band 0 is one frame (160 samples) behind its input through
 * the overlap-add. Bands 1 and up are scaled by one gain taken from the
 * top half of band 0's bin gains (level 3 mutes them).
 *
 * Levels: 0 and 1 use the gains as they are; 2 shapes each bin gain a as
 * a * sin(a * pi / 2) and the upper-band gain t as t * sin(t * pi / 3);
 * 3 shapes the bin gains as level 2 and mutes the upper bands.
 *
 * A silent frame (summed band energy below 0.04) skips the network and the
 * gains: band 0 passes with the one-frame delay, the upper bands get gain
 * 0, the activity flag is 1 and the voice probability 0.
 *
 * The state is used by one thread at a time; the call allocates nothing.
 */
#ifndef VOICE_NS_DENOISER_FRAME_H_
#define VOICE_NS_DENOISER_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/ns/denoiser_network.h"
#include "voice/ns/denoiser_state.h"

namespace nbr {

// A new zero-filled state on the heap, or null when memory runs out.
DenoiserState* CreateDenoiserState();
// Zero-fills `state`; returns 0.
int InitDenoiserState(DenoiserState* state);
void DestroyDenoiserState(DenoiserState* state);
// The storage size of a state, for callers that allocate it themselves.
size_t GetDenoiserStateSize();

// Denoises one frame. `input` and `output` hold `band_count` pointers to
// 160 int16 samples each and may address the same samples. The sums of
// squares of the frame's input (the analysis frame the output stands for)
// and of its band-0 output are added to `*input_energy` and
// `*output_energy`; `*activity` gets 1 when the frame carries no
// speech-like content, else 0. Returns the voice probability of band 0.
// A band count below 1, or a null state or weights, returns 0 and writes
// nothing.
float DenoiseFrame(DenoiserState* state,
                   const DenoiserWeights* weights,
                   const int16_t* const* input,
                   int band_count,
                   int16_t* const* output,
                   float* input_energy,
                   float* output_energy,
                   int32_t level,
                   int32_t* activity);

// The upper-band gain before level shaping: the mean of bin gains 81..160.
float ComputeUpperBandGain(const float* bin_gains);
// The activity flag of a frame from its spectrum after the gains and its
// 161 bin gains: 1 when silent, else 0 when the summed bin magnitude is
// above 200, or above 100 with a mean bin gain above 0.09; else 1.
int32_t ComputeDenoiserActivity(const DenoiserBin* spectrum,
                                const float* bin_gains,
                                bool silent);
// A float sample as int16: saturated to -32768..32767, else truncated
// toward zero.
int16_t DenoiserSampleToInt16(float value);

}  // namespace nbr

#endif  // VOICE_NS_DENOISER_FRAME_H_
