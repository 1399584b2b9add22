/*
 * LoudnessAgc: one gain shared by all channels that moves the gated
 * loudness of the signal toward a target at a fixed rate in dB per second.
 * It adapts only while the signal is active (momentary level above the
 * activity gate, or the activity given for the next call), backs off when
 * the raised peak would pass the ceiling, and keeps the gain between the
 * minimum and maximum gain. Levels are in dB of the meter's amplitude unit
 * (root of the K-weighted, channel-weighted mean square). Blocks of at most
 * 32 samples.
 *
 * Parameters (id: meaning, default, stored as):
 *   0 target loudness, -16 dB      1 activity gate, -35 dB
 *   2 peak ceiling, -1 dB          3 maximum gain, 20 dB
 *   4 minimum gain, -10 dB         (ids 0..4 stored as 10^(v/20))
 *   5 rise rate, 3 dB/s            6 fall rate, -3 dB/s
 *                                  (per-sample factors 10^(v/rate/20))
 *   7 bypass: a value that truncates to 0 processes, any other bypasses
 *     (the meter and the gain keep running)
 * Values that are not finite are refused with a log line (the stored value
 * stays and is returned).
 *
 * No lock; the owner serialises the calls. Nothing allocates after
 * creation except a window change, which rebuilds the meter.
 */
#ifndef VOICE_DSP_LOUDNESS_AGC_H_
#define VOICE_DSP_LOUDNESS_AGC_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/dsp/loudness_meter.h"

namespace nbr {

constexpr size_t kLoudnessAgcBlock = 32;
constexpr int kLoudnessAgcParams = 8;

struct LoudnessAgc {
  float sample_rate = 0.0f;
  size_t channels = 0;
  int32_t enabled = 1;
  LoudnessMeter* meter = nullptr;
  float params[kLoudnessAgcParams] = {};  // stored forms, by id
  float gain = 1.0f;
  int32_t activity_given = 0;
  int32_t activity = 0;
  std::vector<const float*> in_pointers;
  std::vector<float*> out_pointers;
  float momentary[kLoudnessAgcBlock] = {};
  float integrated[kLoudnessAgcBlock] = {};
};

// Null (logged) without channels, for a rate that is not positive and
// finite, or when allocation fails.
LoudnessAgc* loudness_agc_create(size_t channels, float sample_rate);
void loudness_agc_free(LoudnessAgc* agc);
// Resets the meter, gain 1, no activity given.
void loudness_agc_reset(LoudnessAgc* agc);
float loudness_agc_set_param(LoudnessAgc* agc, int id, float value);
float loudness_agc_get_param(const LoudnessAgc* agc, int id);
// A window > 0 that differs from the current one by 1 s or more rebuilds
// the meter (history lost) and restarts the gain at 1; anything else, and a
// window the meter refuses, changes nothing.
void loudness_agc_set_window(LoudnessAgc* agc, float seconds);
float loudness_agc_window(const LoudnessAgc* agc);
// Activity for the next process call only.
void loudness_agc_set_activity(LoudnessAgc* agc, int32_t activity);
// `in` and `out` hold `channels` pointers of n samples; out may equal in.
void loudness_agc_process(LoudnessAgc* agc,
                          const float* const* in,
                          float* const* out,
                          size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_LOUDNESS_AGC_H_
