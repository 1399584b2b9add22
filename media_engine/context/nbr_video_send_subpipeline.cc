#include "media_engine/context/nbr_video_send_subpipeline.h"

#include <stdint.h>

namespace nbr {

NBRVideoSendSubpipelineContext::NBRVideoSendSubpipelineContext(int32_t streams,
                                                               int32_t layers)
    : stream_count(streams), layer_count(layers) {
  const size_t s = streams > 0 ? static_cast<size_t>(streams) : 0;
  const size_t l = layers > 0 ? static_cast<size_t>(layers) : 0;
  layer_entries_a.resize(l);
  layer_entries_b.resize(l);
  demand_kbps.assign(l, 0);
  demand_fps.assign(l, 0);
  demand_subscribers.assign(l, 0);
  // Sized here so that the encode node never reads a vector being resized.
  layer_codec_states.resize(l);
  stream_entries.resize(s);
  stream_configs.resize(s);
  applied_stream_configs.resize(s);
  for (size_t i = 0; i < s; ++i) {
    encoding_config_index.push_back(static_cast<int32_t>(i));
    encoding_config_index_2.push_back(static_cast<int32_t>(i));
  }
  fir_request_times_ms.assign(s, 0);
  pli_request_times_ms.assign(s, 0);
  stream_values_a.assign(s, 0.0);
  stream_values_b.assign(s, 0.0);
  stream_values_c.assign(s, 0.0);
  stream_values_d.assign(s, 0.0);
  stream_flags.assign(s, 0);
  stream_switches_on.assign(s, true);
  stream_switches_off.assign(s, false);
  stream_values_64.assign(s, 0);
  stream_values_32.assign(s, 0);
  for (size_t i = 0; i < s; ++i) {
    stream_windows.push_back(std::make_unique<NbrWindowedSamples>(5));
    stream_objects_a.emplace_back();
    stream_objects_b.emplace_back();
    stream_objects_c.emplace_back();
  }
  overuse_detectors.resize(s);
  quality_scalers.resize(s);
  for (size_t i = 0; i < s; ++i) {
    encode_results.emplace_back(5);
    encode_feedback.push_back(std::make_unique<NBRVideoEncodeLayerFeedback>());
  }
  perf_max_framerates.assign(s, INT32_MAX);
}

NBRVideoSendSubpipelineContext::~NBRVideoSendSubpipelineContext() = default;

int32_t NBRVideoSendSubpipelineContext::guarded_value() const {
  std::lock_guard<std::mutex> lock(guarded_mutex_);
  return guarded_value_;
}

void NBRVideoSendSubpipelineContext::TakeKeyFrameRequests(size_t index,
                                                          int64_t* fir_ms,
                                                          int64_t* pli_ms) {
  std::lock_guard<std::mutex> lock(key_frame_request_mutex);
  *fir_ms = 0;
  *pli_ms = 0;
  if (index < fir_request_times_ms.size()) {
    *fir_ms = fir_request_times_ms[index];
    fir_request_times_ms[index] = 0;
  }
  if (index < pli_request_times_ms.size()) {
    *pli_ms = pli_request_times_ms[index];
    pli_request_times_ms[index] = 0;
  }
}

void NBRVideoSendSubpipelineContext::set_guarded_value(int32_t v) {
  std::lock_guard<std::mutex> lock(guarded_mutex_);
  guarded_value_ = v;
}

NBRSubPipelineStatistics::NBRSubPipelineStatistics(int32_t streams)
    : rate(std::make_shared<NbrRateStatistics>(100, 50)),
      stall_counter(std::make_unique<NbrStallCounter>(500)),
      stream_counters(streams > 0 ? static_cast<size_t>(streams) : 0),
      send_side(streams > 0 ? static_cast<size_t>(streams) : 0),
      encode_usage(streams > 0 ? static_cast<size_t>(streams) : 0),
      encode_frame_rate(std::make_unique<NbrRateStatistics>(100, 20)),
      encoded_bit_rate(std::make_unique<NbrRateStatistics>(100, 20)) {
  const size_t s = streams > 0 ? static_cast<size_t>(streams) : 0;
  const int32_t thresholds[4] = {200, 300, 400, 500};
  for (int i = 0; i < 4; ++i)
    stall_counters[i] = std::make_unique<NbrStallCounter>(thresholds[i]);
  stream_texts.resize(s);
  for (auto& c : stream_counters)
    c.store(0);
  stream_values.assign(s, 0);
  for (size_t i = 0; i < s; ++i)
    psnr.push_back(std::make_unique<PsnrSamples>());
  for (auto& w : windows)
    w = std::make_unique<NbrWindowedSamples>(150);
  for (auto& u : encode_usage)
    u.store(0);
  for (size_t i = 0; i < s; ++i)
    input_rates.push_back(std::make_unique<NbrRateStatistics>(100, 20));
  for (size_t i = 0; i < s; ++i)
    encode_layers.push_back(std::make_unique<NBRVideoEncodeLayerStatistics>());
  for (size_t i = 0; i < s; ++i)
    encode_times.push_back(std::make_unique<NbrWindowedSamples>(150));
}

void NBRSubPipelineStatistics::AddEncodeTime(size_t layer, int32_t ms) {
  std::lock_guard<std::mutex> lock(encode_times_mutex_);
  if (layer < encode_times.size())
    encode_times[layer]->Add(ms);
}

int32_t NBRSubPipelineStatistics::AverageEncodeTime(size_t layer,
                                                    int64_t window_ms) {
  std::lock_guard<std::mutex> lock(encode_times_mutex_);
  if (layer >= encode_times.size())
    return 0;
  return encode_times[layer]->Average(window_ms);
}

NBRSubPipelineStatistics::~NBRSubPipelineStatistics() = default;

void NBRVideoSendSubpipelineContext::SetNetworkBitrateLimits(
    int32_t min_enc_bps_value,
    int32_t max_enc_bps_value,
    const std::vector<LayerBitrateConfig>& layers) {
  std::lock_guard<std::mutex> lock(layer_bitrate_mutex_);
  layer_bitrate_configs_ = layers;
  min_enc_bps.store(min_enc_bps_value);
  max_enc_bps.store(max_enc_bps_value);
}

std::vector<LayerBitrateConfig>
NBRVideoSendSubpipelineContext::layer_bitrate_configs() const {
  std::lock_guard<std::mutex> lock(layer_bitrate_mutex_);
  return layer_bitrate_configs_;
}

}  // namespace nbr
