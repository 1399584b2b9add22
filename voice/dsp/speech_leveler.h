/*
 * SpeechLeveler: broadband automatic level control for speech with a
 * look-ahead peak limiter, on planar float channels in blocks of at most 32
 * samples. All channels share one gain.
 *
 * A fast and a slow power of the input are tracked; the gain brings the slow
 * power to the target level within [minimum, maximum] gain. The slow power
 * moves only while a level gate judges the input active (above the gate
 * threshold and flagged active by the caller), and a boost applies only as
 * far as the smoothed gate is open, so silence and noise below the threshold
 * keep gain 1. The limiter measures peaks on the undelayed input while the
 * gain is applied to a copy delayed by the look-ahead, so it reacts before a
 * peak reaches the output (a peak much shorter than the attack time is
 * caught only in part); the output never exceeds 0.999 x full scale.
 *
 * Parameters are set by id in user units (dB, dBFS, seconds, a factor),
 * defaults in brackets:
 *   0 target level [-16 dBFS]         12 gate release time [1 s]
 *   1 gate threshold [-40 dBFS]       13 gate hold time [2 s]
 *   2 maximum gain [20 dB]            14 fast-start time factor [0.1]
 *   3 minimum gain [-20 dB]           15 fast-start gate offset [-10 dB]
 *   4 look-ahead delay [0.01 s]       16 fast-start max gain offset [10 dB]
 *   5 full scale [1]                  17 fast-start min gain offset [0 dB]
 *   6 fast power time [0.4 s]         18 fast-start duration [2 s]
 *   7 slow power time, steady [5 s]   19 output ceiling [-3 dBFS]
 *   8 slow power, trending [0.1 s]    20 limiter attack time [0.001 s]
 *   9 trend smoothing time [0.4 s]    21 limiter release time [0.05 s]
 *  10 trend ratio [5 dB]              22 limiter attack hold [0 s]
 *  11 gate attack time [0.1 s]        23 limiter release hold [0.01 s]
 * Times become one-pole coefficients that cover 90 % of a step in that time.
 * Setting the full scale keeps ids 0, 1 and 19 at their dB values relative to
 * the new full scale. While the fast-start phase lasts (leveler_start_fast)
 * ids 1 to 3 use their offsets and ids 6 to 9 their times x the factor.
 *
 * A NaN sample comes out as 0 (infinity at the clip), and a call whose
 * input was not finite restarts the adaptation (logged once).
 *
 * Refused (result -1, nothing changes, logged once per kind): unknown ids,
 * values that are not finite, a full scale that is not positive. Negative
 * times, durations and factors count as 0. Creation refuses a sample rate
 * that is not positive and returns null when an allocation fails (logged).
 *
 * No locking: the owner serialises every call. Nothing allocates after
 * creation.
 */
#ifndef VOICE_DSP_SPEECH_LEVELER_H_
#define VOICE_DSP_SPEECH_LEVELER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/dsp/delay_line.h"

namespace nbr {

constexpr int32_t kLevelerParamCount = 24;
constexpr size_t kLevelerBlock = 32;

// The values that the fast-start phase replaces.
struct LevelerParamSet {
  float gate_power = 0.0f;        // id 1, power
  float max_gain = 1.0f;          // id 2, power ratio
  float min_gain = 1.0f;          // id 3, power ratio
  float fast_coef = 0.0f;         // id 6
  float slow_steady_coef = 0.0f;  // id 7
  float slow_trend_coef = 0.0f;   // id 8
  float trend_coef = 0.0f;        // id 9
};

struct SpeechLeveler {
  float sample_rate = 0.0f;
  size_t channels = 0;
  int32_t enabled = 1;

  // Parameters in their stored forms.
  LevelerParamSet normal;
  LevelerParamSet fast;
  float target_power = 0.0f;  // id 0
  float full_scale = 1.0f;    // id 5 and what derives from it
  float full_scale_sq = 1.0f;
  float floor_amplitude = 1e-6f;
  float power_floor = 1e-12f;
  float output_clip = 0.999f;
  float up_ratio = 1.0f;  // id 10
  float down_ratio = 1.0f;
  float gate_attack_coef = 0.0f;      // id 11
  float gate_release_coef = 0.0f;     // id 12
  size_t gate_hold_samples = 0;       // id 13
  float fast_factor = 1.0f;           // id 14
  float gate_offset_db = 0.0f;        // id 15
  float max_gain_offset_db = 0.0f;    // id 16
  float min_gain_offset_db = 0.0f;    // id 17
  size_t fast_start_samples = 0;      // id 18
  float ceiling = 1.0f;               // id 19, amplitude
  float limiter_attack_coef = 0.0f;   // id 20
  float limiter_release_coef = 0.0f;  // id 21
  size_t attack_hold_samples = 0;     // id 22
  size_t release_hold_samples = 0;    // id 23

  // Adaptive state.
  float fast_power = 0.0f;
  float slow_power = 0.0f;
  float trend = 0.0f;
  int32_t trend_state = 0;  // -1 below, 0 between, 1 above
  float gate = 0.0f;
  size_t gate_hold = 0;
  int32_t fast_start = 0;
  size_t fast_start_count = 0;
  float limiter_gain = 1.0f;
  size_t attack_hold = 0;
  size_t release_hold = 0;
  int32_t first_block = 1;
  int32_t activity = 0;
  int32_t activity_given = 0;

  DelayLine* look_ahead = nullptr;  // capacity 0.1 s
  std::vector<float> work;          // 32 floats per channel
  std::vector<float*> work_channels;
};

SpeechLeveler* leveler_create(size_t channels, float sample_rate);
void leveler_free(SpeechLeveler* leveler);
// 0, or -1 when refused (see above).
int32_t leveler_set_param(SpeechLeveler* leveler, int32_t id, float value);
// The value in the unit it was set in, derived back from the stored form;
// 0 for unknown ids.
float leveler_get_param(const SpeechLeveler* leveler, int32_t id);
// Back to the creation state (parameters kept); clears the look-ahead.
void leveler_reset(SpeechLeveler* leveler);
void leveler_set_enabled(SpeechLeveler* leveler, int32_t enabled);
int32_t leveler_enabled(const SpeechLeveler* leveler);
// The activity of the next leveler_process call only (0: inactive).
void leveler_set_activity(SpeechLeveler* leveler, int32_t activity);
// A non-zero flag starts the fast-start phase.
void leveler_start_fast(SpeechLeveler* leveler, int32_t flag);
// `channels` pointers each way; output may equal input. Disabled: copies.
void leveler_process(SpeechLeveler* leveler,
                     const float* const* in,
                     float* const* out,
                     size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_SPEECH_LEVELER_H_
