#include "voice/dsp/loudness_agc.h"

#include <math.h>

#include <algorithm>
#include <exception>
#include <new>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

enum AgcParam {
  kAgcTarget = 0,
  kAgcGate = 1,
  kAgcCeiling = 2,
  kAgcMaxGain = 3,
  kAgcMinGain = 4,
  kAgcRise = 5,
  kAgcFall = 6,
};

LoudnessMeter* AgcMeter(size_t channels,
                        const LoudnessMeterConfig* config,
                        float rate) {
  LoudnessMeter* meter = meter_create(channels, config, rate);
  if (meter != nullptr) {
    meter_set_unit(meter, 1);
    meter_reset(meter);
  }
  return meter;
}

void AgcBlock(LoudnessAgc* a,
              const float* const* in,
              float* const* out,
              size_t offset,
              size_t b) {
  const size_t channels = a->channels;
  for (size_t c = 0; c < channels; ++c) {
    a->in_pointers[c] = in[c] + offset;
    a->out_pointers[c] = out[c] + offset;
  }
  meter_process(a->meter, a->in_pointers.data(), a->momentary, nullptr,
                a->integrated, b);
  const float target = a->params[kAgcTarget];
  const float gate = a->params[kAgcGate];
  const float ceiling = a->params[kAgcCeiling];
  const float max_gain = a->params[kAgcMaxGain];
  const float min_gain = a->params[kAgcMinGain];
  float gain = a->gain;
  for (size_t i = 0; i < b; ++i) {
    float peak = 0.0f;
    for (size_t c = 0; c < channels; ++c) {
      peak = std::max(peak, fabsf(a->in_pointers[c][i]));
    }
    const bool active =
        a->activity_given ? a->activity != 0 : a->momentary[i] > gate;
    if (active) {
      const float needed = target / (a->integrated[i] + 1e-12f);
      if (needed > gain && peak * gain < ceiling) {
        gain *= a->params[kAgcRise];
      } else {
        gain *= a->params[kAgcFall];
      }
      if (gain > max_gain) {
        gain = max_gain;
      } else if (gain < min_gain) {
        gain = min_gain;
      }
    }
    // in and out may be the same arrays: x is read before y is written.
    if (a->enabled) {
      for (size_t c = 0; c < channels; ++c) {
        a->out_pointers[c][i] = a->in_pointers[c][i] * gain;
      }
    } else {
      for (size_t c = 0; c < channels; ++c) {
        a->out_pointers[c][i] = a->in_pointers[c][i];
      }
    }
  }
  a->gain = gain;
}

}  // namespace

LoudnessAgc* loudness_agc_create(size_t channels, float sample_rate) {
  if (channels == 0 || !(sample_rate > 0.0f) || !isfinite(sample_rate)) {
    LogDspError("LoudnessAgc", "loudness_agc_create",
                "refused, channels=%zu rate=%g", channels,
                static_cast<double>(sample_rate));
    return nullptr;
  }
  LoudnessAgc* a = new (std::nothrow) LoudnessAgc;
  if (a == nullptr) {
    LogDspError("LoudnessAgc", "loudness_agc_create", "allocation failed");
    return nullptr;
  }
  a->sample_rate = sample_rate;
  a->channels = channels;
  try {
    a->in_pointers.resize(channels);
    a->out_pointers.resize(channels);
  } catch (const std::exception&) {
    LogDspError("LoudnessAgc", "loudness_agc_create", "allocation failed");
    delete a;
    return nullptr;
  }
  a->meter = AgcMeter(channels, nullptr, sample_rate);
  if (a->meter == nullptr) {
    delete a;
    return nullptr;
  }
  static const float kDefaults[kLoudnessAgcParams] = {
      -16.0f, -35.0f, -1.0f, 20.0f, -10.0f, 3.0f, -3.0f, 0.0f};
  for (int id = 0; id < kLoudnessAgcParams; ++id) {
    loudness_agc_set_param(a, id, kDefaults[id]);
  }
  return a;
}

void loudness_agc_free(LoudnessAgc* agc) {
  if (agc == nullptr) {
    return;
  }
  meter_free(agc->meter);
  delete agc;
}

void loudness_agc_reset(LoudnessAgc* agc) {
  if (agc == nullptr) {
    return;
  }
  meter_reset(agc->meter);
  agc->gain = 1.0f;
  agc->activity_given = 0;
}

float loudness_agc_set_param(LoudnessAgc* a, int id, float value) {
  if (a == nullptr || id < 0 || id >= kLoudnessAgcParams) {
    return value;
  }
  if (!isfinite(value)) {
    LogDspError("LoudnessAgc", "loudness_agc_set_param",
                "value %g for id %d refused", static_cast<double>(value), id);
    return a->params[id];
  }
  if (id <= kAgcMinGain) {
    a->params[id] = powf(10.0f, value / 20.0f);
  } else if (id <= kAgcFall) {
    a->params[id] = powf(10.0f, value / a->sample_rate / 20.0f);
  } else {
    a->enabled = (value > -1.0f && value < 1.0f) ? 1 : 0;
    a->params[id] = a->enabled ? 0.0f : 1.0f;
  }
  return a->params[id];
}

float loudness_agc_get_param(const LoudnessAgc* a, int id) {
  if (a == nullptr || id < 0 || id >= kLoudnessAgcParams) {
    return 0.0f;
  }
  if (id <= kAgcMinGain) {
    return 20.0f * log10f(a->params[id] + 1e-12f);
  }
  if (id <= kAgcFall) {
    return 20.0f * log10f(a->params[id] + 1e-12f) * a->sample_rate;
  }
  return a->enabled ? 0.0f : 1.0f;
}

void loudness_agc_set_window(LoudnessAgc* a, float seconds) {
  if (a == nullptr || !(seconds > 0.0f) || !isfinite(seconds)) {
    return;
  }
  LoudnessMeterConfig config;
  meter_get_config(a->meter, &config);
  if (fabsf(seconds - config.integrated) < 1.0f) {
    return;
  }
  config.integrated = seconds;
  LoudnessMeter* meter = AgcMeter(a->channels, &config, a->sample_rate);
  if (meter == nullptr) {
    LogDspError("LoudnessAgc", "loudness_agc_set_window",
                "window %g s refused, keeping %g s",
                static_cast<double>(seconds),
                static_cast<double>(loudness_agc_window(a)));
    return;
  }
  meter_free(a->meter);
  a->meter = meter;
  a->gain = 1.0f;
  a->activity_given = 0;
}

float loudness_agc_window(const LoudnessAgc* a) {
  if (a == nullptr) {
    return 0.0f;
  }
  LoudnessMeterConfig config;
  meter_get_config(a->meter, &config);
  return config.integrated;
}

void loudness_agc_set_activity(LoudnessAgc* a, int32_t activity) {
  if (a != nullptr) {
    a->activity = activity;
    a->activity_given = 1;
  }
}

void loudness_agc_process(LoudnessAgc* a,
                          const float* const* in,
                          float* const* out,
                          size_t n) {
  if (a == nullptr || in == nullptr || out == nullptr) {
    return;
  }
  size_t offset = 0;
  while (offset < n) {
    const size_t b = std::min(kLoudnessAgcBlock, n - offset);
    AgcBlock(a, in, out, offset, b);
    offset += b;
  }
  a->activity_given = 0;
}

}  // namespace nbr
