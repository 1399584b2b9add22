#include "video/quality/nbr_video_simulcast_perf_analysis.h"

#include <math.h>

#include <algorithm>
#include <limits>

#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_simulcast_perf {

// Index of the first active state, or -1.
int32_t FirstActive(const std::vector<SimulcastLayerState>& layers) {
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].active)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Layer indices come from the caller: writes and reads by index stay within
// the vector (one entry per layer state).
template <typename T>
void SetAt(std::vector<T>* values, int32_t index, T value) {
  if (index >= 0 && static_cast<size_t>(index) < values->size())
    (*values)[static_cast<size_t>(index)] = value;
}

float ReadAt(const std::vector<float>& values, int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < values.size())
    return values[static_cast<size_t>(index)];
  return 0.0f;
}

}  // namespace nbr_simulcast_perf

void SortLayerStatesByPixels(std::vector<SimulcastLayerState>* layers) {
  std::vector<SimulcastLayerState>& v = *layers;
  for (size_t i = 1; i < v.size(); ++i) {
    const SimulcastLayerState moving = v[i];
    size_t j = i;
    while (j > 0 && v[j - 1].pixels < moving.pixels) {
      v[j] = v[j - 1];
      --j;
    }
    v[j] = moving;
  }
}

NBRVideoSimulcastPerfAnalysis::NBRVideoSimulcastPerfAnalysis(rtc::Clock* clock)
    : clock_(clock ? clock : rtc::GetRealTimeClock()),
      last_inactivation_ms_(clock_->TimeInMilliseconds()) {}

NBRVideoSimulcastPerfAnalysis::~NBRVideoSimulcastPerfAnalysis() = default;

SimulcastPerfResult NBRVideoSimulcastPerfAnalysis::Analyze(
    SimulcastPerfInput& input) {
  SortLayerStatesByPixels(&input.layers);

  SimulcastPerfResult out;
  int64_t verdict = 0;
  const int32_t first = nbr_simulcast_perf::FirstActive(input.layers);
  if (first >= 0) {
    verdict = input.layers[static_cast<size_t>(first)].verdict;
    for (size_t i = static_cast<size_t>(first); i < input.layers.size(); ++i)
      out.active_layers.push_back(input.layers[i].layer_index);
  }
  out.actions.assign(input.layers.size(), kSimulcastActionNone);
  out.changed = false;
  if (out.active_layers.empty())
    return out;

  if (verdict == 1)
    OverusedAnalysis(input, &out);
  else if (verdict == 2)
    UnderusedAnalysis(input, &out);
  return out;
}

void NBRVideoSimulcastPerfAnalysis::OverusedAnalysis(
    const SimulcastPerfInput& input,
    SimulcastPerfResult* out) {
  const int32_t first = nbr_simulcast_perf::FirstActive(input.layers);
  if (first < 0)
    return;
  const SimulcastLayerState& p = input.layers[static_cast<size_t>(first)];
  if (p.target_framerate > p.min_framerate || out->active_layers.size() < 2) {
    nbr_simulcast_perf::SetAt(&out->actions, p.layer_index,
                              int64_t{kSimulcastActionLowerFramerate});
    return;
  }

  auto it = std::find(out->active_layers.begin(), out->active_layers.end(),
                      p.layer_index);
  if (it != out->active_layers.end())
    out->active_layers.erase(it);

  if (p.verdict_source == kSimulcastVerdictFromPerfManager) {
    RTC_LOG(LS_INFO) << "close layer id " << p.layer_index << " by cpu usage.";
  } else {
    SimulcastCloseRecord record;
    record.closed_layer = p.layer_index;
    record.encode_times.assign(input.layers.size(), 0.0f);
    int32_t prev = 2;
    for (const SimulcastLayerState& state : input.layers) {
      const float v = state.encode_time_ms > 0
                          ? static_cast<float>(state.encode_time_ms)
                          : ceilf(static_cast<float>(prev) * 0.5f);
      nbr_simulcast_perf::SetAt(&record.encode_times, state.layer_index, v);
      prev = static_cast<int32_t>(v);
    }
    history_.push_back(std::move(record));
  }
  last_inactivation_ms_ = NowMs();
  out->changed = true;
}

