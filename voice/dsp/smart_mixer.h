/*
 * SmartMixer: mixes many int16 sources into one interleaved stereo int16
 * frame. Sources with a non-zero identifier (voices) each get a LoudnessAgc
 * so that they arrive at one loudness and are summed into the main mix;
 * sources with identifier 0 (background) are summed unlevelled into a side
 * mix that a DuckerState lowers while the main mix's left channel is loud.
 * Main and ducked side mix are added and pass a PeakLimiter.
 *
 * Mixer parameters (number: target, default):
 *   0 AGC target loudness, -16 dB    1 AGC activity gate, -40 dB
 *   2 AGC maximum gain, 20 dB        3 AGC minimum gain, -10 dB
 *   4 AGC rise rate, 3 dB/s          5 AGC fall rate, -3 dB/s
 *   6 AGC bypass, 0                  7 ducker threshold, -20 dB
 *   8 ducker gain, -15 dB            9 ducker attack, 0.1 s
 *   10 ducker release, 2 s           11 ducker hold, 3 s
 *   12 ducker bypass, 0
 * Every identified source's AGC gets a peak ceiling of 0 dB.
 *
 * The first mix fixes the frame length. A later mix with another count
 * writes silence for its own count (the pending sources are dropped) and
 * logs, at most once per kSmartMixerLogInterval such mixes. Sources are
 * borrowed: their samples are read during the mix only, and hold the
 * mixer's frame length per channel; a source with null samples counts as
 * silence.
 *
 * No lock: the caller serialises add-source and mix calls. Nothing
 * allocates after the first mix except a new identifier's AGC.
 */
#ifndef VOICE_DSP_SMART_MIXER_H_
#define VOICE_DSP_SMART_MIXER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/dsp/ducker_state.h"
#include "voice/dsp/loudness_agc.h"
#include "voice/dsp/peak_limiter.h"

namespace nbr {

constexpr size_t kSmartMixerMaxSources = 256;
constexpr size_t kSmartMixerMaxFrames = 1 << 20;
constexpr uint64_t kSmartMixerLogInterval = 500;

struct SmartMixerSource {
  int32_t id = 0;                    // 0 anonymous
  const int16_t* samples = nullptr;  // interleaved, borrowed
  int32_t stereo = 0;                // 1 when the source has two channels
};

struct SmartMixerEntry {
  int32_t id = 0;
  const int16_t* samples = nullptr;
  int32_t stereo = 0;
  LoudnessAgc* agc = nullptr;  // identified entries only
  int32_t active = 0;
};

struct SmartMixer {
  float sample_rate = 0.0f;
  uint64_t frames = 0;  // 0 until the first mix
  uint64_t identified_count = 0;
  uint64_t anonymous_count = 0;
  SmartMixerEntry identified[kSmartMixerMaxSources];
  SmartMixerEntry anonymous[kSmartMixerMaxSources];
  DuckerState* ducker = nullptr;
  PeakLimiter* limiter = nullptr;
  float slots[kLoudnessAgcParams] = {};
  std::vector<float> buffers;  // six arrays of `frames` floats
  float* main[2] = {nullptr, nullptr};
  float* side[2] = {nullptr, nullptr};
  float* scratch[2] = {nullptr, nullptr};
  uint64_t length_mismatches = 0;
};

// Null (logged) for a rate that is not positive and finite or when
// allocation fails.
SmartMixer* SmartMixerCreate(float sample_rate);
void SmartMixerFree(SmartMixer* mixer);
float SmartMixerSetParam(SmartMixer* mixer, int number, float value);
float SmartMixerGetParam(const SmartMixer* mixer, int number);
void SmartMixerReset(SmartMixer* mixer);
// 0 accepted, 1 no room for a new identifier, 2 no room for another
// anonymous source in this tick (and 1 for a new identifier whose AGC could
// not be created).
int SmartMixerAddSource(SmartMixer* mixer, const SmartMixerSource& source);
// Writes n interleaved stereo frames to `out`.
void SmartMixerMix(SmartMixer* mixer, int16_t* out, size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_SMART_MIXER_H_
