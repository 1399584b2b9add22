#include "voice/dsp/loudness_meter.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <new>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

constexpr size_t kMeterMaxSteps = 36000;
constexpr float kMeterResetLufs = -99.9f;

size_t MeterRound(double value) {
  return value <= 0.0 ? 0 : static_cast<size_t>(llround(value));
}

float MeterLoudness(const LoudnessMeter* m, const float* power) {
  float sum = 0.0f;
  for (size_t c = 0; c < m->channels; ++c) {
    sum += m->weights[c] * power[c];
  }
  return 10.0f * log10f(sum + 1e-12f) - 0.691f;
}

float MeterConvert(int32_t unit, float lufs) {
  if (unit == 1) {
    return powf(10.0f, (lufs + 0.691f) * 0.05f);
  }
  if (unit == 2) {
    return powf(10.0f, (lufs + 0.691f) * 0.1f);
  }
  return lufs;
}

// Gated mean square per channel into `p`: history entries weighted by
// `gate` (1 or 0); 0 when no entry passes.
void MeterGatedPower(const LoudnessMeter* m, const float* gate, float* p) {
  const size_t h = m->history_steps;
  float count = 0.0f;
  for (size_t k = 0; k < h; ++k) {
    count += gate[k];
  }
  for (size_t c = 0; c < m->channels; ++c) {
    if (count < 1.0f) {
      p[c] = 0.0f;
      continue;
    }
    const float* history = m->channel_history.data() + c * h;
    float sum = 0.0f;
    for (size_t k = 0; k < h; ++k) {
      sum += history[k] * gate[k];
    }
    p[c] = sum / count;
  }
}

void MeterShiftIn(float* history, size_t length, float value) {
  memmove(history + 1, history, (length - 1) * sizeof(float));
  history[0] = value;
}

void MeterStepUpdate(LoudnessMeter* m) {
  m->step_count = 0;
  const size_t channels = m->channels;
  for (size_t c = 0; c < channels; ++c) {
    m->step_power[c] /= static_cast<float>(m->step_samples);
  }
  sliding_sum_process(m->momentary_sum, m->step_pointers.data(),
                      m->scratch_pointers.data(), 1);
  for (size_t c = 0; c < channels; ++c) {
    m->momentary_power[c] =
        m->scratch[c] / static_cast<float>(m->momentary_steps);
  }
  sliding_sum_process(m->short_sum, m->step_pointers.data(),
                      m->scratch_pointers.data(), 1);
  for (size_t c = 0; c < channels; ++c) {
    m->short_power[c] = m->scratch[c] / static_cast<float>(m->short_steps);
  }
  const float momentary = MeterLoudness(m, m->momentary_power.data());
  const float short_term = MeterLoudness(m, m->short_power.data());

  const size_t h = m->history_steps;
  for (size_t c = 0; c < channels; ++c) {
    MeterShiftIn(m->channel_history.data() + c * h, h, m->momentary_power[c]);
  }
  MeterShiftIn(m->loudness_history.data(), h, momentary);
  MeterShiftIn(m->gate_history.data(), h,
               m->absolute_gate <= momentary ? 1.0f : 0.0f);

  // The scratch values are free again: they take the gated powers.
  float* p = m->scratch.data();
  MeterGatedPower(m, m->gate_history.data(), p);
  const float relative_gate = MeterLoudness(m, p) - 10.0f;
  // Relative gate: entries that passed the absolute gate and lie at or
  // above L1 - 10.
  float count = 0.0f;
  for (size_t k = 0; k < h; ++k) {
    count +=
        (m->gate_history[k] != 0.0f && m->loudness_history[k] >= relative_gate)
            ? 1.0f
            : 0.0f;
  }
  for (size_t c = 0; c < channels; ++c) {
    if (count < 1.0f) {
      p[c] = 0.0f;
      continue;
    }
    const float* history = m->channel_history.data() + c * h;
    float sum = 0.0f;
    for (size_t k = 0; k < h; ++k) {
      if (m->gate_history[k] != 0.0f &&
          m->loudness_history[k] >= relative_gate) {
        sum += history[k];
      }
    }
    p[c] = sum / count;
  }
  const float integrated = MeterLoudness(m, p);

  m->momentary = MeterConvert(m->unit, momentary);
  m->short_term = MeterConvert(m->unit, short_term);
  m->integrated = MeterConvert(m->unit, integrated);
  for (size_t c = 0; c < channels; ++c) {
    m->step_power[c] = 0.0f;
  }
}

