#include "voice/dsp/k_weighting_filter.h"

#include <math.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "voice/dsp/dsp_log.h"

namespace nbr {

namespace {

// The prototypes' constants are given for 48 kHz; r rescales the warped
// frequencies. Everything is computed in double and stored as float.
void DesignKWeighting(KWeightingFilter* f) {
  const double r = 48000.0 / f->sample_rate;
  {
    const double k = tan(0.11008497038849217 * r);
    const double q = 0.7071752369554192;
    const double vh = 1.5848647011308554;
    const double vb = 1.2587209302325613;
    const double kk = 1.0000000000000084 * k * k;
    const double a0 = 1.0 + k / q + k * k;
    BiquadCoefs& c = f->sections[0];
    c.b0 = static_cast<float>((vh + vb * k / q + kk) / a0);
    c.b1 = static_cast<float>(2.0 * (kk - vh) / a0);
    c.b2 = static_cast<float>((vh - vb * k / q + kk) / a0);
    c.a1 = static_cast<float>(2.0 * (k * k - 1.0) / a0);
    c.a2 = static_cast<float>((1.0 - k / q + k * k) / a0);
  }
  {
    const double k = tan(0.0024959607321996717 * r);
    const double q = 0.5003270373250421;
    const double g = 1.0049948987146884;
    const double a0 = 1.0 + k / q + k * k;
    BiquadCoefs& c = f->sections[1];
    c.b0 = static_cast<float>(g / a0);
    c.b1 = static_cast<float>(-2.0 * g / a0);
    c.b2 = static_cast<float>(g / a0);
    c.a1 = static_cast<float>(2.0 * (k * k - 1.0) / a0);
    c.a2 = static_cast<float>((1.0 - k / q + k * k) / a0);
  }
}

}  // namespace

KWeightingFilter* k_weighting_create(size_t channels, float sample_rate) {
  if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate)) {
    LogDspError("KWeightingFilter", "k_weighting_create",
                "refused sample rate %g", sample_rate);
    return nullptr;
  }
  KWeightingFilter* f = new (std::nothrow) KWeightingFilter;
  if (f == nullptr) {
    LogDspError("KWeightingFilter", "k_weighting_create", "allocation failed");
    return nullptr;
  }
  try {
    f->state.assign(channels * 4, 0.0f);
  } catch (const std::exception&) {
    LogDspError("KWeightingFilter", "k_weighting_create",
                "allocation failed, channels=%zu", channels);
    delete f;
    return nullptr;
  }
  f->channels = channels;
  f->sample_rate = sample_rate;
  DesignKWeighting(f);
  return f;
}

void k_weighting_free(KWeightingFilter* filter) {
  delete filter;
}

void k_weighting_reset(KWeightingFilter* filter) {
  if (filter != nullptr) {
    std::fill(filter->state.begin(), filter->state.end(), 0.0f);
  }
}

void k_weighting_process(KWeightingFilter* filter,
                         const float* const* in,
                         float* const* out,
                         size_t n) {
  if (filter == nullptr) {
    return;
  }
  for (size_t c = 0; c < filter->channels; ++c) {
    biquad_cascade(in[c], out[c], filter->sections,
                   filter->state.data() + 4 * c, n, 2);
  }
}

}  // namespace nbr
