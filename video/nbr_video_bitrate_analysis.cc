#include "video/nbr_video_bitrate_analysis.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "base/rtc/clock.h"
#include "base/rtc/logging.h"
#include "media_engine/config/nbr_video_send_tables.h"
#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_pre_analysis_node.h"
#include "video/quality/nbr_resolution_class.h"

namespace nbr {

namespace nbr_video_bitrate_analysis {
// The strategies' mode: the VC allocator and pre-allocator.
constexpr int32_t kStrategyMode = 1;
// Layer parameters are re-sent at least this often (ms) with two or more
// layers.
constexpr int64_t kRefreshIntervalMs = 200;
// What the statistics' demand field holds until a demand is in force.
constexpr uint32_t kStatisticsNoDemand = 0xFFFF;
}  // namespace nbr_video_bitrate_analysis

NBRVideoBitrateAnalysis::NBRVideoBitrateAnalysis(NBRVideoPreAnalysisNode* node,
                                                 rtc::Clock* clock)
    : node_(node), clock_(clock != nullptr ? clock : rtc::GetRealTimeClock()) {}

NBRVideoBitrateAnalysis::~NBRVideoBitrateAnalysis() {
  std::lock_guard<std::mutex> lock(strategy_mutex_);
  pre_allocator_.reset();
  allocator_.reset();
}

int64_t NBRVideoBitrateAnalysis::NowMs() const {
  return clock_->TimeInMilliseconds();
}

int32_t NBRVideoBitrateAnalysis::MapEntry(const std::vector<int32_t>& map,
                                          size_t i,
                                          size_t size,
                                          const char* what) const {
  if (i >= map.size() || map[i] < 0 || static_cast<size_t>(map[i]) >= size) {
    RTC_LOG(LS_WARNING) << "pipeline id: " << pipeline_id_ << ", " << what
                        << " of layer " << i << " is out of range, skipped";
    return -1;
  }
  return map[i];
}

bool NBRVideoBitrateAnalysis::FindContext() {
  context_ = node_ != nullptr ? NodePipelineContext(node_) : nullptr;
  NBRPipeline* pipeline = node_ != nullptr ? node_->pipeline() : nullptr;
  pipeline_id_ = pipeline != nullptr ? pipeline->pipeline_id() : 0;
  video_config_ = context_ != nullptr ? &context_->video_settings() : nullptr;
  send_ = context_ != nullptr
              ? context_->find_video_send_subpipeline_context(pipeline_id_)
              : nullptr;
  statistics_ = context_ != nullptr
                    ? context_->find_sub_pipeline_statistics(pipeline_id_)
                    : nullptr;
  if (send_ == nullptr || statistics_ == nullptr) {
    RTC_LOG(LS_ERROR) << "bitrate analysis: no send context or statistics "
                         "for pipeline id: "
                      << pipeline_id_;
    send_ = nullptr;
    statistics_ = nullptr;
    return false;
  }
  return true;
}

bool NBRVideoBitrateAnalysis::OnDemandApplies() const {
  if (!on_demand_enabled_)
    return false;
  return send_->content_type != 1 || layer_bitrate_configs_.size() >= 2;
}

bool NBRVideoBitrateAnalysis::DemandWaiting(int64_t now_ms) {
  const NBRBitrateAnalysisSettings& s = settings_;
  if (!s.demand_wait || send_->content_type == 1)
    return false;
  return demand_wait_.Check(now_ms, send_->on_demand_streams.load(),
                            s.demand_wait_only_without_default,
                            s.on_demand_default, s.demand_wait_timeout_ms);
}

bool NBRVideoBitrateAnalysis::Init(const std::vector<EncoderConfig>& layers) {
  using namespace nbr_bitrate_rules;  // NOLINT
  if (!FindContext())
    return false;
  // The configuration as of this Init: the node calls Init again whenever
  // the configuration changes, and the frames in between read this copy.
  settings_ = video_config_->bitrate_analysis;
  perf_fallback_enabled_ = video_config_->simulcast_analysis;
  const NBRBitrateAnalysisSettings& s = settings_;
  const int64_t now = NowMs();
  layer_count_ =
      send_->layer_count > 0 ? static_cast<uint32_t>(send_->layer_count) : 0;
  stream_count_ = send_->simulcast_stream_count;
  pixel_cache_.resize(layer_count_, 0);
  on_demand_enabled_ =
      s.on_demand_enable_override.value_or(s.on_demand_enable.value_or(false));
  encode_configs_ = layers;

  if (s.auto_bitrate) {
    target_table_ = std::make_unique<NBRVideoTargetBitrateAnalysis>(
        NBRVideoTargetBitrateAnalysis::FromPairs(*s.auto_bitrate));
  } else {
    target_table_ = std::make_unique<NBRVideoTargetBitrateAnalysis>(
        DefaultTargetBitrateTable());
  }
  FillUnsetBitrates();
  BuildLayerBitrateConfigs();
  CreateStrategies();

  // Demand defaults.
  const uint32_t present = PresentLayerBits(send_->encode_engine_cfg_index_map);
  default_demand_mask_ =
      static_cast<uint32_t>(s.on_demand_default.value_or(0)) & present;
  if (DemandWaiting(now) && default_demand_mask_ == 0)
    default_demand_mask_ = present;

  demand_mask_ = present;
  statistics_->demand_mask = nbr_video_bitrate_analysis::kStatisticsNoDemand;
  if (OnDemandApplies()) {
    demand_mask_ = DemandMaskInForce(send_->on_demand_streams.load(),
                                     default_demand_mask_, stream_count_);
    RTC_LOG(LS_INFO) << "pipeline id: " << pipeline_id_
                     << ", init on_demand_streams: " << demand_mask_;
    statistics_->demand_mask = demand_mask_;
  }
  layer_bits_ = demand_mask_;
  statistics_->layer_bits = layer_bits_;

  // The pre-analysis node starts this analysis before the quality
  // analyses: the layer states are grown to the layer count here too, once,
  // before the encoders run.
  {
    std::lock_guard<std::mutex> lock(send_->layer_configs_mutex);
    if (send_->layer_configs.size() < layer_count_)
      send_->layer_configs.resize(layer_count_);
  }
  const size_t states =
      std::min<size_t>(layer_count_, send_->layer_configs.size());
  for (size_t i = 0; i < states; ++i) {
    VideoSendLayerState& state = send_->layer_configs[i];
    state.active = nbr_layer_bitrate::MaskHas(demand_mask_, i);
    const int32_t k = MapEntry(send_->encode_engine_cfg_index_map, i,
                               encode_configs_.size(), "encode configuration");
    if (k < 0)
      continue;
    const EncoderConfig& c = encode_configs_[static_cast<size_t>(k)];
    int32_t fps = c.frame_rate;
    if (i < send_->perf_max_framerates.size())
      fps = std::min(fps, send_->perf_max_framerates[i]);
    state.frame_rate = fps;
    if (c.width != 0 && c.height != 0) {
      state.width = c.width;
      state.height = c.height;
    }
    state.mirrored_value = c.mirrored_value;
    const int32_t max_bps = i < layer_bitrate_configs_.size()
                                ? layer_bitrate_configs_[i].max_bps
                                : c.max_bitrate;
    const int32_t t = std::min(c.max_bitrate, max_bps);
    if (t < 1) {
      state.active = false;
    } else {
      HysteresisUpdate(t, c.max_bitrate, s.hysteresis_lower_percent.value_or(2),
                       s.hysteresis_upper_percent.value_or(5),
                       &state.target_bitrate, &state.allocated_bitrate);
    }
    state.video_range = 1;
  }

  PublishNetworkLimits(demand_mask_);
  if (context_->channel_profile() == 3 || send_->screen_cast)
    send_->send_side_target.encoder_rate_bps.store(
        static_cast<uint32_t>(std::max(0, send_->max_enc_bps.load())));
  InitRcQualityMode(now);
  return true;
}

void NBRVideoBitrateAnalysis::FillUnsetBitrates() {
  const NBRBitrateAnalysisSettings& s = settings_;
  const size_t count = std::min<size_t>(stream_count_, encode_configs_.size());
  for (size_t i = 0; i < count; ++i) {
    EncoderConfig& c = encode_configs_[i];
    if (c.max_bitrate == -1) {
      c.max_bitrate = nbr_bitrate_rules::UnsetLayerBitrate(
          *target_table_, c.width, c.height, c.frame_rate,
          context_->channel_profile(), s.profile_factor_live,
          s.profile_factor_game, s.profile_factor_cloud_game);
    }
  }
  // The statistics keep each layer index's configured and initial bitrate.
  for (size_t i = 0; i < count; ++i) {
    const int32_t index = encode_configs_[i].layer_id;
    const EncoderConfig* mapped = nullptr;
    for (size_t j = 0; j < count; ++j) {
      if (encode_configs_[j].layer_id == index) {
        mapped = &encode_configs_[j];
        break;
      }
    }
    if (mapped == nullptr || index < 0)
      continue;
    const size_t at = static_cast<size_t>(index);
    if (statistics_->configured_bitrates.size() <= at) {
      statistics_->configured_bitrates.resize(at + 1, 0);
      statistics_->initial_bitrates.resize(at + 1, 0);
    }
    statistics_->configured_bitrates[at] = mapped->max_bitrate;
    statistics_->initial_bitrates[at] = mapped->max_bitrate;
  }
}

void NBRVideoBitrateAnalysis::BuildLayerBitrateConfigs() {
  const NBRBitrateAnalysisSettings& s = settings_;
  layer_bitrate_configs_.clear();
  const size_t count = std::min<size_t>(stream_count_, encode_configs_.size());
  const bool compress = s.dynamic_codec_params &&
                        s.dynamic_codec_params->enable &&
                        send_->content_type == 0;
  for (size_t i = 0; i < count; ++i) {
    LayerBitrateConfig layer = nbr_bitrate_rules::BuildLayerBitrateConfig(
        encode_configs_[i], stream_count_, &ClassTargetBitrateBps);
    const int32_t index = encode_configs_[i].layer_id;
    // The codec analysis's choice for the layer of this index.
    if (compress && index >= 0 &&
        static_cast<size_t>(index) < send_->layer_codec_states.size()) {
      const VideoLayerCodecState& codec =
          send_->layer_codec_states[static_cast<size_t>(index)];
      nbr_bitrate_rules::ApplyCompressionRatio(
          *s.dynamic_codec_params, codec.codec, codec.preset, &layer);
    }
    layer_bitrate_configs_.push_back(layer);
  }
}

void NBRVideoBitrateAnalysis::CreateStrategies() {
  const NBRBitrateAnalysisSettings& s = settings_;
  BitrateAllocationConfig config;
  config.on_demand_enabled = on_demand_enabled_;
  config.min_first = s.min_first;
  config.allocation_mode = s.allocation_mode;
  config.startup_time_ms = s.startup_time_ms;
  if (s.simfallback)
    config.sim_fallback = SimFallbackConfig::FromEngineConfig(*s.simfallback);
  config.on_demand_enabled_copy = on_demand_enabled_;
  config.perf_fallback_enabled = perf_fallback_enabled_;
  config.fallback_option = send_->fallback_option;
  config.caps_for_screen = s.caps_for_screen;
  config.caps_for_camera = s.caps_for_camera;
  config.reorder_by_share = s.reorder_by_share;
  auto allocator =
      CreateLayerBitrateAllocator(nbr_video_bitrate_analysis::kStrategyMode,
                                  layer_bitrate_configs_, config);
  auto pre_allocator =
      CreateLayerPreAllocator(nbr_video_bitrate_analysis::kStrategyMode,
                              layer_bitrate_configs_, config);
  std::lock_guard<std::mutex> lock(strategy_mutex_);
  allocator_ = std::move(allocator);
  pre_allocator_ = std::move(pre_allocator);
}

void NBRVideoBitrateAnalysis::PublishNetworkLimits(uint32_t mask) {
  const nbr_bitrate_rules::NetworkLimits limits =
      nbr_bitrate_rules::NetworkAllocatorLimits(layer_bitrate_configs_, mask);
  RTC_LOG(LS_INFO)
      << "set min/max bitrate to network bitrate allocator, content_type: "
      << send_->content_type << ", min_enc_bps: " << limits.min_enc_bps
      << ", max_enc_bps: " << limits.max_enc_bps;
  send_->SetNetworkBitrateLimits(limits.min_enc_bps, limits.max_enc_bps,
                                 layer_bitrate_configs_);
}

void NBRVideoBitrateAnalysis::InitRcQualityMode(int64_t now_ms) {
  rc_quality_mode_on_ = false;
  rc_layers_.clear();
  if (send_->content_type != 0)
    return;
  const auto& entry = settings_.rc_quality_mode_vexovc1;
  if (!entry)
    return;
  rc_params_.enable = entry->enable.value_or(false);
  rc_params_.min_duration_ms = entry->min_duration_ms.value_or(0);
  rc_params_.min_switch_interval_ms = entry->min_switch_interval_ms.value_or(0);
  rc_params_.threshold = entry->threshold.value_or(0.0f);
  if (!rc_params_.enable)
    return;
  if (!rc_params_.Valid()) {
    RTC_LOG(LS_WARNING) << "invalid RCQualityMode vpass parameters";
    return;
  }
  rc_quality_mode_on_ = true;
  for (uint32_t i = 0; i < layer_count_; ++i) {
    rc_layers_.push_back(
        std::make_unique<NBRRcQualityModeLayer>(rc_params_.WindowCapacity()));
  }
  (void)now_ms;
}

bool NBRVideoBitrateAnalysis::AnalyzeAndProcess(NBRBuffer* buffer) {
  using namespace nbr_bitrate_rules;  // NOLINT
  using nbr_layer_bitrate::MaskHas;
  if (send_ == nullptr || statistics_ == nullptr || !allocator_ ||
      !pre_allocator_) {
    return true;
  }
  const NBRBitrateAnalysisSettings& s = settings_;
  const int64_t now = NowMs();
  const size_t states =
      std::min<size_t>(layer_count_, send_->layer_configs.size());

  // 1. Resolution check.
  const bool dynamic_codec =
      s.dynamic_codec_params && s.dynamic_codec_params->enable;
  if (dynamic_codec && send_->content_type == 0) {
    bool changed = false;
    for (size_t i = 0; i < states && i < pixel_cache_.size(); ++i) {
      const VideoSendLayerState& state = send_->layer_configs[i];
      const int64_t pixels = static_cast<int64_t>(state.width) * state.height;
      if (pixels != pixel_cache_[i]) {
        pixel_cache_[i] = pixels;
        changed = true;
      }
    }
    if (changed) {
      RTC_LOG(LS_INFO) << "encoder resolution changed,birates will be reset";
      BuildLayerBitrateConfigs();
      CreateStrategies();
    }
  }

  // 2. Inputs.
  const int32_t target = static_cast<int32_t>(std::min<uint32_t>(
      send_->send_side_target.encoder_rate_bps.load(),
      static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
  const int32_t perf = send_->perf_active_streams.load();
  const int32_t content_type = send_->content_type;

  // 3. Demand.
  bool waiting = false;
  if (s.demand_wait && content_type != 1 && DemandWaiting(now)) {
    waiting = true;
  } else if (OnDemandApplies()) {
    const uint32_t in_force = DemandMaskInForce(
        send_->on_demand_streams.load(), default_demand_mask_, stream_count_);
    if (in_force != demand_mask_) {
      RTC_LOG(LS_INFO) << "pipeline id: " << pipeline_id_
                       << ", on_demand_streams: " << demand_mask_
                       << ", on_demand_streams_new: " << in_force;
      PublishNetworkLimits(in_force);
      demand_mask_ = in_force;
      statistics_->demand_mask = in_force;
    }
  }

  // 4 and 5. Layer choice and bitrate split.
  // The inputs are members, so that their per-layer vectors keep their
  // capacity from frame to frame.
  PreAllocationInput& pre_input = pre_input_;
  pre_input.demand_mask = demand_mask_;
  pre_input.perf_active_mask = static_cast<uint32_t>(perf);
  pre_input.target_bps = target;
  pre_input.content_type = content_type;
  pre_input.now_ms = now;
  pre_input.demand_counts = send_->demand_subscribers;
  pre_input.share_threshold = s.share_threshold;
  uint32_t new_bits = 0;
  std::vector<int32_t> allocation;
  {
    std::lock_guard<std::mutex> lock(strategy_mutex_);
    new_bits = pre_allocator_->PreAllocate(pre_input);
    LayerAllocationInput& input = allocation_input_;
    input.layer_bits = new_bits;
    input.target_bps = target;
    input.now_ms = now;
    input.bitrate_caps_kbps = send_->demand_kbps;
    input.demand_counts = send_->demand_subscribers;
    input.share_threshold = s.share_threshold;
    input.content_type = content_type;
    allocation = allocator_->Allocate(input);
  }

  // 6. Change report.
  if (new_bits != layer_bits_) {
    int32_t reason = 0;
    {
      std::lock_guard<std::mutex> lock(strategy_mutex_);
      reason = pre_allocator_->FallbackReason();
    }
    RTC_LOG(LS_INFO) << "simulcast fallback or resume action: " << reason
                     << " active streams: "
                     << nbr_layer_bitrate::PopCount(layer_bits_)
                     << ", old layer bits: " << layer_bits_ << " -> "
                     << " new layer bits: " << new_bits
                     << ", target_bitrate_bps: " << target
                     << ", on_demand_streams: " << demand_mask_
                     << ", perf_active_streams: " << perf << ", layers_info: "
                     << LayerBitrateConfigText(layer_bitrate_configs_);
    ReportFallback(reason, new_bits);
    layer_bits_ = new_bits;
  }

  // 7. Layer map.
  // Layer states no allocation has chosen yet take the allocation of their
  // own position.
  for (size_t i = send_->layer_allocation_map.size(); i < states; ++i)
    send_->layer_allocation_map.push_back(static_cast<int32_t>(i));
  for (size_t j = 0; j < layer_bitrate_configs_.size(); ++j) {
    if (!MaskHas(new_bits, j))
      continue;
    const int32_t index = layer_bitrate_configs_[j].index;
    if (index < 0 || static_cast<size_t>(index) >= states) {
      RTC_LOG(LS_WARNING) << "pipeline id: " << pipeline_id_ << ", layer index "
                          << index << " of allocation " << j
                          << " has no layer state, skipped";
      continue;
    }
    send_->layer_allocation_map[static_cast<size_t>(index)] =
        static_cast<int32_t>(j);
  }

  // 8. Statistics.
  statistics_->layer_bits = new_bits;
  statistics_->perf_active_streams = perf;
  statistics_->demand_counts = send_->demand_subscribers;
  statistics_->demand_framerates = send_->demand_fps;
  statistics_->bitrate_caps_kbps = send_->demand_kbps;

  // 9. Refresh tick.
  bool send_flag = false;
  if (layer_bitrate_configs_.size() >= 2 &&
      (last_refresh_ms_ == 0 ||
       now - last_refresh_ms_ >
           nbr_video_bitrate_analysis::kRefreshIntervalMs)) {
    last_refresh_ms_ = now;
    send_flag = true;
  }

  // 10. Layer states.
  const bool frame_range =
      buffer != nullptr && buffer->kind() == 1 &&
      static_cast<NBRVideoFrame*>(buffer)->video_range() != 0;
  for (size_t i = 0; i < states; ++i) {
    VideoSendLayerState& state = send_->layer_configs[i];
    // The encode node reads the layer's state on its own thread (under the
    // mutex); the message below goes out after the lock is released.
    std::unique_lock<std::mutex> layer_lock(send_->layer_configs_mutex);
    state.waiting = waiting;
    const int32_t k =
        MapEntry(send_->layer_allocation_map, i,
                 std::min(allocation.size(), layer_bitrate_configs_.size()),
                 "allocation");
    if (k < 0)
      continue;
    if (i >= layer_bitrate_configs_.size()) {
      RTC_LOG(LS_WARNING) << "pipeline id: " << pipeline_id_ << ", layer " << i
                          << " has no bitrate configuration, skipped";
      continue;
    }
    const int32_t b = allocation[static_cast<size_t>(k)];
    const bool was_active = state.active;
    const bool had_target = state.target_bitrate != 0;
    const int32_t t = std::min(layer_bitrate_configs_[i].max_bps, b);
    if (t >= 1) {
      HysteresisUpdate(t, b, s.hysteresis_lower_percent.value_or(2),
                       s.hysteresis_upper_percent.value_or(5),
                       &state.target_bitrate, &state.allocated_bitrate);
    }
    state.active = MaskHas(new_bits, static_cast<size_t>(k));
    if (send_->working_enc_params.size() != layer_count_ && content_type != 1 &&
        static_cast<size_t>(k) < send_->working_enc_params.size()) {
      state.width = send_->working_enc_params[static_cast<size_t>(k)].width;
      state.height = send_->working_enc_params[static_cast<size_t>(k)].height;
    }
    if (frame_range) {
      state.video_range = static_cast<NBRVideoFrame*>(buffer)->video_range();
      state.video_range_present = true;
    }
    send_flag = send_flag || state.active != was_active ||
                had_target != (state.target_bitrate != 0);
    layer_lock.unlock();
    if (send_flag)
      SendLayerParams(i, static_cast<size_t>(k));
  }

  // 11. Rate-control quality mode.
  if (rc_quality_mode_on_)
    UpdateRcQualityMode(now);
  return true;
}

void NBRVideoBitrateAnalysis::SendLayerParams(size_t layer,
                                              size_t config_index) {
  const VideoSendLayerState& state = send_->layer_configs[layer];
  const VideoSendLayerState& first = send_->layer_configs[0];
  const LayerBitrateConfig& config = layer_bitrate_configs_[config_index];
  NBRMessage message(kVideoLayerParamsMessage);
  NBRMessageFieldMap& fields = message.fields();
  fields.set(kLayerParamsFieldLayer,
             NbrMessageValue::FromUint32(static_cast<uint32_t>(layer)));
  fields.set(kLayerParamsFieldTarget,
             NbrMessageValue::FromInt32(nbr_bitrate_rules::LayerMessageTarget(
                 state.active, state.target_bitrate, layer_count_, first.width,
                 first.height)));
  fields.set(kLayerParamsFieldMax, NbrMessageValue::FromInt32(config.max_bps));
  fields.set(kLayerParamsFieldMin, NbrMessageValue::FromInt32(config.min_bps));
  fields.set(kLayerParamsFieldPipeline,
             NbrMessageValue::FromUint32(static_cast<uint32_t>(pipeline_id_)));
  node_->send_message(message);
}

void NBRVideoBitrateAnalysis::ReportFallback(int32_t reason,
                                             uint32_t new_bits) {
  if (node_ == nullptr || node_->pipeline() == nullptr)
    return;
  const std::optional<int32_t> code =
      nbr_bitrate_rules::FallbackReportCode(reason);
  if (!code) {
    RTC_LOG(LS_WARNING) << "unknowed fallback reason " << reason;
    return;
  }
  int32_t width = 0;
  int32_t height = 0;
  for (size_t j = 0; j < layer_bitrate_configs_.size(); ++j) {
    if (!nbr_layer_bitrate::MaskHas(new_bits, j))
      continue;
    const int32_t index = layer_bitrate_configs_[j].index;
    for (const EncoderConfig& c : encode_configs_) {
      if (c.layer_id == index) {
        width = std::max(width, c.width);
        height = std::max(height, c.height);
      }
    }
  }
  NBRMessage message(kSimulcastFallbackMessage);
  NBRMessageFieldMap& fields = message.fields();
  fields.set(kFallbackFieldMask, NbrMessageValue::FromUint32(new_bits));
  fields.set(kFallbackFieldWidth, NbrMessageValue::FromInt32(width));
  fields.set(kFallbackFieldHeight, NbrMessageValue::FromInt32(height));
  fields.set(kFallbackFieldCode, NbrMessageValue::FromInt32(*code));
  node_->stamp_message(&message, true);
  node_->send_message(message);
}

void NBRVideoBitrateAnalysis::UpdateRcQualityMode(int64_t now_ms) {
  const size_t states = std::min<size_t>(
      std::min<size_t>(layer_count_, send_->layer_configs.size()),
      rc_layers_.size());
  if (statistics_->rc_quality_modes.size() < states)
    statistics_->rc_quality_modes.resize(states, 0);
  if (send_->receiver_count.load() >= 2) {
    std::lock_guard<std::mutex> lock(send_->layer_configs_mutex);
    for (size_t i = 0; i < states; ++i) {
      rc_layers_[i]->Clear(now_ms);
      send_->layer_configs[i].rc_quality_mode = false;
      statistics_->rc_quality_modes[i] = 0;
    }
    return;
  }
  // The encode node reads the layers' states under this mutex.
  std::lock_guard<std::mutex> lock(send_->layer_configs_mutex);
  for (size_t i = 0; i < states; ++i) {
    VideoSendLayerState& state = send_->layer_configs[i];
    const VideoCodecConfig codec = i < send_->layer_codec_states.size()
                                       ? send_->layer_codec_states[i].codec
                                       : VideoCodecConfig();
    const bool eligible = codec.codec_type == kVideoCodecVexoVC1 &&
                          codec.implementation == kVideoCodecImplSoftware &&
                          state.active;
    if (!eligible) {
      rc_layers_[i]->Reset(now_ms);
      state.rc_quality_mode = false;
      statistics_->rc_quality_modes[i] = 0;
      continue;
    }
    int32_t configured = 0;
    const int32_t k =
        MapEntry(send_->layer_allocation_map, i,
                 send_->working_enc_params.size(), "encode configuration");
    if (k >= 0)
      configured =
          send_->working_enc_params[static_cast<size_t>(k)].max_bitrate;
    state.rc_quality_mode = rc_layers_[i]->Update(
        now_ms, state.target_bitrate, configured, state.frame_rate, rc_params_);
    statistics_->rc_quality_modes[i] = state.rc_quality_mode ? 1 : 0;
  }
}

}  // namespace nbr