void MeterBlock(LoudnessMeter* m,
                const float* const* in,
                size_t offset,
                size_t b,
                float* momentary,
                float* short_term,
                float* integrated) {
  const size_t channels = m->channels;
  // step_pointers lend themselves to the K-weighting's input first; the step
  // update needs them on the step powers again.
  for (size_t c = 0; c < channels; ++c) {
    m->step_pointers[c] = in[c] + offset;
  }
  k_weighting_process(m->weighting, m->step_pointers.data(),
                      m->work_pointers.data(), b);
  for (size_t c = 0; c < channels; ++c) {
    m->step_pointers[c] = m->step_power.data() + c;
    m->scratch_pointers[c] = m->scratch.data() + c;
  }
  for (size_t i = 0; i < b; ++i) {
    for (size_t c = 0; c < channels; ++c) {
      const float y = m->work_pointers[c][i];
      m->step_power[c] += y * y;
    }
    if (++m->step_count >= m->step_samples) {
      MeterStepUpdate(m);
    }
    if (momentary != nullptr) {
      momentary[offset + i] = m->momentary;
    }
    if (short_term != nullptr) {
      short_term[offset + i] = m->short_term;
    }
    if (integrated != nullptr) {
      integrated[offset + i] = m->integrated;
    }
  }
}

}  // namespace

LoudnessMeter* meter_create(size_t channels,
                            const LoudnessMeterConfig* config,
                            float sample_rate) {
  LoudnessMeterConfig cfg;
  if (config != nullptr) {
    cfg = *config;
  }
  if (channels == 0 || !(sample_rate > 0.0f) || !isfinite(sample_rate)) {
    LogDspError("LoudnessMeter", "meter_create",
                "refused, channels=%zu rate=%g", channels,
                static_cast<double>(sample_rate));
    return nullptr;
  }
  const double rate = sample_rate;
  const size_t step_samples =
      isfinite(cfg.step) ? MeterRound(cfg.step * rate) : 0;
  size_t momentary_steps = 0;
  size_t short_steps = 0;
  size_t history_steps = 0;
  if (step_samples > 0 && isfinite(cfg.momentary) && isfinite(cfg.short_term) &&
      isfinite(cfg.integrated)) {
    const double step = static_cast<double>(step_samples);
    momentary_steps = MeterRound(cfg.momentary * rate / step);
    short_steps = MeterRound(cfg.short_term * rate / step);
    history_steps = MeterRound(cfg.integrated * rate / step);
  }
  if (momentary_steps < 2 || short_steps < 2 || history_steps < 1 ||
      momentary_steps > kMeterMaxSteps || short_steps > kMeterMaxSteps ||
      history_steps > kMeterMaxSteps) {
    LogDspError("LoudnessMeter", "meter_create",
                "durations refused, step=%g momentary=%g short_term=%g "
                "integrated=%g rate=%g",
                static_cast<double>(cfg.step),
                static_cast<double>(cfg.momentary),
                static_cast<double>(cfg.short_term),
                static_cast<double>(cfg.integrated), rate);
    return nullptr;
  }
  LoudnessMeter* m = new (std::nothrow) LoudnessMeter;
  if (m == nullptr) {
    LogDspError("LoudnessMeter", "meter_create", "allocation failed");
    return nullptr;
  }
  m->sample_rate = sample_rate;
  m->channels = channels;
  m->config = cfg;
  m->step_samples = step_samples;
  m->momentary_steps = momentary_steps;
  m->short_steps = short_steps;
  m->history_steps = history_steps;
  bool ok = true;
  try {
    m->step_power.assign(channels, 0.0f);
    m->channel_history.assign(channels * history_steps, 0.0f);
    m->loudness_history.assign(history_steps, 0.0f);
    m->gate_history.assign(history_steps, 0.0f);
    m->momentary_power.assign(channels, 0.0f);
    m->short_power.assign(channels, 0.0f);
    m->weights.assign(channels, 0.0f);
    m->work.assign(channels * kLoudnessMeterBlock, 0.0f);
    m->work_pointers.resize(channels);
    m->scratch.assign(channels, 0.0f);
    m->scratch_pointers.resize(channels);
    m->step_pointers.resize(channels);
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) {
    m->weighting = k_weighting_create(channels, sample_rate);
    m->momentary_sum = sliding_sum_create(channels, momentary_steps);
    m->short_sum = sliding_sum_create(channels, short_steps);
    ok = m->weighting != nullptr && m->momentary_sum != nullptr &&
         m->short_sum != nullptr;
  }
  if (!ok) {
    LogDspError("LoudnessMeter", "meter_create",
                "allocation failed, channels=%zu", channels);
    meter_free(m);
    return nullptr;
  }
  static const float kWeights[kLoudnessMeterWeights] = {1.0f, 1.0f, 1.0f,
                                                        1.4142135f, 1.4142135f};
  for (size_t c = 0; c < channels && c < kLoudnessMeterWeights; ++c) {
    m->weights[c] = kWeights[c];
  }
  if (channels == 1) {
    m->weights[0] = 2.0f;
  }
  if (channels > kLoudnessMeterWeights) {
    LogDspError("LoudnessMeter", "meter_create",
                "%zu channels: channels beyond the fifth weigh 0", channels);
  }
  for (size_t c = 0; c < channels; ++c) {
    m->work_pointers[c] = m->work.data() + c * kLoudnessMeterBlock;
  }
  meter_reset(m);
  return m;
}

