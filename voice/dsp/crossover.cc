#include "voice/dsp/crossover.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

constexpr float kCrossoverQ = 0.70710677f;

std::atomic<bool> g_crossover_frequency_logged{false};

// The frequency the filters are designed for: [0, rate / 2) keeps the
// bilinear designs stable.
float UsableCrossoverFrequency(float frequency, float sample_rate) {
  const float top = 0.499f * sample_rate;
  if (std::isfinite(frequency) && frequency >= 0.0f && frequency <= top) {
    return frequency;
  }
  LogDspErrorOnce(&g_crossover_frequency_logged, "Crossover",
                  "crossover_set_frequency",
                  "frequency %g Hz outside 0..%g, limited", frequency, top);
  return std::isfinite(frequency) && frequency > 0.0f ? top : 0.0f;
}

void DesignCrossover(Crossover* x) {
  const float w0 = x->frequency * 6.2831855f / x->sample_rate;
  if (x->order == 2) {
    for (int i = 0; i < 2; ++i) {
      first_order_design(&x->low_first[i], kFirstOrderLowPass, w0);
      first_order_design(&x->high_first[i], kFirstOrderHighPass, w0);
    }
    // The second-order pair sums to an all-pass only with one band
    // inverted: the high band carries the sign change.
    x->high_first[0].b0 = -x->high_first[0].b0;
    x->high_first[0].b1 = -x->high_first[0].b1;
  } else {
    for (int i = 0; i < 2; ++i) {
      biquad_design(&x->low[i], kBiquadLowPass, w0, 0.0f, kCrossoverQ);
      biquad_design(&x->high[i], kBiquadHighPass, w0, 0.0f, kCrossoverQ);
    }
  }
}

}  // namespace

Crossover* crossover_create(size_t channels,
                            float frequency,
                            float sample_rate) {
  if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate)) {
    LogDspError("Crossover", "crossover_create", "refused sample rate %g",
                sample_rate);
    return nullptr;
  }
  Crossover* x = new (std::nothrow) Crossover;
  if (x == nullptr) {
    LogDspError("Crossover", "crossover_create", "allocation failed");
    return nullptr;
  }
  try {
    x->low_state.assign(channels * 4, 0.0f);
    x->high_state.assign(channels * 4, 0.0f);
  } catch (const std::exception&) {
    LogDspError("Crossover", "crossover_create",
                "allocation failed, channels=%zu", channels);
    delete x;
    return nullptr;
  }
  x->channels = channels;
  x->sample_rate = sample_rate;
  x->order = 4;
  x->frequency = UsableCrossoverFrequency(frequency, sample_rate);
  DesignCrossover(x);
  return x;
}

void crossover_free(Crossover* crossover) {
  delete crossover;
}

void crossover_process(Crossover* crossover,
                       const float* const* in,
                       float* const* low,
                       float* const* high,
                       size_t n) {
  if (crossover == nullptr) {
    return;
  }
  const size_t channels = crossover->channels;
  for (size_t c = 0; c < channels; ++c) {
    float* state = crossover->low_state.data() + 4 * c;
    if (crossover->order == 2) {
      first_order_cascade(in[c], low[c], crossover->low_first, state, n, 2);
    } else {
      biquad_cascade(in[c], low[c], crossover->low, state, n, 2);
    }
  }
  for (size_t c = 0; c < channels; ++c) {
    float* state = crossover->high_state.data() + 4 * c;
    if (crossover->order == 2) {
      first_order_cascade(in[c], high[c], crossover->high_first, state, n, 2);
    } else {
      biquad_cascade(in[c], high[c], crossover->high, state, n, 2);
    }
  }
}

void crossover_reset(Crossover* crossover) {
  if (crossover == nullptr) {
    return;
  }
  std::fill(crossover->low_state.begin(), crossover->low_state.end(), 0.0f);
  std::fill(crossover->high_state.begin(), crossover->high_state.end(), 0.0f);
}

void crossover_set_frequency(Crossover* crossover, float frequency) {
  if (crossover == nullptr) {
    return;
  }
  crossover->frequency =
      UsableCrossoverFrequency(frequency, crossover->sample_rate);
  DesignCrossover(crossover);
}

float crossover_frequency(const Crossover* crossover) {
  return crossover == nullptr ? 0.0f : crossover->frequency;
}

void crossover_set_order(Crossover* crossover, int32_t order) {
  if (crossover == nullptr) {
    return;
  }
  crossover->order = order == 2 ? 2 : 4;
  DesignCrossover(crossover);
}

int32_t crossover_order(const Crossover* crossover) {
  return crossover == nullptr ? 0 : crossover->order;
}

}  // namespace nbr
