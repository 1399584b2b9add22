#include "voice/aec/vexoaec/vexo_aec_suppressor.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kSuppressorClass[] = "VexoAecSuppressor";
constexpr int32_t kMaxRenderHistory = 64;
// Render magnitudes above this count as an active render bin.
constexpr float kActiveRender = 2.0f;

void ReportSuppressorParams(const char* reason, int32_t value) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s (%d)",
                         nimbra::kVoiceLogModule, kSuppressorClass,
                         "vexo_aec_suppressor_create", reason, value);
}

// Why `p` cannot be run, or null.
const char* CheckSuppressorParams(const VexoAecSuppressorParams& p,
                                  int32_t* value) {
  const int32_t bins = p.fft_size / 2 + 1;
  *value = p.fft_size;
  if (p.fft_size != 320 && p.fft_size != 960)
    return "FFT size other than 320 and 960";
  *value = p.render_history_blocks;
  if (p.render_history_blocks < 1 ||
      p.render_history_blocks > kMaxRenderHistory) {
    return "render history outside 1..64 blocks";
  }
  *value = p.active_bins;
  if (p.active_bins < 0 || p.active_bins > bins)
    return "active bins beyond the spectrum";
  *value = p.band_count;
  if (p.band_count < 0 || p.band_count > VexoAecSuppressorParams::kMaxBands)
    return "band count outside 0..16";
  *value = p.active_bands;
  if (p.active_bands < 0 || p.active_bands > p.band_count)
    return "more active bands than bands";
  int32_t previous = 0;
  for (int32_t b = 0; b < p.active_bands; ++b) {
    *value = p.band_edges[b];
    if (p.band_edges[b] < previous || p.band_edges[b] > p.active_bins)
      return "band edge out of order or beyond the active bins";
    previous = p.band_edges[b];
  }
  return nullptr;
}

template <typename F>
void ForEachSuppressorArray(VexoAecSuppressor* s, F&& visit) {
  const size_t b = static_cast<size_t>(s->bins);
  for (auto* p : {&s->capture_mag, &s->echo_mag, &s->error_mag, &s->path_gain,
                  &s->echo_ratio, &s->residual_a, &s->residual_b,
                  &s->error_power, &s->bin_gain, &s->gain}) {
    visit(*p, b);
  }
  visit(s->render_mag_history,
        b * static_cast<size_t>(s->params.render_history_blocks));
  visit(s->countdown, b);
  visit(s->hold, b);
}

void SetSuppressorStart(VexoAecSuppressor* s) {
  const size_t b = static_cast<size_t>(s->bins);
  std::fill(s->countdown.get(), s->countdown.get() + b,
            s->params.mute_countdown);
  std::fill(s->path_gain.get(), s->path_gain.get() + b,
            s->params.initial_path_gain);
  std::fill(s->echo_ratio.get(), s->echo_ratio.get() + b,
            s->params.ratio_reference);
  for (int b2 = 0; b2 < VexoAecSuppressor::kMaxBands; ++b2) {
    s->band_error[b2] = 0.0f;
    s->band_gained_error[b2] = 0.0f;
    s->band_render[b2] = 0.0f;
    s->band_gain[b2] = 0.0f;
    s->band_state[b2] = 2;
  }
}

}  // namespace

int32_t vexo_aec_suppressor_create(const VexoAecSuppressorParams& params,
                                   VexoAecSuppressor* suppressor) {
  if (suppressor == nullptr)
    return -1;
  *suppressor = VexoAecSuppressor();
  int32_t value = 0;
  if (const char* reason = CheckSuppressorParams(params, &value)) {
    ReportSuppressorParams(reason, value);
    return -1;
  }
  suppressor->params = params;
  suppressor->bins = params.fft_size / 2 + 1;
  bool ok = true;
  ForEachSuppressorArray(suppressor, [&ok](auto& array, size_t count) {
    using T = typename std::remove_reference_t<decltype(array)>::element_type;
    array.reset(new (std::nothrow) T[count]());
    ok = ok && static_cast<bool>(array);
  });
  if (!ok) {
    ReportSuppressorParams("allocation failed for bins", suppressor->bins);
    *suppressor = VexoAecSuppressor();
    return -1;
  }
  SetSuppressorStart(suppressor);
  return 0;
}

