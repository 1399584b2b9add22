#include "voice/dsp/speech_leveler.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

// Defaults of ids 0 to 23, set in id order at creation.
constexpr float kLevelerDefaults[kLevelerParamCount] = {
    -16.0f, -40.0f, 20.0f, -20.0f, 0.01f,  1.0f,  0.4f, 5.0f,
    0.1f,   0.4f,   5.0f,  0.1f,   1.0f,   2.0f,  0.1f, -10.0f,
    10.0f,  0.0f,   2.0f,  -3.0f,  0.001f, 0.05f, 0.0f, 0.01f,
};

// ln(9): a one-pole coefficient e^(-ln 9 / (t x rate)) covers 90 % of a step
// in t seconds.
constexpr float kLevelerLn9 = 2.1972246f;
constexpr double kLevelerMaxSamples = 1e15;

std::atomic<bool> g_leveler_id_logged{false};
std::atomic<bool> g_leveler_value_logged{false};
std::atomic<bool> g_leveler_state_logged{false};

// Limits y to +-clip; a sample that is not a number becomes 0.
inline float ClipLevelerSample(float y, float clip) {
  if (y > clip) {
    return clip;
  }
  if (y < -clip) {
    return -clip;
  }
  return y == y ? y : 0.0f;
}

float LevelerK(const SpeechLeveler* l) {
  return -kLevelerLn9 / l->sample_rate;
}

float CoefOf(const SpeechLeveler* l, float seconds) {
  return seconds > 0.0f ? expf(LevelerK(l) / seconds) : 0.0f;
}

// The time a coefficient stands for; 0 for an instant one.
float TimeOf(const SpeechLeveler* l, float coef) {
  return coef > 0.0f ? LevelerK(l) / logf(coef) : 0.0f;
}

size_t SamplesOf(const SpeechLeveler* l, float seconds) {
  if (!(seconds > 0.0f)) {
    return 0;
  }
  const double v = static_cast<double>(seconds) * l->sample_rate;
  return static_cast<size_t>(std::min(kLevelerMaxSamples, round(v)));
}

float SecondsOf(const SpeechLeveler* l, size_t samples) {
  return static_cast<float>(samples / static_cast<double>(l->sample_rate));
}

float PowerDb(float v) {
  return powf(10.0f, v / 10.0f);
}

float DbOfPower(float p) {
  return 10.0f * log10f(p);
}

float* TimeCoef(LevelerParamSet* set, int32_t id) {
  switch (id) {
    case 6:
      return &set->fast_coef;
    case 7:
      return &set->slow_steady_coef;
    case 8:
      return &set->slow_trend_coef;
    default:
      return &set->trend_coef;
  }
}

void SetLevelerGate(SpeechLeveler* l, float db) {
  l->normal.gate_power = PowerDb(db) * l->full_scale_sq;
  l->fast.gate_power = PowerDb(db + l->gate_offset_db) * l->full_scale_sq;
}

void SetLevelerMaxGain(SpeechLeveler* l, float db) {
  l->normal.max_gain = PowerDb(db);
  l->fast.max_gain = PowerDb(db + l->max_gain_offset_db);
}

void SetLevelerMinGain(SpeechLeveler* l, float db) {
  l->normal.min_gain = PowerDb(db);
  l->fast.min_gain = PowerDb(db + l->min_gain_offset_db);
}

void SetLevelerTime(SpeechLeveler* l, int32_t id, float seconds) {
  *TimeCoef(&l->normal, id) = CoefOf(l, seconds);
  *TimeCoef(&l->fast, id) = CoefOf(l, seconds * l->fast_factor);
}

void ClearLevelerState(SpeechLeveler* l) {
  l->fast_power = 0.0f;
  l->slow_power = 0.0f;
  l->trend = 0.0f;
  l->trend_state = 0;
  l->gate = 0.0f;
  l->gate_hold = 0;
  l->fast_start = 0;
  l->fast_start_count = 0;
  l->limiter_gain = 1.0f;
  l->attack_hold = 0;
  l->release_hold = 0;
  l->first_block = 1;
  l->activity = 0;
  l->activity_given = 0;
}

