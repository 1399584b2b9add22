#include "voice/aec/vexoaec/vexo_aec_delay_estimator.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "voice/base/voice_log.h"

namespace nbr {
namespace {

constexpr char kDelayEstimatorClass[] = "VexoAecDelayEstimator";
// Render bins at or below this magnitude take no part.
constexpr float kDelayRenderFloor = 2.0f;
constexpr float kDelayCrossKeep = 0.8f;

template <typename T>
std::unique_ptr<T[]> ZeroedDelayArray(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

template <typename T>
void ZeroDelayArray(const std::unique_ptr<T[]>& array, size_t count) {
  if (array)
    memset(static_cast<void*>(array.get()), 0, count * sizeof(T));
}

void ReportDelayRefused(const char* reason, int32_t value) {
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s (%d)",
                         nimbra::kVoiceLogModule, kDelayEstimatorClass,
                         "vexo_aec_delay_estimator_create", reason, value);
}

size_t DelayBinCount(const VexoAecDelayEstimator& e) {
  return static_cast<size_t>(e.analysis_size / 2 + 1);
}

}  // namespace

int32_t vexo_aec_delay_estimator_create(const VexoAecDelayParams& params,
                                        VexoAecDelayEstimator* estimator) {
  if (estimator == nullptr)
    return -1;
  *estimator = VexoAecDelayEstimator();
  if (params.decimation < 1) {
    ReportDelayRefused("decimation below 1", params.decimation);
    return -1;
  }
  const int32_t lags = params.max_lag_blocks / params.decimation;
  const int32_t bins = params.analysis_size / 2 + 1;
  if (lags < 1 || lags > 100000) {
    ReportDelayRefused("lag count outside 1..100000", lags);
    return -1;
  }
  if (params.analysis_size < 2 || params.first_bin < 0 ||
      params.end_bin > bins || params.first_bin >= params.end_bin) {
    ReportDelayRefused("analysed bins outside the analysis size",
                       params.end_bin);
    return -1;
  }
  VexoAecDelayEstimator& e = *estimator;
  e.decimation = params.decimation;
  e.analysis_size = params.analysis_size;
  e.first_bin = params.first_bin;
  e.end_bin = params.end_bin;
  e.delay = params.initial_delay_blocks;
  e.best_lag = params.initial_delay_blocks / params.decimation;
  e.lag_count = lags;
  e.vote_threshold = params.vote_threshold / params.decimation;
  e.lag_offset = params.lag_offset / params.decimation;
  e.hysteresis = params.hysteresis;
  const size_t k = static_cast<size_t>(bins);
  const size_t l = static_cast<size_t>(lags);
  e.near_magnitude = ZeroedDelayArray<float>(k);
  e.near_normalised = ZeroedDelayArray<std::complex<float>>(k);
  e.far_magnitude_history = ZeroedDelayArray<float>(k * 2 * l);
  e.far_normalised_history = ZeroedDelayArray<std::complex<float>>(k * 2 * l);
  e.cross_spectrum = ZeroedDelayArray<std::complex<float>>(k * l);
  e.votes = ZeroedDelayArray<int32_t>(l);
  e.coherence = ZeroedDelayArray<float>(l);
  if (!e.near_magnitude || !e.near_normalised || !e.far_magnitude_history ||
      !e.far_normalised_history || !e.cross_spectrum || !e.votes ||
      !e.coherence) {
    ReportDelayRefused("allocation failed for lags", lags);
    *estimator = VexoAecDelayEstimator();
    return -1;
  }
  return 0;
}

int32_t vexo_aec_delay_estimator_vote(float peak,
                                      int32_t lag,
                                      VexoAecDelayEstimator* estimator) {
  VexoAecDelayEstimator& e = *estimator;
  if (peak > 0.3f && e.votes) {
    int32_t weight = 1;
    if (peak >= 0.8f)
      weight = 4;
    else if (peak >= 0.65f)
      weight = 3;
    else if (peak >= 0.5f)
      weight = 2;
    const int32_t voted =
        std::min(std::max(lag - e.lag_offset, 0), e.lag_count - 1);
    int32_t* votes = e.votes.get();
    for (int32_t l = 0; l < e.lag_count; ++l) {
      if (l != voted)
        votes[l] = std::max(votes[l] - weight, 0);
    }
    votes[voted] = std::min(votes[voted] + weight, e.vote_threshold + 5);
    int32_t winner = 0;
    for (int32_t l = 1; l < e.lag_count; ++l) {
      if (votes[l] > votes[winner])
        winner = l;
    }
    if (votes[winner] > e.vote_threshold)
      e.best_lag = winner;
  }
  const int32_t candidate = e.decimation * e.best_lag;
  if (std::abs(e.delay - candidate) > e.hysteresis)
    e.delay = candidate;
  return e.delay;
}

int32_t vexo_aec_delay_estimator_estimate(
    const std::complex<float>* capture,
    const std::complex<float>* render_history,
    int32_t /*block_length*/,
    int32_t history_length,
    VexoAecDelayEstimator* estimator,
    VexoAecSharedState* shared,
    int32_t history_index) {
  if (estimator == nullptr)
    return 0;
  VexoAecDelayEstimator& e = *estimator;
  if (!e.votes || capture == nullptr || render_history == nullptr ||
      history_length < 1 || history_index < 0 ||
      history_index > history_length) {
    return e.delay;
  }
  const int32_t r = e.block_counter;
  e.block_counter = (r + 1) % e.decimation;
  if (r % e.decimation != 0)
    return e.delay;

  const int32_t lags = e.lag_count;
  const size_t span = 2 * static_cast<size_t>(lags);
  for (int32_t k = e.first_bin; k < e.end_bin; ++k) {
    const float m = std::abs(capture[k]);
    e.near_magnitude[k] = m;
    e.near_normalised[k] = capture[k] / (m + 1.0f);
  }

  // Push the newest render spectrum into the double-length window.
  const size_t render_span = 2 * static_cast<size_t>(history_length);
  const size_t newest = static_cast<size_t>(history_index + history_length - 1);
  const bool wrap = e.history_fill == lags;
  for (int32_t k = e.first_bin; k < e.end_bin; ++k) {
    const std::complex<float> f =
        render_history[static_cast<size_t>(k) * render_span + newest];
    const float m = std::abs(f);
    float* mags = e.far_magnitude_history.get() + k * span;
    std::complex<float>* norms = e.far_normalised_history.get() + k * span;
    size_t at;
    if (!wrap) {
      at = static_cast<size_t>(e.history_fill + lags);
    } else {
      memmove(mags, mags + lags + 1,
              static_cast<size_t>(lags - 1) * sizeof(float));
      memmove(static_cast<void*>(norms), norms + lags + 1,
              static_cast<size_t>(lags - 1) * sizeof(std::complex<float>));
      at = static_cast<size_t>(lags - 1);
    }
    mags[at] = m;
    norms[at] = f / (m + 1.0f);
  }
  e.history_fill = wrap ? 0 : e.history_fill + 1;

  const float fresh = 1.0f - kDelayCrossKeep;
  bool updated = false;
  for (int32_t k = e.first_bin; k < e.end_bin; ++k) {
    const float* mags = e.far_magnitude_history.get() + k * span;
    const std::complex<float>* norms =
        e.far_normalised_history.get() + k * span;
    std::complex<float>* cross = e.cross_spectrum.get() + k * lags;
    const std::complex<float> near = std::conj(e.near_normalised[k]);
    for (int32_t l = 0; l < lags; ++l) {
      const int32_t j = e.history_fill + lags - 1 - l;
      if (mags[j] > kDelayRenderFloor) {
        cross[l] = fresh * (norms[j] * near) + kDelayCrossKeep * cross[l];
        updated = true;
      }
    }
  }
  if (!updated)
    return e.delay;

  const float scale = 1.0f / static_cast<float>(e.end_bin - e.first_bin + 1);
  float peak = -1.0f;
  int32_t peak_lag = 0;
  for (int32_t l = 0; l < lags; ++l) {
    float sum = 0.0f;
    for (int32_t k = e.first_bin; k < e.end_bin; ++k)
      sum += std::abs(e.cross_spectrum[static_cast<size_t>(k) * lags + l]);
    e.coherence[l] = sum * scale;
    if (e.coherence[l] > peak) {
      peak = e.coherence[l];
      peak_lag = l;
    }
  }
  vexo_aec_delay_estimator_vote(peak, peak_lag, estimator);
  if (shared != nullptr) {
    shared->previous_delay = shared->current_delay;
    shared->current_delay = e.delay;
  }
  return e.delay;
}

int32_t vexo_aec_delay_estimator_reset(VexoAecDelayEstimator* estimator) {
  if (estimator == nullptr)
    return 0;
  VexoAecDelayEstimator& e = *estimator;
  e.block_counter = 0;
  e.delay = 0;
  e.best_lag = 0;
  e.history_fill = 0;
  const size_t k = DelayBinCount(e);
  const size_t l = static_cast<size_t>(e.lag_count);
  ZeroDelayArray(e.near_magnitude, k);
  ZeroDelayArray(e.near_normalised, k);
  ZeroDelayArray(e.far_magnitude_history, k * 2 * l);
  ZeroDelayArray(e.far_normalised_history, k * 2 * l);
  ZeroDelayArray(e.cross_spectrum, k * l);
  ZeroDelayArray(e.votes, l);
  ZeroDelayArray(e.coherence, l);
  return 0;
}

int32_t vexo_aec_delay_estimator_free(VexoAecDelayEstimator* estimator) {
  if (estimator != nullptr)
    *estimator = VexoAecDelayEstimator();
  return 0;
}

}  // namespace nbr