int32_t vexo_aec_suppressor_reset(VexoAecSuppressor* suppressor) {
  if (suppressor == nullptr || !suppressor->gain)
    return 0;
  ForEachSuppressorArray(suppressor, [](auto& array, size_t count) {
    memset(static_cast<void*>(array.get()), 0, count * sizeof(array[0]));
  });
  SetSuppressorStart(suppressor);
  return 0;
}

int32_t vexo_aec_suppressor_free(VexoAecSuppressor* suppressor) {
  if (suppressor != nullptr)
    *suppressor = VexoAecSuppressor();
  return 0;
}

int32_t vexo_aec_suppressor_process(const std::complex<float>* capture,
                                    const std::complex<float>* render,
                                    const std::complex<float>* echo,
                                    std::complex<float>* error,
                                    float* gain_out,
                                    int32_t bins,
                                    VexoAecSuppressor* suppressor,
                                    const VexoAecSharedState* shared) {
  if (suppressor == nullptr || !suppressor->gain || bins != suppressor->bins ||
      capture == nullptr || render == nullptr || echo == nullptr ||
      error == nullptr) {
    return kVexoAecSuppressorBadBins;
  }
  VexoAecSuppressor& s = *suppressor;
  const VexoAecSuppressorParams& p = s.params;
  const int32_t n = p.active_bins;
  const int32_t h = p.render_history_blocks;
  const int32_t* lags =
      shared != nullptr && shared->bin_values && shared->fft_size == p.fft_size
          ? shared->bin_values.get()
          : nullptr;

  // 1. Magnitudes and the render history.
  for (int32_t k = 0; k < n; ++k) {
    s.capture_mag[k] = std::abs(capture[k]);
    s.echo_mag[k] = std::abs(echo[k]);
    s.error_mag[k] = std::abs(error[k]);
    float* history = s.render_mag_history.get() + k * h;
    memmove(history, history + 1, static_cast<size_t>(h - 1) * sizeof(float));
    history[h - 1] = std::abs(render[k]);
    s.bin_gain[k] = 1.0f;
  }

  // 2. Error-to-echo ratio.
  if (p.ratio_tracking == 1) {
    const float keep = 0.96f;
    const float fresh = 1.0f - keep;
    const float low = 0.5f * p.ratio_reference;
    const float high = 8.0f * p.ratio_reference;
    for (int32_t k = 0; k < n; ++k) {
      if (s.echo_mag[k] <= 2.0f)
        continue;
      const float q = 1.2f * s.error_mag[k] / (s.echo_mag[k] + 0.0001f);
      float& ratio = s.echo_ratio[k];
      if (!(ratio < 0.2f * q))
        ratio = fresh * q + keep * ratio;
      ratio = std::min(std::max(ratio, low), high);
    }
  }

  // 3. Residual echo and the bin gain.
  const float path_keep = 0.8f;
  const float path_fresh = 1.0f - path_keep;
  for (int32_t k = 0; k < n; ++k) {
    int32_t lag = lags != nullptr ? lags[k] : 0;
    lag = std::min(std::max(lag, 0), h - 1);
    const float at_lag = s.render_mag_history[k * h + (h - 1 - lag)];
    const float g = at_lag * at_lag;
    const float y2 = s.echo_mag[k] * s.echo_mag[k];
    if (g > 200.0f) {
      s.path_gain[k] = path_keep * s.path_gain[k] +
                       path_fresh * (s.echo_ratio[k] * y2 / (g + 1e-6f));
    }
    const float residual = 0.95f * (y2 * s.echo_ratio[k] + g * s.path_gain[k]);
    s.residual_a[k] = 0.05f * s.residual_a[k] + residual;
    s.residual_b[k] = 0.05f * s.residual_b[k] + residual;
    s.error_power[k] =
        0.95f * s.error_mag[k] * s.error_mag[k] + 0.05f * s.error_power[k];
    const float share = (s.error_power[k] - s.residual_a[k] - s.residual_b[k]) /
                        (s.error_power[k] + 1e-6f);
    s.bin_gain[k] = std::min(s.bin_gain[k], std::max(0.0f, share));
  }

  // 4. Muting during the first active render blocks.
  for (int32_t k = 0; k < n; ++k) {
    if (s.render_mag_history[k * h + h - 1] > kActiveRender) {
      const int32_t old = s.countdown[k];
      s.countdown[k] = old <= 0 ? -1 : old - 1;
      if (old < 2) {
        s.hold[k] = 0;
        continue;
      }
      s.hold[k] = p.mute_hold;
    }
    if (s.hold[k] > 0) {
      s.hold[k] -= 1;
      s.bin_gain[k] = 0.0f;
    }
  }

  // 5. A delay jump re-arms the muting.
  if (shared != nullptr &&
      std::abs(shared->current_delay - shared->previous_delay) > 4) {
    std::fill(s.countdown.get(), s.countdown.get() + n, p.mute_countdown);
  }

  // 6. Cumulative bands (every band starts at bin 0).
  for (int32_t b = 0; b < p.active_bands; ++b) {
    const int32_t edge = p.band_edges[b];
    float sum_render = 0.0f;
    float sum_error = 0.0f;
    float sum_gained = 0.0f;
    float sum_echo = 0.0f;
    for (int32_t k = 0; k < edge; ++k) {
      sum_render += s.render_mag_history[k * h + h - 1];
      sum_error += s.error_mag[k];
      sum_gained += s.error_mag[k] * s.bin_gain[k];
      sum_echo += s.echo_mag[k];
    }
    s.band_error[b] =
        std::max(0.8f * sum_error + 0.2f * s.band_error[b], 0.0001f);
    s.band_gained_error[b] =
        std::max(0.8f * sum_gained + 0.2f * s.band_gained_error[b], 0.0001f);
    s.band_render[b] = 0.8f * sum_render + 0.2f * s.band_render[b];
    const float rho = s.band_gained_error[b] / s.band_error[b];
    float band_gain = 1.0f;
    if (rho < p.band_floor)
      band_gain = 0.0f;
    else if (rho < p.band_ceiling)
      band_gain = rho;
    s.band_gain[b] = std::pow(band_gain, p.band_exponents[b]);
    const float width = static_cast<float>(edge);
    if (sum_echo < 25.0f && rho > 0.6f && 20.0f * width > s.band_render[b])
      s.band_state[b] = 0;
    else if (rho < 0.2f && s.band_render[b] > 10.0f * width)
      s.band_state[b] = 1;
    else
      s.band_state[b] = 2;
  }

  // 7. Output gain, per band over its own bins.
  float* gain = s.gain.get();
  int32_t start = 0;
  for (int32_t b = 0; b < p.active_bands; ++b) {
    const int32_t edge = p.band_edges[b];
    for (int32_t k = start; k < edge; ++k) {
      if (s.band_state[b] == 0)
        gain[k] = 0.5f * gain[k] + 0.5f;
      else
        gain[k] =
            0.5f * std::min(s.bin_gain[k], s.band_gain[b]) + 0.5f * gain[k];
    }
    start = std::max(start, edge);
  }

  // 8. Blend the gains across the inner band edges.
  const int32_t last = bins - 1;
  for (int32_t b = 0; b + 1 < p.active_bands; ++b) {
    const int32_t i = std::max(p.band_edges[b], 2);
    const int32_t j = std::min(i, last);
    const int32_t k = std::min(j + 1, last);
    const float v = gain[i - 1];
    const float w = gain[j];
    const float u = gain[k];
    gain[i - 1] = 0.45f * w + 0.55f * v;
    gain[j] = 0.55f * w + 0.45f * v;
    gain[k] = 0.25f * w + 0.25f * v + 0.5f * u;
  }

  // 9. Gate above the working band.
  float floor = 0.0f;
  for (int32_t k = 0; k < n; ++k)
    floor = std::max(floor, s.capture_mag[k] - s.error_mag[k] * gain[k]);
  const float floor_power = floor * floor;
  for (int32_t k = n; k < bins; ++k) {
    const float power = std::max(std::norm(capture[k]), floor_power);
    gain[k] = (power - floor_power) / (power + 0.0001f);
  }

  // 10. Result.
  if (gain_out != nullptr) {
    memcpy(gain_out, gain, static_cast<size_t>(bins) * sizeof(float));
  } else {
    for (int32_t k = 0; k < bins; ++k)
      error[k] *= gain[k];
  }
  return 0;
}

}  // namespace nbr
