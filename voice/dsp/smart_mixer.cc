#include "voice/dsp/smart_mixer.h"

#include <math.h>
#include <string.h>

#include <exception>
#include <new>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

constexpr float kMixToFloat = 1.0f / 32768.0f;
// Mixer numbers 0..6 address these AGC ids (and parameter slots).
constexpr int kMixerAgcIds[7] = {0, 1, 3, 4, 5, 6, 7};
constexpr float kMixerDefaults[13] = {-16.0f, -40.0f, 20.0f,  -10.0f, 3.0f,
                                      -3.0f,  0.0f,   -20.0f, -15.0f, 0.1f,
                                      2.0f,   3.0f,   0.0f};

void MixerToScratch(SmartMixer* m, const SmartMixerEntry& e, size_t n) {
  float* left = m->scratch[0];
  float* right = m->scratch[1];
  if (e.samples == nullptr) {
    memset(left, 0, n * sizeof(float));
    memset(right, 0, n * sizeof(float));
    return;
  }
  if (e.stereo) {
    for (size_t i = 0; i < n; ++i) {
      left[i] = static_cast<float>(e.samples[2 * i]) * kMixToFloat;
      right[i] = static_cast<float>(e.samples[2 * i + 1]) * kMixToFloat;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      left[i] = static_cast<float>(e.samples[i]) * kMixToFloat;
    }
    memcpy(right, left, n * sizeof(float));
  }
}

void MixerAdd(float* const* to, float* const* from, size_t n) {
  for (int c = 0; c < 2; ++c) {
    for (size_t i = 0; i < n; ++i) {
      to[c][i] += from[c][i];
    }
  }
}

int16_t MixerToInt16(float x) {
  float v = x * 32768.0f;
  v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
  return static_cast<int16_t>(v);
}

void MixerDropPending(SmartMixer* m) {
  for (uint64_t i = 0; i < m->identified_count; ++i) {
    m->identified[i].active = 0;
  }
  for (uint64_t i = 0; i < m->anonymous_count; ++i) {
    m->anonymous[i] = SmartMixerEntry();
  }
  m->anonymous_count = 0;
}

}  // namespace

SmartMixer* SmartMixerCreate(float sample_rate) {
  if (!(sample_rate > 0.0f) || !isfinite(sample_rate)) {
    LogDspError("SmartMixer", "SmartMixerCreate", "sample rate %g refused",
                static_cast<double>(sample_rate));
    return nullptr;
  }
  SmartMixer* m = new (std::nothrow) SmartMixer;
  if (m == nullptr) {
    LogDspError("SmartMixer", "SmartMixerCreate", "allocation failed");
    return nullptr;
  }
  m->sample_rate = sample_rate;
  m->ducker = ducker_create(2, sample_rate);
  m->limiter = limiter_create(2, sample_rate);
  if (m->ducker == nullptr || m->limiter == nullptr) {
    SmartMixerFree(m);
    return nullptr;
  }
  limiter_set_param(m->limiter, 0, 0.01f);
  limiter_set_param(m->limiter, 2, 0.005f);
  limiter_set_param(m->limiter, 3, 0.05f);
  for (int number = 0; number < 13; ++number) {
    SmartMixerSetParam(m, number, kMixerDefaults[number]);
  }
  return m;
}

void SmartMixerFree(SmartMixer* m) {
  if (m == nullptr) {
    return;
  }
  for (uint64_t i = 0; i < m->identified_count; ++i) {
    loudness_agc_free(m->identified[i].agc);
  }
  ducker_free(m->ducker);
  limiter_free(m->limiter);
  delete m;
}

float SmartMixerSetParam(SmartMixer* m, int number, float value) {
  if (m == nullptr) {
    return value;
  }
  if (number >= 0 && number <= 6) {
    const int id = kMixerAgcIds[number];
    if (!isfinite(value)) {
      LogDspError("SmartMixer", "SmartMixerSetParam",
                  "value %g for number %d refused", static_cast<double>(value),
                  number);
      return m->slots[id];
    }
    m->slots[id] = value;
    for (uint64_t i = 0; i < m->identified_count; ++i) {
      loudness_agc_set_param(m->identified[i].agc, id, value);
    }
    return value;
  }
  if (number >= 7 && number <= 12) {
    return ducker_set_param(m->ducker, number - 6, value);
  }
  return value;
}

float SmartMixerGetParam(const SmartMixer* m, int number) {
  if (m == nullptr) {
    return 0.0f;
  }
  if (number >= 0 && number <= 6) {
    return m->slots[kMixerAgcIds[number]];
  }
  if (number >= 7 && number <= 12) {
    return ducker_get_param(m->ducker, number - 6);
  }
  return 0.0f;
}