// One block of b <= 32 samples starting at `offset`.
void LevelerBlock(SpeechLeveler* l,
                  const float* const* in,
                  float* const* out,
                  size_t offset,
                  size_t b) {
  const LevelerParamSet& p = l->fast_start ? l->fast : l->normal;
  const size_t channels = l->channels;
  for (size_t c = 0; c < channels; ++c) {
    memcpy(l->work_channels[c], in[c] + offset, b * sizeof(float));
  }
  delay_line_process(l->look_ahead, l->work_channels.data(), b);
  const float inv_channels = channels > 0 ? 1.0f / channels : 0.0f;

  if (l->first_block) {
    l->first_block = 0;
    float s = 0.0f;
    for (size_t c = 0; c < channels; ++c) {
      s += in[c][offset] * in[c][offset];
    }
    l->fast_power = s * inv_channels;
    l->slow_power = l->fast_power;
  }
  if (l->fast_start) {
    l->fast_start_count += b;
    if (l->fast_start_count >= l->fast_start_samples) {
      l->fast_start = 0;
    }
  }
  const int32_t active = l->activity_given ? l->activity : 1;

  for (size_t i = 0; i < b; ++i) {
    const size_t at = offset + i;
    // Powers and peaks of the undelayed input.
    float s = 0.0f;
    float peak = 0.0f;
    for (size_t c = 0; c < channels; ++c) {
      const float x = in[c][at];
      s += x * x;
      peak = std::max(peak, fabsf(x));
    }
    s *= inv_channels;
    const float u = l->fast_power;
    l->fast_power = (u - s) * p.fast_coef + s;
    const float v = l->fast_power;

    // Trend: is the fast power moving away from the slow one?
    const float ratio = v / (l->slow_power + l->power_floor);
    float f = 0.0f;
    if (l->trend_state == -1) {
      if (ratio > l->up_ratio) {
        l->trend_state = 1;
        f = v > u ? 1.0f : 0.0f;
      } else if (ratio > 1.0f) {
        l->trend_state = 0;
      } else {
        f = u > v ? 1.0f : 0.0f;
      }
    } else if (l->trend_state == 1) {
      if (ratio < l->down_ratio) {
        l->trend_state = -1;
        f = u > v ? 1.0f : 0.0f;
      } else if (ratio < 1.0f) {
        l->trend_state = 0;
      } else {
        f = v > u ? 1.0f : 0.0f;
      }
    } else {
      if (ratio < l->down_ratio) {
        l->trend_state = -1;
        f = u > v ? 1.0f : 0.0f;
      } else if (ratio > l->up_ratio) {
        l->trend_state = 1;
        f = v > u ? 1.0f : 0.0f;
      }
    }
    l->trend = (l->trend - f) * p.trend_coef + f;

    const bool open = active != 0 && v > p.gate_power;
    if (open) {
      const float coef =
          (1.0f - l->trend) * p.slow_steady_coef + l->trend * p.slow_trend_coef;
      l->slow_power = (l->slow_power - v) * coef + v;
    }
    const float o = open ? 1.0f : 0.0f;
    if (o > l->gate) {
      l->gate_hold = 0;
      l->gate = (l->gate - o) * l->gate_attack_coef + o;
    } else if (o < l->gate) {
      if (l->gate_hold < l->gate_hold_samples) {
        ++l->gate_hold;
      } else {
        l->gate = (l->gate - o) * l->gate_release_coef + o;
      }
    }

    float r = l->target_power / (l->slow_power + l->power_floor);
    r = std::max(r, p.min_gain);
    if (r > p.max_gain) {
      r = p.max_gain;
    }
    const float g = sqrtf(r);
    // Boost only as far as the gate is open; attenuation always applies.
    const float gain = g > 1.0f ? (g - 1.0f) * l->gate + 1.0f : g;

    const float level = peak * gain;
    const float t = level > l->ceiling ? l->ceiling / level : 1.0f;
    if (t > l->limiter_gain) {
      l->attack_hold = 0;
      if (l->release_hold < l->release_hold_samples) {
        ++l->release_hold;
      } else {
        l->limiter_gain = (l->limiter_gain - t) * l->limiter_release_coef + t;
      }
    } else if (t < l->limiter_gain) {
      l->release_hold = 0;
      if (l->attack_hold < l->attack_hold_samples) {
        ++l->attack_hold;
      } else {
        l->limiter_gain = (l->limiter_gain - t) * l->limiter_attack_coef + t;
      }
    }

    const float total = gain * l->limiter_gain;
    const float clip = l->output_clip;
    for (size_t c = 0; c < channels; ++c) {
      const float y = l->work_channels[c][i] * total;
      out[c][at] = ClipLevelerSample(y, clip);
    }
  }
}

}  // namespace

