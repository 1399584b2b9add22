#include "voice/dsp/ducker_state.h"

#include <math.h>
#include <string.h>

#include <new>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

constexpr float kDuckerMinusLn9 = -2.1972246f;

float DuckerCoef(const DuckerState* d, float seconds) {
  return expf(d->k / seconds);
}

size_t DuckerRoundSamples(double value) {
  return value <= 0.0 ? 0 : static_cast<size_t>(llround(value));
}

}  // namespace

DuckerState* ducker_create(size_t channels, float sample_rate) {
  if (!(sample_rate > 0.0f) || !isfinite(sample_rate)) {
    LogDspError("DuckerState", "ducker_create", "sample rate %g refused",
                static_cast<double>(sample_rate));
    return nullptr;
  }
  DuckerState* d = new (std::nothrow) DuckerState;
  if (d == nullptr) {
    LogDspError("DuckerState", "ducker_create", "allocation failed");
    return nullptr;
  }
  d->sample_rate = sample_rate;
  d->channels = channels;
  d->k = kDuckerMinusLn9 / sample_rate;
  d->power_coef = DuckerCoef(d, 0.1f);
  d->attack_coef = DuckerCoef(d, 0.1f);
  d->release_coef = DuckerCoef(d, 1.0f);
  d->hold_samples = DuckerRoundSamples(2.0 * sample_rate);
  d->hold_count = d->hold_samples;
  return d;
}

void ducker_free(DuckerState* ducker) {
  delete ducker;
}

float ducker_get_param(const DuckerState* d, int id) {
  if (d == nullptr) {
    return 0.0f;
  }
  switch (id) {
    case 0:
      return d->k / logf(d->power_coef);
    case 1:
      return 10.0f * log10f(d->threshold);
    case 2:
      return 20.0f * log10f(d->duck_gain);
    case 3:
      return d->k / logf(d->attack_coef);
    case 4:
      return d->k / logf(d->release_coef);
    case 5:
      return static_cast<float>(d->hold_samples) / d->sample_rate;
    case 6:
      return d->active == 0 ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

float ducker_set_param(DuckerState* d, int id, float value) {
  if (d == nullptr) {
    return value;
  }
  if (id < 0 || id > 6) {
    return value;
  }
  const bool is_time = id == 0 || id == 3 || id == 4 || id == 5;
  if (!isfinite(value) || (is_time && value < 0.0f)) {
    LogDspError("DuckerState", "ducker_set_param", "value %g for id %d refused",
                static_cast<double>(value), id);
    return ducker_get_param(d, id);
  }
  switch (id) {
    case 0:
      d->power_coef = DuckerCoef(d, value);
      return d->power_coef;
    case 1:
      d->threshold = powf(10.0f, value / 10.0f);
      return d->threshold;
    case 2:
      d->duck_gain = powf(10.0f, value / 20.0f);
      return d->duck_gain;
    case 3:
      d->attack_coef = DuckerCoef(d, value);
      return d->attack_coef;
    case 4:
      d->release_coef = DuckerCoef(d, value);
      return d->release_coef;
    case 5:
      d->hold_samples = DuckerRoundSamples(static_cast<double>(value) *
                                           static_cast<double>(d->sample_rate));
      return static_cast<float>(d->hold_samples);
    default:
      // A value above the int32 range bypasses as well.
      d->active = (value > -1.0f && value < 1.0f) ? 1 : 0;
      return static_cast<float>(d->active);
  }
}

void ducker_reset(DuckerState* d) {
  if (d == nullptr) {
    return;
  }
  d->power = 0.0f;
  d->gain = 1.0f;
  d->hold_count = d->hold_samples;
}

void ducker_process(DuckerState* d,
                    const float* const* in,
                    const float* side,
                    float* const* out,
                    size_t n) {
  if (d == nullptr) {
    return;
  }
  if (d->active == 0) {
    for (size_t c = 0; c < d->channels; ++c) {
      if (out[c] != in[c]) {
        memmove(out[c], in[c], n * sizeof(float));
      }
    }
    return;
  }
  float power = d->power;
  float gain = d->gain;
  size_t hold_count = d->hold_count;
  for (size_t i = 0; i < n; ++i) {
    const float s = side[i];
    power = (power - s * s) * d->power_coef + s * s;
    if (power > d->threshold) {
      hold_count = 0;
      gain = (gain - d->duck_gain) * d->attack_coef + d->duck_gain;
    } else if (hold_count < d->hold_samples) {
      ++hold_count;
      gain = (gain - d->duck_gain) * d->attack_coef + d->duck_gain;
    } else {
      gain = (gain - 1.0f) * d->release_coef + 1.0f;
    }
    for (size_t c = 0; c < d->channels; ++c) {
      out[c][i] = gain * in[c][i];
    }
  }
  d->power = power;
  d->gain = gain;
  d->hold_count = hold_count;
}

}  // namespace nbr
