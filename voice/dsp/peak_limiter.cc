#include "voice/dsp/peak_limiter.h"

#include <math.h>
#include <string.h>

#include <exception>
#include <new>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

constexpr float kLimiterMinusLn9 = -2.1972246f;

size_t LimiterRoundSamples(double value) {
  return value <= 0.0 ? 0 : static_cast<size_t>(llround(value));
}

void LimiterBlock(PeakLimiter* l,
                  const float* const* in,
                  float* const* out,
                  size_t offset,
                  size_t b) {
  for (size_t c = 0; c < l->channels; ++c) {
    memcpy(l->work_pointers[c], in[c] + offset, b * sizeof(float));
  }
  delay_line_process(l->look_ahead, l->work_pointers.data(), b);
  const float threshold = l->threshold;
  const float gain_scale = l->makeup;
  const float clip = l->clip;
  for (size_t c = 0; c < l->channels; ++c) {
    const float* x = in[c] + offset;
    const float* delayed = l->work_pointers[c];
    float* y = out[c] + offset;
    float g = l->gains[c];
    for (size_t j = 0; j < b; ++j) {
      const float a = fabsf(x[j]);
      const float t = a > threshold ? threshold / a : 1.0f;
      if (g < t) {
        g = (g - t) * l->release_coef + t;
      } else {
        g = (g - t) * l->attack_coef + t;
      }
      float v = g * delayed[j] * gain_scale;
      v = v > clip ? clip : (v < -clip ? -clip : v);
      y[j] = v;
    }
    l->gains[c] = g;
  }
}

}  // namespace

PeakLimiter* limiter_create(size_t channels, float sample_rate) {
  if (channels == 0 || !(sample_rate > 0.0f) || !isfinite(sample_rate)) {
    LogDspError("PeakLimiter", "limiter_create",
                "refused, channels=%zu rate=%g", channels,
                static_cast<double>(sample_rate));
    return nullptr;
  }
  PeakLimiter* l = new (std::nothrow) PeakLimiter;
  if (l == nullptr) {
    LogDspError("PeakLimiter", "limiter_create", "allocation failed");
    return nullptr;
  }
  l->sample_rate = sample_rate;
  l->channels = channels;
  l->k = kLimiterMinusLn9 / sample_rate;
  l->look_ahead =
      delay_line_create(channels, LimiterRoundSamples(0.1 * sample_rate));
  try {
    l->gains.assign(channels, 1.0f);
    l->work.assign(channels * kPeakLimiterBlock, 0.0f);
    l->work_pointers.resize(channels);
  } catch (const std::exception&) {
    delay_line_free(l->look_ahead);
    l->look_ahead = nullptr;
  }
  if (l->look_ahead == nullptr) {
    LogDspError("PeakLimiter", "limiter_create",
                "allocation failed, channels=%zu", channels);
    delete l;
    return nullptr;
  }
  for (size_t c = 0; c < channels; ++c) {
    l->work_pointers[c] = l->work.data() + c * kPeakLimiterBlock;
  }
  limiter_set_param(l, 0, 0.0f);
  limiter_set_param(l, 1, -1.0f);
  limiter_set_param(l, 2, 0.001f);
  limiter_set_param(l, 3, 0.05f);
  limiter_set_param(l, 4, 0.0f);
  limiter_set_param(l, 5, 1.0f);
  return l;
}

void limiter_free(PeakLimiter* limiter) {
  if (limiter == nullptr) {
    return;
  }
  delay_line_free(limiter->look_ahead);
  delete limiter;
}

float limiter_get_param(const PeakLimiter* l, int id) {
  if (l == nullptr) {
    return 0.0f;
  }
  switch (id) {
    case 0:
      return static_cast<float>(delay_line_delay(l->look_ahead)) /
             l->sample_rate;
    case 1:
      return 20.0f * log10f(l->threshold / l->full_scale);
    case 2:
      return l->k / logf(l->attack_coef);
    case 3:
      return l->k / logf(l->release_coef);
    case 4:
      return 20.0f * log10f(l->makeup);
    case 5:
      return l->full_scale;
    default:
      return 0.0f;
  }
}

float limiter_set_param(PeakLimiter* l, int id, float value) {
  if (l == nullptr || id < 0 || id > 5) {
    return value;
  }
  if (id == 5 && !(value > 0.0f)) {
    return 0.0f;
  }
  const bool is_time = id == 0 || id == 2 || id == 3;
  if (!isfinite(value) || (is_time && value < 0.0f)) {
    LogDspError("PeakLimiter", "limiter_set_param",
                "value %g for id %d refused", static_cast<double>(value), id);
    return limiter_get_param(l, id);
  }
  switch (id) {
    case 0:
      return static_cast<float>(delay_line_set_delay(
          l->look_ahead,
          LimiterRoundSamples(static_cast<double>(value) * l->sample_rate)));
    case 1:
      l->threshold = powf(10.0f, value / 20.0f) * l->full_scale;
      return l->threshold;
    case 2:
      l->attack_coef = expf(l->k / value);
      return l->attack_coef;
    case 3:
      l->release_coef = expf(l->k / value);
      return l->release_coef;
    case 4:
      l->makeup = powf(10.0f, value / 20.0f);
      return l->makeup;
    default: {
      const float ratio = l->threshold / l->full_scale;
      l->full_scale = value;
      l->clip = 0.9999f * value;
      l->threshold = ratio * value;
      return l->threshold;
    }
  }
}

void limiter_reset_gains(PeakLimiter* l) {
  if (l == nullptr) {
    return;
  }
  for (float& g : l->gains) {
    g = 1.0f;
  }
}

void limiter_process(PeakLimiter* l,
                     const float* const* in,
                     float* const* out,
                     size_t n) {
  if (l == nullptr) {
    return;
  }
  size_t offset = 0;
  while (offset < n) {
    const size_t b =
        n - offset < kPeakLimiterBlock ? n - offset : kPeakLimiterBlock;
    LimiterBlock(l, in, out, offset, b);
    offset += b;
  }
}

}  // namespace nbr