SpeechLeveler* leveler_create(size_t channels, float sample_rate) {
  if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate) ||
      channels > SIZE_MAX / sizeof(float) / kLevelerBlock) {
    LogDspError("SpeechLeveler", "leveler_create",
                "refused shape, channels=%zu sample_rate=%g", channels,
                sample_rate);
    return nullptr;
  }
  SpeechLeveler* l = new (std::nothrow) SpeechLeveler;
  if (l == nullptr) {
    LogDspError("SpeechLeveler", "leveler_create", "allocation failed");
    return nullptr;
  }
  l->sample_rate = sample_rate;
  l->channels = channels;
  try {
    l->work.assign(channels * kLevelerBlock, 0.0f);
    l->work_channels.resize(channels);
  } catch (const std::exception&) {
    LogDspError("SpeechLeveler", "leveler_create",
                "allocation failed, channels=%zu", channels);
    delete l;
    return nullptr;
  }
  for (size_t c = 0; c < channels; ++c) {
    l->work_channels[c] = l->work.data() + c * kLevelerBlock;
  }
  l->look_ahead = delay_line_create(
      channels, static_cast<size_t>(roundf(0.1f * sample_rate)));
  if (l->look_ahead == nullptr) {
    LogDspError("SpeechLeveler", "leveler_create",
                "allocation failed, channels=%zu", channels);
    delete l;
    return nullptr;
  }
  ClearLevelerState(l);
  for (int32_t id = 0; id < kLevelerParamCount; ++id) {
    leveler_set_param(l, id, kLevelerDefaults[id]);
  }
  return l;
}

void leveler_free(SpeechLeveler* leveler) {
  if (leveler == nullptr) {
    return;
  }
  delay_line_free(leveler->look_ahead);
  delete leveler;
}

int32_t leveler_set_param(SpeechLeveler* leveler, int32_t id, float value) {
  if (leveler == nullptr) {
    return -1;
  }
  if (id < 0 || id >= kLevelerParamCount) {
    LogDspErrorOnce(&g_leveler_id_logged, "SpeechLeveler", "leveler_set_param",
                    "unknown parameter %d", id);
    return -1;
  }
  if (!std::isfinite(value) || (id == 5 && !(value > 0.0f))) {
    LogDspErrorOnce(&g_leveler_value_logged, "SpeechLeveler",
                    "leveler_set_param", "refused value %g for parameter %d",
                    value, id);
    return -1;
  }
  SpeechLeveler* l = leveler;
  switch (id) {
    case 0:
      l->target_power = PowerDb(value) * l->full_scale_sq;
      break;
    case 1:
      SetLevelerGate(l, value);
      break;
    case 2:
      SetLevelerMaxGain(l, value);
      break;
    case 3:
      SetLevelerMinGain(l, value);
      break;
    case 4: {
      // Truncated as a float product: 0.01 s at 48 kHz is 480 samples.
      const float samples = value > 0.0f ? value * l->sample_rate : 0.0f;
      const float limit = static_cast<float>(l->look_ahead->capacity);
      delay_line_set_delay(l->look_ahead,
                           static_cast<size_t>(std::min(samples, limit)));
      break;
    }
    case 5: {
      // The levels relative to full scale keep their dB values.
      const float target_db = leveler_get_param(l, 0);
      const float gate_db = leveler_get_param(l, 1);
      const float ceiling_db = leveler_get_param(l, 19);
      l->full_scale = value;
      l->full_scale_sq = value * value;
      l->floor_amplitude = 1e-6f * value;
      l->power_floor = l->floor_amplitude * l->floor_amplitude;
      l->output_clip = 0.999f * value;
      leveler_set_param(l, 0, target_db);
      leveler_set_param(l, 1, gate_db);
      leveler_set_param(l, 19, ceiling_db);
      break;
    }
    case 6:
    case 7:
    case 8:
    case 9:
      SetLevelerTime(l, id, value);
      break;
    case 10:
      l->up_ratio = PowerDb(value);
      l->down_ratio = PowerDb(-value);
      break;
    case 11:
      l->gate_attack_coef = CoefOf(l, value);
      break;
    case 12:
      l->gate_release_coef = CoefOf(l, value);
      break;
    case 13:
      l->gate_hold_samples = SamplesOf(l, value);
      break;
    case 14: {
      float times[4];
      for (int32_t t = 6; t <= 9; ++t) {
        times[t - 6] = leveler_get_param(l, t);
      }
      l->fast_factor = std::max(0.0f, value);
      for (int32_t t = 6; t <= 9; ++t) {
        SetLevelerTime(l, t, times[t - 6]);
      }
      break;
    }
    case 15:
      l->gate_offset_db = value;
      SetLevelerGate(l, leveler_get_param(l, 1));
      break;
    case 16:
      l->max_gain_offset_db = value;
      SetLevelerMaxGain(l, leveler_get_param(l, 2));
      break;
    case 17:
      l->min_gain_offset_db = value;
      SetLevelerMinGain(l, leveler_get_param(l, 3));
      break;
    case 18:
      l->fast_start_samples = SamplesOf(l, value);
      break;
    case 19:
      l->ceiling = powf(10.0f, value / 20.0f) * l->full_scale;
      break;
    case 20:
      l->limiter_attack_coef = CoefOf(l, value);
      break;
    case 21:
      l->limiter_release_coef = CoefOf(l, value);
      break;
    case 22:
      l->attack_hold_samples = SamplesOf(l, value);
      break;
    default:  // 23
      l->release_hold_samples = SamplesOf(l, value);
      break;
  }
  return 0;
}