void SmartMixerReset(SmartMixer* m) {
  if (m == nullptr) {
    return;
  }
  for (uint64_t i = 0; i < m->identified_count; ++i) {
    loudness_agc_reset(m->identified[i].agc);
  }
  ducker_reset(m->ducker);
  limiter_reset_gains(m->limiter);
}

int SmartMixerAddSource(SmartMixer* m, const SmartMixerSource& source) {
  if (m == nullptr) {
    return 1;
  }
  if (source.id == 0) {
    if (m->anonymous_count >= kSmartMixerMaxSources) {
      return 2;
    }
    SmartMixerEntry& e = m->anonymous[m->anonymous_count++];
    e.samples = source.samples;
    e.stereo = source.stereo;
    e.active = 1;
    return 0;
  }
  for (uint64_t i = 0; i < m->identified_count; ++i) {
    SmartMixerEntry& e = m->identified[i];
    if (e.id == source.id) {
      e.samples = source.samples;
      e.stereo = source.stereo;
      e.active = 1;
      return 0;
    }
  }
  if (m->identified_count >= kSmartMixerMaxSources) {
    return 1;
  }
  LoudnessAgc* agc = loudness_agc_create(2, m->sample_rate);
  if (agc == nullptr) {
    return 1;
  }
  for (int id = 0; id < kLoudnessAgcParams; ++id) {
    loudness_agc_set_param(agc, id, m->slots[id]);
  }
  SmartMixerEntry& e = m->identified[m->identified_count++];
  e.id = source.id;
  e.samples = source.samples;
  e.stereo = source.stereo;
  e.agc = agc;
  e.active = 1;
  return 0;
}

void SmartMixerMix(SmartMixer* m, int16_t* out, size_t n) {
  if (m == nullptr) {
    return;
  }
  if (out == nullptr || n == 0) {
    MixerDropPending(m);
    return;
  }
  if (m->frames == 0) {
    if (n > kSmartMixerMaxFrames) {
      LogDspError("SmartMixer", "SmartMixerMix", "frame length %zu refused", n);
      memset(out, 0, 2 * n * sizeof(int16_t));
      MixerDropPending(m);
      return;
    }
    try {
      m->buffers.assign(6 * n, 0.0f);
    } catch (const std::exception&) {
      LogDspError("SmartMixer", "SmartMixerMix",
                  "buffers for %zu frames not allocated", n);
      memset(out, 0, 2 * n * sizeof(int16_t));
      MixerDropPending(m);
      return;
    }
    m->frames = n;
    float* base = m->buffers.data();
    m->main[0] = base;
    m->main[1] = base + n;
    m->side[0] = base + 2 * n;
    m->side[1] = base + 3 * n;
    m->scratch[0] = base + 4 * n;
    m->scratch[1] = base + 5 * n;
  }
  if (n != m->frames) {
    // The buffers and the sources hold the first mix's length: anything else
    // would be read or written past them.
    if (m->length_mismatches++ % kSmartMixerLogInterval == 0) {
      LogDspError("SmartMixer", "SmartMixerMix",
                  "mix of %zu frames, the mixer runs %llu: silence (%llu "
                  "such mixes)",
                  n, static_cast<unsigned long long>(m->frames),
                  static_cast<unsigned long long>(m->length_mismatches));
    }
    memset(out, 0, 2 * n * sizeof(int16_t));
    MixerDropPending(m);
    return;
  }

  memset(m->main[0], 0, n * sizeof(float));
  memset(m->main[1], 0, n * sizeof(float));
  for (uint64_t i = 0; i < m->identified_count; ++i) {
    SmartMixerEntry& e = m->identified[i];
    if (!e.active) {
      continue;
    }
    e.active = 0;
    MixerToScratch(m, e, n);
    loudness_agc_process(e.agc, m->scratch, m->scratch, n);
    MixerAdd(m->main, m->scratch, n);
  }
  memset(m->side[0], 0, n * sizeof(float));
  memset(m->side[1], 0, n * sizeof(float));
  for (uint64_t i = 0; i < m->anonymous_count; ++i) {
    SmartMixerEntry& e = m->anonymous[i];
    if (e.active) {
      MixerToScratch(m, e, n);
      MixerAdd(m->side, m->scratch, n);
    }
    e = SmartMixerEntry();
  }
  m->anonymous_count = 0;
  ducker_process(m->ducker, m->side, m->main[0], m->side, n);
  MixerAdd(m->main, m->side, n);
  limiter_process(m->limiter, m->main, m->main, n);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = MixerToInt16(m->main[0][i]);
    out[2 * i + 1] = MixerToInt16(m->main[1][i]);
  }
}

}  // namespace nbr
