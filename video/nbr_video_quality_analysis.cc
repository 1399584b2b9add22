#include "video/nbr_video_quality_analysis.h"

#include <math.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "base/rtc/clock.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "video/nbr_video_codec_utils.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {

namespace nbr_video_quality_analysis {

// Wanted sizes and frame rates at or above these mean "no limit".
constexpr int64_t kNoSizeLimit = 7680;
constexpr int32_t kNoFramerateLimit = 120;
constexpr int64_t kDefaultMinPixels = 14400;
constexpr int32_t kDefaultMinFramerate = 4;
// The window of the per-layer input rate statistics.
constexpr int64_t kInputRateWindowMs = 2000;

// The balance preference screen content falls back to.
void FillScreenBalance(QualityModePreference* balance) {
  if (!balance->content_table) {
    balance->content_table = std::vector<ContentTableEntry>{{8294400, 30, 30},
                                                            {3686400, 30, 30},
                                                            {2073600, 30, 30},
                                                            {921600, 30, 30},
                                                            {409920, 1, 30}};
  }
  if (!balance->scaler_max_qp)
    balance->scaler_max_qp = 36;
  if (!balance->scaler_min_qp)
    balance->scaler_min_qp = 27;
}

}  // namespace nbr_video_quality_analysis

namespace vqa = nbr_video_quality_analysis;