void meter_free(LoudnessMeter* m) {
  if (m == nullptr) {
    return;
  }
  k_weighting_free(m->weighting);
  sliding_sum_free(m->momentary_sum);
  sliding_sum_free(m->short_sum);
  delete m;
}

void meter_reset(LoudnessMeter* m) {
  if (m == nullptr) {
    return;
  }
  m->step_count = 0;
  std::fill(m->step_power.begin(), m->step_power.end(), 0.0f);
  std::fill(m->momentary_power.begin(), m->momentary_power.end(), 0.0f);
  std::fill(m->short_power.begin(), m->short_power.end(), 0.0f);
  std::fill(m->channel_history.begin(), m->channel_history.end(), 0.0f);
  std::fill(m->loudness_history.begin(), m->loudness_history.end(), 0.0f);
  std::fill(m->gate_history.begin(), m->gate_history.end(), 0.0f);
  k_weighting_reset(m->weighting);
  sliding_sum_reset(m->momentary_sum);
  sliding_sum_reset(m->short_sum);
  const float value = m->unit == 0 ? kMeterResetLufs : 0.0f;
  m->momentary = value;
  m->short_term = value;
  m->integrated = value;
}

void meter_process(LoudnessMeter* m,
                   const float* const* in,
                   float* momentary,
                   float* short_term,
                   float* integrated,
                   size_t n) {
  if (m == nullptr || in == nullptr) {
    return;
  }
  size_t offset = 0;
  while (offset < n) {
    const size_t b = std::min(kLoudnessMeterBlock, n - offset);
    MeterBlock(m, in, offset, b, momentary, short_term, integrated);
    offset += b;
  }
}

void meter_get_config(const LoudnessMeter* m, LoudnessMeterConfig* out) {
  if (m != nullptr && out != nullptr) {
    *out = m->config;
  }
}

void meter_set_unit(LoudnessMeter* m, int32_t unit) {
  if (m != nullptr) {
    m->unit = unit;
  }
}

int32_t meter_unit(const LoudnessMeter* m) {
  return m != nullptr ? m->unit : 0;
}

float meter_set_param(LoudnessMeter* m, int id, float value) {
  if (m != nullptr && id == 0) {
    m->absolute_gate = value;
  }
  return value;
}

float meter_get_param(const LoudnessMeter* m, int id) {
  return (m != nullptr && id == 0) ? m->absolute_gate : 0.0f;
}

void meter_default_config(LoudnessMeterConfig* out) {
  if (out != nullptr) {
    *out = LoudnessMeterConfig();
  }
}

}  // namespace nbr