double NBRVideoSimulcastPerfAnalysis::EstimateEncodeTime(
    const SimulcastCloseRecord& record,
    const SimulcastLayerState& p,
    const SimulcastLayerState& q,
    float* history_q,
    float* history_p) {
  float m = nbr_simulcast_perf::ReadAt(record.encode_times, q.layer_index);
  const float o =
      nbr_simulcast_perf::ReadAt(record.encode_times, p.layer_index);
  if (o > m) {
    // The smaller layer took longer than the larger one: scale the smaller
    // layer's time by the pixel ratio instead.
    m = static_cast<float>(q.pixels) * o /
        static_cast<float>(std::max<uint32_t>(p.pixels, 1u));
  }
  *history_q = m;
  *history_p = o;
  double estimate = std::numeric_limits<double>::quiet_NaN();
  if (o > 0.0f)
    estimate = static_cast<double>(m / o) * p.encode_time_ms;
  if (!std::isfinite(estimate)) {
    // No usable time of the current top layer in the snapshot: estimate from
    // the pixel ratio alone, so that the layer can still reopen.
    estimate = static_cast<double>(q.pixels) /
               static_cast<double>(std::max<uint32_t>(p.pixels, 1u)) *
               p.encode_time_ms;
  }
  return estimate;
}

void NBRVideoSimulcastPerfAnalysis::UnderusedAnalysis(
    const SimulcastPerfInput& input,
    SimulcastPerfResult* out) {
  const int32_t first = nbr_simulcast_perf::FirstActive(input.layers);
  if (first < 0) {
    RTC_LOG(LS_ERROR) << "could not find active layer in underused analysis.";
    return;
  }
  const SimulcastLayerState& p = input.layers[static_cast<size_t>(first)];
  if (p.target_framerate < p.framerate_cap) {
    nbr_simulcast_perf::SetAt(&out->actions, p.layer_index,
                              int64_t{kSimulcastActionRaiseFramerate});
    return;
  }
  if (first == 0)
    return;
  const SimulcastLayerState& q = input.layers[static_cast<size_t>(first - 1)];
  const uint32_t allowed = static_cast<uint32_t>(input.max_encode_pixels);
  if (q.pixels > allowed) {
    RTC_LOG(LS_INFO) << "layer pixels " << q.pixels
                     << " > allowed max enc pixels: " << allowed;
    return;
  }
  if (NowMs() - last_inactivation_ms_ <
      int64_t{input.min_reactivation_interval_s} * 1000) {
    RTC_LOG(LS_INFO) << "The time interval from the last inactivation is less "
                        "than "
                     << input.min_reactivation_interval_s << " s.";
    return;
  }
  if (p.verdict_source == kSimulcastVerdictFromPerfManager) {
    out->active_layers.push_back(q.layer_index);
    out->changed = true;
    RTC_LOG(LS_WARNING) << "reopen layer id " << q.layer_index
                        << " by cpu usage.";
    return;
  }
  if (history_.empty())
    return;
  const SimulcastCloseRecord& h = history_.back();
  if (h.closed_layer != q.layer_index) {
    RTC_LOG(LS_INFO) << "the layer id of encoder not match!";
    return;
  }
  float m = 0.0f;
  float o = 0.0f;
  const double estimate = EstimateEncodeTime(h, p, q, &m, &o);
  const double frame_interval_ms =
      q.framerate_cap > 0 ? 1000.0 / static_cast<double>(q.framerate_cap)
                          : std::numeric_limits<double>::infinity();
  if (frame_interval_ms >= estimate) {
    out->active_layers.push_back(q.layer_index);
    out->changed = true;
    history_.pop_back();
  }
  RTC_LOG(LS_INFO) << "try to active higher layer, enc elapse[current] : "
                   << p.encode_time_ms << ", [history]: " << m << "/" << o;
}

}  // namespace nbr