NBRVideoQualityAnalysis::NBRVideoQualityAnalysis(NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoQualityAnalysis::~NBRVideoQualityAnalysis() = default;

int32_t NBRVideoQualityAnalysis::wanted_framerate(size_t layer) const {
  return layer < wanted_framerate_.size() ? wanted_framerate_[layer] : 0;
}

int64_t NBRVideoQualityAnalysis::wanted_width(size_t layer) const {
  return layer < wanted_width_.size() ? wanted_width_[layer] : 0;
}

NBRVideoQualityControllerImpl* NBRVideoQualityAnalysis::controller(
    size_t layer) const {
  return layer < controllers_.size() ? controllers_[layer].get() : nullptr;
}

bool NBRVideoQualityAnalysis::IsScreen() const {
  return binding_.send_context->content_type == 1;
}

int64_t NBRVideoQualityAnalysis::SteadyMs() const {
  return node_->clock()->TimeInMilliseconds();
}

const EncoderConfig* NBRVideoQualityAnalysis::InitConfigOf(size_t layer) const {
  const std::vector<int32_t>& map =
      binding_.send_context->encode_engine_cfg_index_map;
  const int64_t index =
      layer < map.size() ? map[layer] : static_cast<int64_t>(layer);
  if (index < 0 || static_cast<size_t>(index) >= layers_.size())
    return nullptr;
  return &layers_[static_cast<size_t>(index)];
}

const EncoderConfig* NBRVideoQualityAnalysis::SendConfigAt(size_t index) const {
  const std::vector<EncoderConfig>& list =
      binding_.send_context->working_enc_params;
  return index < list.size() ? &list[index] : nullptr;
}

VideoSendLayerState* NBRVideoQualityAnalysis::StateOf(size_t layer) const {
  std::vector<VideoSendLayerState>& states =
      binding_.send_context->layer_configs;
  return layer < states.size() ? &states[layer] : nullptr;
}

VideoSendLayerState NBRVideoQualityAnalysis::StateCopy(size_t layer) const {
  std::lock_guard<std::mutex> lock(binding_.send_context->layer_configs_mutex);
  const VideoSendLayerState* state = StateOf(layer);
  return state ? *state : VideoSendLayerState();
}

int32_t NBRVideoQualityAnalysis::ModeOf(size_t layer) const {
  int32_t mode = kQualityModeBalance;
  if (layer < layers_.size() && layers_[layer].quality_off != 0)
    mode = kQualityModeDisabled;
  if (quality_config_.mode)
    mode = *quality_config_.mode;
  const bool screen = binding_.send_context && IsScreen();
  if ((binding_.config && binding_.config->enable_adapt) ||
      (!screen && layers_.size() >= 2)) {
    mode = kQualityModeDisabled;
  }
  return mode;
}

std::pair<int32_t, int32_t> NBRVideoQualityAnalysis::EncoderQpRange(
    size_t layer,
    int32_t mode) const {
  const int32_t default_min =
      layer < layers_.size() ? layers_[layer].default_min_qp : 0;
  const int32_t default_max =
      layer < layers_.size() ? layers_[layer].default_max_qp : 0;
  int32_t min_qp = default_min;
  int32_t max_qp = default_max;
  if (binding_.config) {
    min_qp = binding_.config->encoder_min_qp.value_or(min_qp);
    max_qp = binding_.config->encoder_max_qp.value_or(max_qp);
  }
  const QualityModePreference& preference =
      PreferenceOfMode(quality_config_, mode);
  min_qp = preference.min_qp.value_or(min_qp);
  max_qp = preference.max_qp.value_or(max_qp);
  if (max_qp < min_qp) {
    RTC_LOG(LS_WARNING) << "setted qp min/max(" << min_qp << "/" << max_qp
                        << ") invalide, use default! "
                        << " default qp min/max(" << default_min << "/"
                        << default_max << ")";
    return {default_min, default_max};
  }
  return {min_qp, max_qp};
}

std::pair<int32_t, int32_t> NBRVideoQualityAnalysis::ScalerQpThresholds(
    int32_t min_qp,
    int32_t max_qp,
    int32_t mode) const {
  const QualityModePreference& preference =
      PreferenceOfMode(quality_config_, mode);
  int32_t low = preference.scaler_min_qp.value_or(min_qp + 1);
  int32_t high = preference.scaler_max_qp.value_or(max_qp - 1);
  if (low > high) {
    RTC_LOG(LS_WARNING) << "setted scaler qp threshold<min/max>(" << low << "/"
                        << high << ") invalid, use default! "
                        << " default_scaler_min_qp: " << min_qp + 1
                        << ", default_scaler_max_qp: " << max_qp - 1;
    low = min_qp + 1;
    high = max_qp - 1;
  }
  RTC_LOG(LS_INFO) << "init scaler qp threshold(" << low << "/" << high
                   << "), and enc qp range{" << min_qp << "/" << max_qp << "}";
  return {low, high};
}

void NBRVideoQualityAnalysis::LoadQualityConfig() {
  const NBRVideoSettings& config = *binding_.config;
  {
    std::shared_lock<std::shared_mutex> lock(binding_.context->config().lock());
    if (IsScreen())
      quality_config_ = config.ScreenVideoQuality;
    else
      quality_config_ = config.VideoQuality.value_or(VideoQualityConfig());
  }
  if (IsScreen())
    vqa::FillScreenBalance(&quality_config_.balance);
}

void NBRVideoQualityAnalysis::ResetQualityControllers() {
  controllers_.resize(layer_count_);
  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  for (size_t i = 0; i < layer_count_; ++i) {
    const int32_t mode = ModeOf(i);
    const std::pair<int32_t, int32_t> qp = EncoderQpRange(i, mode);
    {
      std::lock_guard<std::mutex> lock(send->layer_configs_mutex);
      if (VideoSendLayerState* state = StateOf(i)) {
        state->min_qp = qp.first;
        state->max_qp = qp.second;
      }
    }
    const std::pair<int32_t, int32_t> thresholds =
        ScalerQpThresholds(qp.first, qp.second, mode);
    QualityScalerSettings settings;
    settings.sampling_period_ms = binding_.config->scaler_sampling_period_ms;
    settings.low_qp_threshold = thresholds.first;
    settings.high_qp_threshold = thresholds.second;
    settings.max_bitrate_kbps = 3000;
    settings.average_qp_window_ms = 3000;
    settings.use_qp_smoother = true;
    settings.qp_smoother_high_tau_ms = 2000;
    settings.qp_smoother_low_tau_ms = 0;
    settings.sampling_period_factor = 2.5f;
    settings.min_frames_to_scale = 60;
    settings.frame_drop_window = 150;
    send->quality_scalers[i].Configure(settings);
    RTC_LOG(LS_INFO) << "QualityCtrl: selected quality mode< "
                     << QualityModeName(mode) << "> "
                     << ", enc qp range{" << qp.first << "/" << qp.second
                     << "}, scaler qp threshold{" << thresholds.first << "/"
                     << thresholds.second << "}";
    controllers_[i] =
        std::make_unique<NBRVideoQualityControllerImpl>(mode, settings);
    controllers_[i]->ApplyQualityConfig(quality_config_);
    controllers_[i]->BindScaler(&send->quality_scalers[i]);
  }
}

bool NBRVideoQualityAnalysis::Init(const std::vector<EncoderConfig>& layers) {
  if (!BindVideoAnalysis(node_, "quality analysis", &binding_))
    return false;
  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  const NBRVideoSettings& config = *binding_.config;
  layers_ = layers;
  // Every per-layer record the analysis touches must exist for a layer.
  size_t count =
      send->layer_count > 0 ? static_cast<size_t>(send->layer_count) : 0;
  count = std::min(
      {count, send->layer_configs.size(), send->quality_scalers.size(),
       send->overuse_detectors.size(), send->perf_max_framerates.size()});
  if (count < static_cast<size_t>(std::max(send->layer_count, 0))) {
    RTC_LOG(LS_WARNING) << "quality analysis: " << count << " of "
                        << send->layer_count
                        << " layers have send records, pipeline_id: "
                        << binding_.pipeline_id;
  }
  layer_count_ = count;
  last_pixels_.assign(count, 0);
  wanted_width_.assign(count, 0);
  wanted_height_.assign(count, 0);
  wanted_framerate_.assign(count, 0);
  {
    std::shared_lock<std::shared_mutex> lock(binding_.context->config().lock());
    framerate_factor_ = config.framerate_factor;
    min_framerate_ = config.min_framerate;
  }
  for (size_t i = 0; i < count; ++i) {
    const EncoderConfig layer =
        i < layers_.size() ? layers_[i] : EncoderConfig();
    {
      std::lock_guard<std::mutex> lock(send->layer_configs_mutex);
      send->layer_configs[i].mirrored_value = layer.mirrored_value;
    }
    wanted_width_[i] = std::max<int64_t>(layer.width, vqa::kNoSizeLimit);
    wanted_height_[i] = std::max<int64_t>(layer.height, vqa::kNoSizeLimit);
    wanted_framerate_[i] = std::max(layer.frame_rate, vqa::kNoFramerateLimit);
  }
  if (config.overuse_detector_enable) {
    OveruseDetectorOptions options;
    options.check_interval_ms = config.overuse_check_interval_ms;
    options.low_encode_usage_threshold_percent = config.EncUsageLow;
    options.high_encode_usage_threshold_percent = config.EncUsageHigh;
    options.high_usage_ratio = config.EncUsageHighRatio;
    for (size_t i = 0; i < count; ++i) {
      send->overuse_detectors[i].Configure(options);
      send->overuse_detectors[i].SetTargetFramerate(
          i < layers_.size() ? layers_[i].frame_rate : 0);
    }
  }
  LoadQualityConfig();
  ResetQualityControllers();
  low_state_ = kLowRuleStart;
  low_phase_ = Phase();
  high_phase_ = Phase();
  int32_t stream_type = IsScreen()
                            ? NBRVideoBalanceQualityAdapter::kStreamScreenShare
                            : NBRVideoBalanceQualityAdapter::kStreamCamera;
  if (send->screen_cast) {
    stream_type = binding_.context->p2p_connected()
                      ? NBRVideoBalanceQualityAdapter::kStreamScreenCastP2p
                      : NBRVideoBalanceQualityAdapter::kStreamScreenCast;
  }
  balance_adapter_ = std::make_unique<NBRVideoBalanceQualityAdapter>(
      stream_type, NBRVideoBalanceQualityAdapter::kGradeSmooth);
  {
    std::shared_lock<std::shared_mutex> lock(binding_.context->config().lock());
    balance_adapter_->ConfigureFromSettings(binding_.config);
  }
  return true;
}

int32_t NBRVideoQualityAnalysis::CheckOveruse(size_t layer, int64_t now_ms) {
  return binding_.send_context->overuse_detectors[layer].Check(now_ms);
}

std::pair<int32_t, int32_t> NBRVideoQualityAnalysis::CheckPerformance(
    size_t layer) {
  std::pair<int32_t, int32_t> verdict{kAdaptNone, kFromDetector};
  if (binding_.config->perf_manager_enable ||
      binding_.context->perf_manager_on.load()) {
    verdict = {static_cast<int32_t>(taken_request_), kFromPerformanceManager};
    if (taken_request_ != 0) {
      RTC_LOG(LS_INFO) << "PerfMngr: performance manger request adaption: "
                       << taken_request_;
    }
  } else {
    verdict = {CheckOveruse(layer, SteadyMs()), kFromDetector};
  }
  NBRSubPipelineStatistics* statistics = binding_.statistics;
  if (layer < statistics->encode_usage.size()) {
    statistics->encode_usage[layer].store(
        binding_.send_context->overuse_detectors[layer].EncodeUsage());
  }
  return verdict;
}

void NBRVideoQualityAnalysis::AdaptFramerate(size_t layer) {
  const int32_t verdict = CheckPerformance(layer).first;
  if (verdict != kAdaptDown && verdict != kAdaptUp)
    return;
  const VideoSendLayerState state = StateCopy(layer);
  int32_t fps = 0;
  const auto& rates = binding_.statistics->input_rates;
  if (layer < rates.size() && rates[layer]) {
    fps = static_cast<int32_t>(
        rates[layer]->RateAt(vqa::kInputRateWindowMs, SteadyMs()));
  }
  if (fps == 0)
    fps = state.frame_rate;
  const double factor = framerate_factor_;
  if (verdict == kAdaptDown) {
    const int32_t lowered =
        std::max(static_cast<int32_t>(fps * factor), min_framerate_);
    if (lowered < state.frame_rate) {
      RTC_LOG(LS_INFO) << "layerId:" << layer
                       << ", Scaling down framerate: " << lowered;
      wanted_framerate_[layer] = lowered;
    }
    return;
  }
  const EncoderConfig* config = InitConfigOf(layer);
  int32_t raised = factor > 0.0 ? static_cast<int32_t>(ceil(fps / factor))
                                : vqa::kNoFramerateLimit;
  if (config)
    raised = std::min(raised, config->frame_rate);
  if (raised > state.frame_rate) {
    RTC_LOG(LS_INFO) << "layerId:" << layer
                     << ", Scaling up framerate: " << raised;
    wanted_framerate_[layer] = raised;
  }
}

void NBRVideoQualityAnalysis::SetStateSize(size_t layer,
                                           int32_t width,
                                           int32_t height) {
  std::lock_guard<std::mutex> lock(binding_.send_context->layer_configs_mutex);
  if (VideoSendLayerState* state = StateOf(layer)) {
    state->width = width;
    state->height = height;
  }
}

bool NBRVideoQualityAnalysis::TrackPhase(Phase* phase,
                                         int64_t now_ms,
                                         int32_t span_ms) {
  if (!phase->active) {
    phase->active = true;
    phase->start_ms = now_ms;
    phase->last_ms = now_ms;
  } else {
    phase->last_ms = now_ms;
  }
  return phase->last_ms - phase->start_ms >= span_ms;
}

bool NBRVideoQualityAnalysis::LowBitrateAdapt(size_t layer,
                                              NBRRawVideoInfo* info) {
  const NBRVideoSettings& config = *binding_.config;
  const VideoSendLayerState state = StateCopy(layer);
  const int32_t kbps = state.target_bitrate / 1000;
  const int64_t now = SteadyMs();
  if (low_state_ == kLowRuleStart || low_state_ == kLowRuleHigh) {
    if (kbps <= config.low_bitrate) {
      if (TrackPhase(&low_phase_, now, config.time_span)) {
        low_state_ = kLowRuleLow;
        // A later high phase starts afresh.
        high_phase_.active = false;
        RTC_LOG(LS_INFO) << "Low bitrate is consecutive: "
                         << low_phase_.last_ms - low_phase_.start_ms << "ms";
      }
    } else {
      low_phase_.active = false;
    }
  } else if (kbps > config.low_bitrate) {
    if (TrackPhase(&high_phase_, now, config.time_span)) {
      low_state_ = kLowRuleHigh;
      low_phase_.active = false;
      RTC_LOG(LS_INFO) << "High bitrate is consecutive: "
                       << high_phase_.last_ms - high_phase_.start_ms << "ms";
    }
  } else {
    high_phase_.active = false;
  }
  const EncoderConfig* layer_config = InitConfigOf(layer);
  if (layer_config == nullptr)
    return false;
  if (info) {
    info->low_bitrate_width = layer_config->width;
    info->low_bitrate_height = layer_config->height;
  }
  if (low_state_ == kLowRuleLow && layer_config->width == config.origin_width &&
      layer_config->height == config.origin_height) {
    SetStateSize(layer, config.enc_width, config.enc_height);
    if (info)
      info->low_resolution = true;
    const bool already_low = layer_config->width == config.enc_width &&
                             layer_config->height == config.enc_height;
    uint64_t word = binding_.statistics->degradation_state.load();
    SetDecimalDigit(0, already_low ? 1 : 2, &word);
    binding_.statistics->degradation_state.store(word);
    return true;
  }
  if (low_state_ == kLowRuleHigh && state.width == config.enc_width &&
      state.height == config.enc_height) {
    SetStateSize(layer, layer_config->width, layer_config->height);
    if (info)
      info->low_resolution = false;
    uint64_t word = binding_.statistics->degradation_state.load();
    SetDecimalDigit(0, 0, &word);
    binding_.statistics->degradation_state.store(word);
    return true;
  }
  return false;
}

QualityControllerResult NBRVideoQualityAnalysis::UpdateLayerQuality(
    size_t layer) {
  const int32_t mode = ModeOf(layer);
  const QualityModePreference& preference =
      PreferenceOfMode(quality_config_, mode);
  const VideoSendLayerState state = StateCopy(layer);
  QualityControllerInput input;
  input.target_bitrate_bps = state.target_bitrate;
  input.codec = state.codec;
  input.constant_one = 1;
  input.width = state.width;
  input.height = state.height;
  input.framerate = state.frame_rate;
  if (const EncoderConfig* config = SendConfigAt(layer)) {
    input.max_width = config->width;
    input.max_height = config->height;
    input.max_framerate = config->frame_rate;
    input.max_bitrate_bps = config->max_bitrate;
  }
  if (mode == kQualityModeBalance && IsScreen()) {
    input.wanted_pixels = vqa::kNoSizeLimit * vqa::kNoSizeLimit;
    input.wanted_framerate =
        std::min(binding_.send_context->perf_max_framerates[layer],
                 vqa::kNoFramerateLimit);
  } else {
    input.wanted_pixels = wanted_width_[layer] * wanted_height_[layer];
    input.wanted_framerate = wanted_framerate_[layer];
  }
  input.min_pixels = preference.min_pixels.value_or(vqa::kDefaultMinPixels);
  input.min_framerate =
      preference.min_framerate.value_or(vqa::kDefaultMinFramerate);
  input.now_ms = node_->clock()->CurrentNtpInMilliseconds();
  return controllers_[layer]->Update(input);
}

bool NBRVideoQualityAnalysis::AnalyzeAndProcess(NBRBuffer* buffer) {
  if (!binding_.bound())
    return false;
  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  if (binding_.config->has_codec_resolution_qp && !IsScreen()) {
    bool changed = false;
    for (size_t i = 0; i < layer_count_; ++i) {
      const VideoSendLayerState state = StateCopy(i);
      const int64_t pixels = static_cast<int64_t>(state.width) * state.height;
      if (pixels != last_pixels_[i])
        changed = true;
      last_pixels_[i] = pixels;
    }
    if (changed) {
      RTC_LOG(LS_INFO) << "encoder resolution changed,qp will be reset";
      ResetQualityControllers();
    }
  }
  if (buffer == nullptr || buffer->kind() != kRawVideo)
    return false;
  LoadQualityConfig();

  // The request is taken once for the whole frame; it is cleared only when
  // every layer saw it, and only if no newer request replaced it meanwhile.
  taken_request_ = send->TakePerformanceRequest();
  bool completed = true;
  const bool low_rule = binding_.config->enable_adapt && !IsScreen();
  for (size_t i = 0; i < layer_count_; ++i) {
    if (low_rule && LowBitrateAdapt(i, buffer->raw_video_info())) {
      completed = false;
      break;
    }
    AdaptFramerate(i);
  }
  if (completed && taken_request_ != 0)
    send->ClearPerformanceRequest(taken_request_);

  const char* prefix = IsScreen() ? "screen " : "";
  for (size_t i = 0; i < layer_count_; ++i) {
    const QualityControllerResult result = UpdateLayerQuality(i);
    if (!result.width && !result.height && !result.framerate)
      continue;
    VideoSendLayerState before;
    {
      std::lock_guard<std::mutex> lock(send->layer_configs_mutex);
      VideoSendLayerState& state = *StateOf(i);
      before = state;
      if (result.width)
        state.width = *result.width;
      if (result.height)
        state.height = *result.height;
      if (result.framerate)
        state.frame_rate = *result.framerate;
    }
    if (result.width) {
      RTC_LOG(LS_INFO) << prefix << "quality change reslution width("
                       << before.width << "->" << *result.width << ")";
    }
    if (result.height) {
      RTC_LOG(LS_INFO) << prefix << "quality change reslution height("
                       << before.height << "->" << *result.height << ")";
    }
    if (result.framerate) {
      RTC_LOG(LS_INFO) << prefix << "quality change framerate("
                       << before.frame_rate << "->" << *result.framerate << ")";
    }
  }
  return true;
}

}  // namespace nbr
