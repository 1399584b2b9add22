#include "voice/dsp/dual_mic_combiner.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "voice/dsp/dsp_log.h"
#include "voice/dsp/fir_filter.h"

namespace nbr {

// Entry 67 (the pair next to the centre) is close to -2 / pi; the even
// distances from the centre are near zero, as for an ideal Hilbert filter.
const float kCombinerHalfCoefficients[69] = {
    -0.00054063374f, -0.031654224f,   0.00046274794f,
    -0.004964295f,   9.96057e-07f,    -0.005356917f,
    1.4252328e-06f,  -0.005783309f,   6.8728195e-07f,
    -0.0062392107f,  -6.487889e-07f,  -0.006722871f,
    -2.0871155e-07f, -0.007235344f,   -2.8351649e-06f,
    -0.0077797826f,  8.9528857e-07f,  -0.008361643f,
    4.6527452e-07f,  -0.008986796f,   5.7624625e-06f,
    -0.009669797f,   4.8006805e-06f,  -0.010413336f,
    2.3092466e-06f,  -0.011214688f,   5.3888914e-07f,
    -0.012063487f,   6.8477993e-06f,  -0.012964294f,
    -4.7571752e-06f, -0.014047113f,   8.667697e-06f,
    -0.015156737f,   -1.7987298e-07f, -0.01641756f,
    1.3013387e-06f,  -0.017819168f,   9.965795e-07f,
    -0.019395541f,   1.6263206e-06f,  -0.021184007f,
    4.4851636e-06f,  -0.023237202f,   2.8681714e-06f,
    -0.02562143f,    6.0681673e-06f,  -0.028433101f,
    1.4761636e-06f,  -0.031792242f,   5.785977e-06f,
    -0.03590812f,    6.042951e-06f,   -0.04107747f,
    6.020478e-06f,   -0.047788467f,   4.6703503e-06f,
    -0.056874897f,   7.742722e-06f,   -0.06990643f,
    4.2292793e-08f,  -0.090308435f,   5.6292097e-06f,
    -0.12686451f,    2.063998e-06f,   -0.21193044f,
    2.4534784e-06f,  -0.6365272f,     0.0f,
};

namespace {

constexpr size_t kCombinerSetStart[kCombinerFilterSets] = {0, 34, 51};

std::atomic<bool> g_combiner_mode_logged{false};
std::atomic<bool> g_combiner_scale_logged{false};

// Limits y to +-clamp; a sample that is not a number becomes 0 rather than
// a full-scale value.
inline float ClampCombinerSample(float y, float clamp) {
  if (y > clamp) {
    return clamp;
  }
  if (y < -clamp) {
    return -clamp;
  }
  return y == y ? y : 0.0f;
}

}  // namespace

DualMicCombiner* combiner_create() {
  DualMicCombiner* c = new (std::nothrow) DualMicCombiner;
  if (c == nullptr) {
    LogDspError("DualMicCombiner", "combiner_create", "allocation failed");
    return nullptr;
  }
  c->sum_delay = delay_line_create(1, 68);
  if (c->sum_delay == nullptr) {
    LogDspError("DualMicCombiner", "combiner_create", "allocation failed");
    delete c;
    return nullptr;
  }
  for (size_t s = 0; s < kCombinerFilterSets; ++s) {
    c->coefficients[s] = kCombinerHalfCoefficients + kCombinerSetStart[s];
    c->states[s] = c->history + kCombinerSetStart[s];
  }
  delay_line_set_delay(c->sum_delay, c->delays[0]);
  delay_line_clear(c->sum_delay);
  return c;
}

void combiner_free(DualMicCombiner* combiner) {
  if (combiner == nullptr) {
    return;
  }
  delay_line_free(combiner->sum_delay);
  delete combiner;
}

int32_t combiner_set_mode(DualMicCombiner* combiner, uint32_t set) {
  if (combiner == nullptr) {
    return -1;
  }
  if (set >= kCombinerFilterSets) {
    LogDspErrorOnce(&g_combiner_mode_logged, "DualMicCombiner",
                    "combiner_set_mode", "refused filter set %u", set);
    return -1;
  }
  combiner->mode = set;
  delay_line_set_delay(combiner->sum_delay, combiner->delays[set]);
  std::fill(combiner->history, combiner->history + kCombinerHistory, 0.0f);
  return 0;
}

uint32_t combiner_mode(const DualMicCombiner* combiner) {
  return combiner == nullptr ? 0 : combiner->mode;
}

float combiner_set_param(DualMicCombiner* combiner, int32_t id, float value) {
  if (combiner == nullptr || id != 0) {
    return value;
  }
  if (!(value > 0.0f) || !std::isfinite(value)) {
    LogDspErrorOnce(&g_combiner_scale_logged, "DualMicCombiner",
                    "combiner_set_param", "refused full scale %g", value);
    return value;
  }
  combiner->full_scale = value;
  combiner->clamp = 0.9999f * value;
  return combiner->clamp;
}

float combiner_get_param(const DualMicCombiner* combiner, int32_t id) {
  return combiner != nullptr && id == 0 ? combiner->full_scale : 0.0f;
}

void combiner_reset(DualMicCombiner* combiner) {
  if (combiner == nullptr) {
    return;
  }
  delay_line_clear(combiner->sum_delay);
  std::fill(combiner->history, combiner->history + kCombinerHistory, 0.0f);
}

void combiner_process(DualMicCombiner* combiner,
                      const float* const* channels,
                      float* out,
                      size_t n) {
  if (combiner == nullptr || channels == nullptr || out == nullptr) {
    return;
  }
  const float* x0 = channels[0];
  const float* x1 = channels[1];
  const uint32_t set = combiner->mode;
  const float clamp = combiner->clamp;
  float* sum = combiner->sum_block;
  float* diff = combiner->diff_block;
  for (size_t done = 0; done < n;) {
    const size_t b = std::min(kCombinerBlock, n - done);
    for (size_t i = 0; i < b; ++i) {
      sum[i] = x0[done + i] + x1[done + i];
      diff[i] = x0[done + i] - x1[done + i];
    }
    delay_line_process(combiner->sum_delay, &sum, b);
    float* y = out + done;
    fir_filter_antisymmetric(diff, y, combiner->coefficients[set],
                             combiner->states[set], b, combiner->taps[set]);
    for (size_t i = 0; i < b; ++i) {
      y[i] = ClampCombinerSample((y[i] + sum[i]) * 0.5f, clamp);
    }
    done += b;
  }
}

}  // namespace nbr
