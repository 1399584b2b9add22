/*
 * DuckerState: a side-chain ducker. While the smoothed power of a mono
 * side-chain lies above a threshold the gain of the main channels moves
 * toward the ducking gain (attack); after the side-chain falls below it the
 * gain is held low for the hold time, then released toward 1. A time t
 * becomes the one-pole coefficient e^(k / t), k = -ln 9 / sample rate, so a
 * step covers 90 % of its way in t seconds.
 *
 * Parameters (id: set from, read back as):
 *   0 power smoothing time (s), 0.1    1 threshold (dB power), -20
 *   2 ducking gain (dB), -30           3 attack time (s), 0.1
 *   4 release time (s), 1              5 hold time (s), 2
 *   6 bypass: a value that truncates to 0 activates, any other bypasses
 * Times below 0 and values that are not finite are refused with a log line
 * and leave the parameter as it was (the call returns its read-back).
 *
 * A plain record without a lock: the owner (the ducking processor, the
 * multi-source mixer) serialises the calls. Nothing allocates after
 * creation.
 */
#ifndef VOICE_DSP_DUCKER_STATE_H_
#define VOICE_DSP_DUCKER_STATE_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct DuckerState {
  float sample_rate = 0.0f;
  size_t channels = 0;
  int32_t active = 1;
  float power_coef = 0.0f;
  float power = 0.0f;
  float threshold = 0.01f;
  float duck_gain = 0.031622775f;
  float gain = 1.0f;
  float attack_coef = 0.0f;
  float release_coef = 0.0f;
  size_t hold_count = 0;
  size_t hold_samples = 0;
  float k = 0.0f;
};

// Null (logged) for a sample rate that is not positive and finite.
DuckerState* ducker_create(size_t channels, float sample_rate);
void ducker_free(DuckerState* ducker);
// Returns the derived value (the stored coefficient, linear threshold or
// gain, hold in samples, or the active flag); other ids return `value`.
float ducker_set_param(DuckerState* ducker, int id, float value);
float ducker_get_param(const DuckerState* ducker, int id);
// Power 0, gain 1, no hold; the parameters stay.
void ducker_reset(DuckerState* ducker);
// `in` and `out` hold `channels` pointers of n samples (out may equal in);
// `side` is one array of n samples. With 0 channels only the state moves.
void ducker_process(DuckerState* ducker,
                    const float* const* in,
                    const float* side,
                    float* const* out,
                    size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_DUCKER_STATE_H_