float leveler_get_param(const SpeechLeveler* leveler, int32_t id) {
  if (leveler == nullptr) {
    return 0.0f;
  }
  const SpeechLeveler* l = leveler;
  switch (id) {
    case 0:
      return DbOfPower(l->target_power / l->full_scale_sq);
    case 1:
      return DbOfPower(l->normal.gate_power / l->full_scale_sq);
    case 2:
      return DbOfPower(l->normal.max_gain);
    case 3:
      return DbOfPower(l->normal.min_gain);
    case 4:
      return SecondsOf(l, delay_line_delay(l->look_ahead));
    case 5:
      return l->full_scale;
    case 6:
      return TimeOf(l, l->normal.fast_coef);
    case 7:
      return TimeOf(l, l->normal.slow_steady_coef);
    case 8:
      return TimeOf(l, l->normal.slow_trend_coef);
    case 9:
      return TimeOf(l, l->normal.trend_coef);
    case 10:
      return DbOfPower(l->up_ratio);
    case 11:
      return TimeOf(l, l->gate_attack_coef);
    case 12:
      return TimeOf(l, l->gate_release_coef);
    case 13:
      return SecondsOf(l, l->gate_hold_samples);
    case 14:
      return l->fast_factor;
    case 15:
      return l->gate_offset_db;
    case 16:
      return l->max_gain_offset_db;
    case 17:
      return l->min_gain_offset_db;
    case 18:
      return SecondsOf(l, l->fast_start_samples);
    case 19:
      return 20.0f * log10f(l->ceiling / l->full_scale);
    case 20:
      return TimeOf(l, l->limiter_attack_coef);
    case 21:
      return TimeOf(l, l->limiter_release_coef);
    case 22:
      return SecondsOf(l, l->attack_hold_samples);
    case 23:
      return SecondsOf(l, l->release_hold_samples);
    default:
      return 0.0f;
  }
}

void leveler_reset(SpeechLeveler* leveler) {
  if (leveler == nullptr) {
    return;
  }
  ClearLevelerState(leveler);
  delay_line_clear(leveler->look_ahead);
}

void leveler_set_enabled(SpeechLeveler* leveler, int32_t enabled) {
  if (leveler != nullptr) {
    leveler->enabled = enabled;
  }
}

int32_t leveler_enabled(const SpeechLeveler* leveler) {
  return leveler == nullptr ? 0 : leveler->enabled;
}

void leveler_set_activity(SpeechLeveler* leveler, int32_t activity) {
  if (leveler != nullptr) {
    leveler->activity = activity;
    leveler->activity_given = 1;
  }
}

void leveler_start_fast(SpeechLeveler* leveler, int32_t flag) {
  if (leveler != nullptr && flag != 0) {
    leveler->fast_start = 1;
    leveler->fast_start_count = 0;
  }
}

void leveler_process(SpeechLeveler* leveler,
                     const float* const* in,
                     float* const* out,
                     size_t n) {
  if (leveler == nullptr) {
    return;
  }
  if (!leveler->enabled) {
    for (size_t c = 0; c < leveler->channels; ++c) {
      if (out[c] != in[c]) {
        memmove(out[c], in[c], n * sizeof(float));
      }
    }
    return;
  }
  for (size_t done = 0; done < n;) {
    const size_t b = std::min(kLevelerBlock, n - done);
    LevelerBlock(leveler, in, out, done, b);
    done += b;
  }
  leveler->activity_given = 0;
  // A sample that is not finite would hold the powers at NaN or infinity
  // for good: start the adaptation again instead.
  if (!std::isfinite(leveler->fast_power) ||
      !std::isfinite(leveler->slow_power) ||
      !std::isfinite(leveler->limiter_gain)) {
    LogDspErrorOnce(&g_leveler_state_logged, "SpeechLeveler", "leveler_process",
                    "input not finite, adaptation restarted");
    const int32_t fast_start = leveler->fast_start;
    const size_t fast_start_count = leveler->fast_start_count;
    ClearLevelerState(leveler);
    leveler->fast_start = fast_start;
    leveler->fast_start_count = fast_start_count;
  }
}

}  // namespace nbr
