/*
 * LoudnessMeter: loudness of planar float channels after ITU-R BS.1770.
 * K-weighting, the mean square of each step (0.1 s), momentary (0.4 s) and
 * short-term (3 s) loudness from sliding sums of the step powers, and a
 * gated loudness over a sliding history (30 s) with an absolute gate of -70
 * and a relative gate 10 below the absolutely gated loudness. The three
 * values change once per step; every input sample gets the values current
 * at it, in LUFS (unit 0), amplitude (1: root of the weighted mean square)
 * or power (2).
 *
 * Channel weights: 2 for mono (so mono reads like the same signal on two
 * channels), else 1, 1, 1, 1.4142135, 1.4142135 for the first five channels;
 * channels beyond the fifth weigh 0 (logged once at creation).
 *
 * No lock; the owner serialises the calls. Nothing allocates after
 * creation.
 */
#ifndef VOICE_DSP_LOUDNESS_METER_H_
#define VOICE_DSP_LOUDNESS_METER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/dsp/k_weighting_filter.h"
#include "voice/dsp/sliding_sum.h"

namespace nbr {

struct LoudnessMeterConfig {
  float step = 0.1f;
  float momentary = 0.4f;
  float short_term = 3.0f;
  float integrated = 30.0f;
};

constexpr size_t kLoudnessMeterBlock = 32;
constexpr size_t kLoudnessMeterWeights = 5;

struct LoudnessMeter {
  float sample_rate = 0.0f;
  size_t channels = 0;
  int32_t unit = 0;
  LoudnessMeterConfig config;
  size_t step_count = 0;
  size_t step_samples = 0;
  std::vector<float> step_power;
  KWeightingFilter* weighting = nullptr;
  size_t momentary_steps = 0;
  size_t short_steps = 0;
  size_t history_steps = 0;
  float absolute_gate = -70.0f;
  std::vector<float> channel_history;  // channel c at c * history_steps
  std::vector<float> loudness_history;
  std::vector<float> gate_history;
  SlidingSum* momentary_sum = nullptr;
  SlidingSum* short_sum = nullptr;
  std::vector<float> momentary_power;
  std::vector<float> short_power;
  std::vector<float> weights;  // one per channel
  float momentary = -99.9f;
  float short_term = -99.9f;
  float integrated = -99.9f;
  std::vector<float> work;  // kLoudnessMeterBlock floats per channel
  std::vector<float*> work_pointers;
  std::vector<float> scratch;  // one value per channel
  std::vector<float*> scratch_pointers;
  std::vector<const float*> step_pointers;
};

// `config` may be null (defaults). Null (logged) without channels, for a
// rate that is not positive and finite, for durations that do not give at
// least 1 step per history and 2 per sliding window (or more than 36000
// steps), or when allocation fails.
LoudnessMeter* meter_create(size_t channels,
                            const LoudnessMeterConfig* config,
                            float sample_rate);
void meter_free(LoudnessMeter* meter);
void meter_reset(LoudnessMeter* meter);
// Each output array may be null; one value per input sample.
void meter_process(LoudnessMeter* meter,
                   const float* const* in,
                   float* momentary,
                   float* short_term,
                   float* integrated,
                   size_t n);
void meter_get_config(const LoudnessMeter* meter, LoudnessMeterConfig* out);
void meter_set_unit(LoudnessMeter* meter, int32_t unit);
int32_t meter_unit(const LoudnessMeter* meter);
// Id 0 is the absolute gate (LUFS); other ids do nothing (get: 0).
float meter_set_param(LoudnessMeter* meter, int id, float value);
float meter_get_param(const LoudnessMeter* meter, int id);
void meter_default_config(LoudnessMeterConfig* out);

}  // namespace nbr

#endif  // VOICE_DSP_LOUDNESS_METER_H_
