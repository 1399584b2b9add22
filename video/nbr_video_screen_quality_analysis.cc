#include "video/nbr_video_screen_quality_analysis.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "base/rtc/clock.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {

namespace nbr_video_screen_quality_analysis {

constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();
constexpr int32_t kDefaultMaxFps = 60;
// Screen-content encoders.
constexpr uint8_t kEngineScreenH264 = 10;

// The bitrate adjuster on the node's clock.
class ClockedAdjuster : public NBRScreenBitrateAdjuster {
 public:
  ClockedAdjuster(const ScreenBitrateAdjusterParams& params, rtc::Clock* clock)
      : NBRScreenBitrateAdjuster(params), clock_(clock) {}
  int64_t NowMs() override { return clock_->TimeInMilliseconds(); }

 private:
  rtc::Clock* const clock_;
};

// A frame rate below 3 counts as 2.
int32_t AtLeastTwo(int32_t fps) {
  return fps < 3 ? 2 : fps;
}

}  // namespace nbr_video_screen_quality_analysis

namespace vsqa = nbr_video_screen_quality_analysis;

NBRVideoScreenQualityAnalysis::NBRVideoScreenQualityAnalysis(
    NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoScreenQualityAnalysis::~NBRVideoScreenQualityAnalysis() = default;

int64_t NBRVideoScreenQualityAnalysis::NowMs() {
  return node_->clock()->TimeInMilliseconds();
}

VideoSendLayerState* NBRVideoScreenQualityAnalysis::State() const {
  std::vector<VideoSendLayerState>& states =
      binding_.send_context->layer_configs;
  return layer_ < states.size() ? &states[layer_] : nullptr;
}

float NBRVideoScreenQualityAnalysis::FramerateFactor() const {
  return binding_.config ? binding_.config->framerate_factor : 1.0f;
}

bool NBRVideoScreenQualityAnalysis::Init(
    const std::vector<EncoderConfig>& layers) {
  if (node_ == nullptr) {
    RTC_LOG(LS_ERROR) << "node is null";
    adjuster_.reset();
    return false;
  }
  perf_max_fps_ = vsqa::kDefaultMaxFps;
  bitrate_max_fps_ = vsqa::kDefaultMaxFps;
  if (!BindVideoAnalysis(node_, "screen quality analysis", &binding_))
    return false;
  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  if (State() == nullptr || layer_ >= send->overuse_detectors.size() ||
      layer_ >= send->quality_scalers.size() ||
      layer_ >= send->perf_max_framerates.size() ||
      layer_ >= binding_.statistics->encode_usage.size()) {
    RTC_LOG(LS_ERROR) << "screen quality analysis: layer " << layer_
                      << " has no send records, pipeline_id: "
                      << binding_.pipeline_id;
    binding_ = NBRVideoAnalysisBinding();
    return false;
  }
  perf_max_fps_ = std::min(perf_max_fps_, send->perf_max_framerates[layer_]);
  if (!layers.empty()) {
    const std::vector<int32_t>& map = send->encode_engine_cfg_index_map;
    const int64_t index =
        layer_ < map.size() ? map[layer_] : static_cast<int64_t>(layer_);
    if (index >= 0 && static_cast<size_t>(index) < layers.size())
      max_fps_ = layers[static_cast<size_t>(index)].frame_rate;
  }
  if (max_fps_ < 1)
    max_fps_ = vsqa::kDefaultMaxFps;
  last_requested_fps_ = max_fps_;

  const NBRVideoSettings& config = *binding_.config;
  OveruseDetectorOptions options;
  options.check_interval_ms = config.overuse_check_interval_ms;
  options.low_encode_usage_threshold_percent = config.EncUsageLow;
  options.high_encode_usage_threshold_percent = config.EncUsageHigh;
  options.high_usage_ratio = config.EncUsageHighRatio;
  send->overuse_detectors[layer_].Configure(options);

  VideoSendLayerState& state = *State();
  const uint8_t engine = state.codec.engine;
  int32_t min_qp = config.encoder_min_qp.value_or(24);
  int32_t max_qp = config.encoder_max_qp.value_or(28);
  int32_t default_qp = 26;
  if (engine == vsqa::kEngineScreenH264) {
    min_qp = config.encoder_min_qp.value_or(28);
    max_qp = config.encoder_max_qp.value_or(36);
  } else if (engine == kVideoEngineVexovc1Enc ||
             engine == kVideoEngineVexovc1SccEnc) {
    min_qp = config.scc_min_qp.value_or(min_qp);
    max_qp = config.scc_max_qp.value_or(max_qp);
    default_qp = config.scc_default_qp.value_or(default_qp);
  }
  max_qp = std::max(min_qp, max_qp);
  default_qp = std::min(max_qp, std::max(default_qp, min_qp));
  ConfigureBitrateAdjuster(max_qp, min_qp, default_qp);
  ConfigureScaler(max_qp, min_qp);

  const bool auto_single_qp =
      config.screen_auto_p2p_off && send->screen_auto_mode &&
      !binding_.context->p2p_connected() && send->internal_content_type == 1;
  if (adjuster_ || auto_single_qp) {
    state.min_qp = default_qp;
    state.max_qp = default_qp;
  } else {
    state.min_qp = min_qp;
    state.max_qp = max_qp;
  }
  RTC_LOG(LS_INFO) << "init screen analysis:"
                   << "bitrate adajust enable: " << (adjuster_ != nullptr)
                   << " quality scaler enable: " << scaler_enabled_
                   << " codec:" << VideoCodecConfigToString(state.codec);

  int32_t stream_type = NBRVideoBalanceQualityAdapter::kStreamScreenShare;
  if (send->screen_cast) {
    stream_type = binding_.context->p2p_connected()
                      ? NBRVideoBalanceQualityAdapter::kStreamScreenCastP2p
                      : NBRVideoBalanceQualityAdapter::kStreamScreenCast;
  }
  balance_adapter_ = std::make_unique<NBRVideoBalanceQualityAdapter>(
      stream_type, NBRVideoBalanceQualityAdapter::kGradeClear);
  balance_adapter_->ConfigureFromSettings(binding_.config);
  return true;
}

void NBRVideoScreenQualityAnalysis::ConfigureBitrateAdjuster(
    int32_t max_qp,
    int32_t min_qp,
    int32_t default_qp) {
  const NBRVideoSettings& config = *binding_.config;
  adjuster_.reset();
  qp_ = -1;
  if (!config.ScreenQuality ||
      State()->codec.engine != kVideoEngineVexovc1SccEnc)
    return;
  ScreenBitrateAdjusterParams params;
  params.mid_fps = config.SQMidFps.value_or(params.mid_fps);
  params.qp_inc_step = config.SQQpIncStep.value_or(params.qp_inc_step);
  params.qp_dec_step = config.SQQpDecStep.value_or(params.qp_dec_step);
  params.min_fps = config.SQMinFps.value_or(params.min_fps);
  params.overuse_ratio = config.SQQpIncThreshold.value_or(params.overuse_ratio);
  int32_t period = config.SQProcessPeriodMs.value_or(params.update_period_ms);
  // One decision per frame interval at the lowest frame rate at least; a
  // minimum frame rate of 0 or less sets no such bound.
  if (params.min_fps > 0.0f)
    period = std::max(period, static_cast<int32_t>(1000.0f / params.min_fps));
  params.update_period_ms = period;
  params.min_qp = min_qp;
  params.max_qp = max_qp;
  params.default_qp = default_qp;
  adjuster_params_ = params;
  adjuster_ = std::make_unique<vsqa::ClockedAdjuster>(params, node_->clock());
  qp_ = adjuster_->qp();
  RTC_LOG(LS_INFO) << "bitrate_adjuster params: max qp:" << max_qp << ","
                   << "min qp:" << min_qp << ","
                   << "default qp:" << default_qp << ","
                   << "min fps:" << params.min_fps << ","
                   << "mid fps:" << params.mid_fps << ","
                   << "qp inc step:" << params.qp_inc_step << ","
                   << "qp dec step:" << params.qp_dec_step << ","
                   << "update period:" << params.update_period_ms << ","
                   << "br overuse ratio:" << params.overuse_ratio;
}

void NBRVideoScreenQualityAnalysis::ConfigureScaler(int32_t max_qp,
                                                    int32_t min_qp) {
  const auto& sqs = binding_.config->screen_quality_scaler;
  scaler_enabled_ = sqs.enable.value_or(0) != 0;
  if (scaler_enabled_) {
    QualityScalerSettings settings;
    settings.sampling_period_ms = sqs.interval_ms.value_or(2000);
    settings.low_qp_threshold = sqs.qp_low.value_or(min_qp + 1);
    settings.high_qp_threshold = sqs.qp_high.value_or(max_qp - 1);
    settings.max_bitrate_kbps = 10000;
    settings.average_qp_window_ms = 3000;
    settings.use_qp_smoother = true;
    settings.qp_smoother_high_tau_ms = sqs.qp_high_windows.value_or(2000);
    settings.qp_smoother_low_tau_ms = sqs.qp_low_windows.value_or(10000);
    settings.sampling_period_factor = 1.0f;
    settings.min_frames_to_scale = 5;
    settings.frame_drop_window = 5;
    scaler_min_fps_ = sqs.min_fps.value_or(5);
    if (scaler_min_fps_ < 3)
      scaler_min_fps_ = 2;
    if (settings.low_qp_threshold >= settings.high_qp_threshold) {
      RTC_LOG(LS_WARNING) << "wrong scaler param";
      scaler_enabled_ = false;
    } else {
      binding_.send_context->quality_scalers[layer_].Configure(settings);
    }
  }
  State()->scaler_enabled = scaler_enabled_;
}

void NBRVideoScreenQualityAnalysis::AdaptByPerformance() {
  const NBRVideoSettings& config = *binding_.config;
  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  if (!config.ScreenPerf || send->screen_cast)
    return;
  if (config.perf_manager_enable || binding_.context->perf_manager_on.load()) {
    const int64_t taken = send->TakePerformanceRequest();
    if (taken != 0)
      send->ClearPerformanceRequest(taken);
    perf_verdict_ = static_cast<int32_t>(taken);
  } else {
    perf_verdict_ = send->overuse_detectors[layer_].Check(NowMs());
  }
  const int32_t current = State()->frame_rate;
  const double factor = FramerateFactor();
  if (perf_verdict_ == kAdaptUp && perf_degraded_) {
    const int32_t raised = static_cast<int32_t>(ceil(current / factor));
    RTC_LOG(LS_INFO) << "perf adapt up fps  " << current << " ==> " << raised;
    perf_max_fps_ = raised;
    if (perf_max_fps_ >= max_fps_)
      perf_degraded_ = false;
  } else if (perf_verdict_ == kAdaptDown && current > 2) {
    const int32_t lowered = static_cast<int32_t>(floor(factor * current));
    RTC_LOG(LS_INFO) << "perf adapt down fps  " << current << " ==> "
                     << lowered;
    perf_max_fps_ = lowered;
    perf_degraded_ = true;
  }
  perf_max_fps_ = std::min(max_fps_, vsqa::AtLeastTwo(perf_max_fps_));
}

void NBRVideoScreenQualityAnalysis::AdaptByQp() {
  NBRQualityScaler& scaler = binding_.send_context->quality_scalers[layer_];
  const int verdict = scaler.CheckQp(NowMs(), 1000);
  binding_.statistics->screen_quality_qp.store(scaler.AverageQp());
  const int32_t current = State()->frame_rate;
  const double factor = FramerateFactor();
  if (verdict == kAdaptUp && qp_degraded_) {
    const int32_t raised = static_cast<int32_t>(ceil(current / factor));
    RTC_LOG(LS_INFO) << "adapt up fps  " << current << " ==> " << raised
                     << " because qp: " << scaler.LowQpSmoothed();
    bitrate_max_fps_ = raised;
    if (bitrate_max_fps_ >= max_fps_)
      qp_degraded_ = false;
  } else if (verdict == kAdaptDown && scaler_min_fps_ < current) {
    const int32_t lowered = static_cast<int32_t>(floor(factor * current));
    RTC_LOG(LS_INFO) << "adapt down fps  " << current << " ==> " << lowered
                     << " because qp: " << scaler.HighQpSmoothed()
                     << " frame drop rate: " << scaler.DropRate();
    bitrate_max_fps_ = lowered;
    qp_degraded_ = true;
  }
  binding_.statistics->screen_bitrate_max_fps.store(bitrate_max_fps_);
}

void NBRVideoScreenQualityAnalysis::AdjustBitrate() {
  NBRSubPipelineStatistics* statistics = binding_.statistics;
  const int64_t now = NowMs();
  int64_t total = 0;
  for (const auto& counter : statistics->dropped_frames)
    total += counter.load();
  dropped_rate_.UpdateAt(
      static_cast<uint64_t>(std::max<int64_t>(total - last_dropped_total_, 0)),
      now);
  last_dropped_total_ = total;
  measurement_.dropped_fps = dropped_rate_.RateAt(1000, now);
  measurement_.encode_fps = statistics->encode_frame_rate->RateAt(1000, now);
  measurement_.encoded_bps = statistics->encoded_bit_rate->RateAt(1000, now);
  measurement_.target_bps = State()->target_bitrate;
  adjuster_->Update(measurement_);
  const std::pair<int32_t, int32_t> decision = adjuster_->Decide();
  bitrate_max_fps_ = decision.first;
  qp_ = decision.second;
}

void NBRVideoScreenQualityAnalysis::ReportChange(int32_t width,
                                                 int32_t height,
                                                 int32_t framerate) {
  const int32_t direction = perf_verdict_ == kAdaptUp     ? 0
                            : perf_verdict_ == kAdaptDown ? 1
                                                          : 2;
  node_->OnUnifiedCallback(width, height, framerate, direction,
                           kWishFromQuality);
  if (width == 0 && height == 0 && framerate == last_requested_fps_)
    return;
  const std::string text =
      std::string("simulcast,") +
      (last_requested_fps_ < framerate ? "up" : "down") + "," +
      std::to_string(width) + "*" + std::to_string(height) + "*" +
      std::to_string(framerate) + "," + std::to_string(NowMs());
  {
    std::lock_guard<std::mutex> lock(binding_.statistics->text_mutex);
    binding_.statistics->last_adaption_text = text;
  }
  RTC_LOG(LS_INFO) << text;
  last_requested_fps_ = framerate;
}

bool NBRVideoScreenQualityAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  if (!binding_.bound())
    return false;
  NBRVideoSendSubpipelineContext* send = binding_.send_context;
  VideoSendLayerState& state = *State();
  const int32_t on_demand = send->on_demand_streams.load();
  if (on_demand != last_on_demand_ && on_demand != -1) {
    RTC_LOG(LS_INFO) << "SCREEN-screen sharing current on_demand_state  "
                     << last_on_demand_ << " ==> " << on_demand;
    last_on_demand_ = on_demand;
    const std::vector<EncoderConfig>& configs = send->working_enc_params;
    int32_t first = -1;
    for (int32_t bit = 0; bit < 32; ++bit) {
      if ((static_cast<uint32_t>(on_demand) >> bit) & 1u) {
        first = bit;
        break;
      }
    }
    if (first >= 0 && configs.size() > 1 &&
        static_cast<size_t>(first) < configs.size()) {
      const EncoderConfig& wanted = configs[static_cast<size_t>(first)];
      const int32_t old_max = max_fps_;
      state.frame_rate = wanted.frame_rate;
      max_fps_ = wanted.frame_rate;
      if (perf_max_fps_ >= old_max || perf_max_fps_ >= max_fps_)
        perf_max_fps_ = max_fps_;
      last_requested_fps_ = max_fps_;
      node_->OnGearCallback(wanted.width, wanted.height, wanted.frame_rate,
                            true, 2);
      return true;
    }
  }
  binding_.statistics->encode_usage[layer_].store(
      send->overuse_detectors[layer_].EncodeUsage());
  perf_verdict_ = kAdaptNone;
  AdaptByPerformance();
  if (adjuster_)
    AdjustBitrate();
  else if (scaler_enabled_)
    AdaptByQp();

  int32_t fps = std::min(perf_max_fps_, bitrate_max_fps_);
  int32_t auto_fps = 0;
  if (node_->get_screen_auto_value(&auto_fps) && auto_fps < fps)
    fps = auto_fps;
  send->perf_max_framerates[layer_] =
      perf_max_fps_ < max_fps_ ? perf_max_fps_ : vsqa::kNoLimit;
  const int32_t target = std::min(max_fps_, vsqa::AtLeastTwo(fps));
  if (qp_ >= 0 && qp_ != state.max_qp) {
    RTC_LOG(LS_INFO) << "change qp to " << qp_ << ", target fps: " << target
                     << ", dropped fps: " << measurement_.dropped_fps
                     << ", enc fps: " << measurement_.encode_fps
                     << ", target br: " << measurement_.target_bps
                     << ", enc br: " << measurement_.encoded_bps;
    state.min_qp = qp_;
    state.max_qp = qp_;
  }
  if (target != state.frame_rate) {
    RTC_LOG(LS_INFO) << "change target fps to " << target
                     << ", perf_max_fps: " << perf_max_fps_
                     << ", br_max_fps: " << bitrate_max_fps_;
    state.frame_rate = target;
  }
  if (perf_verdict_ != kAdaptNone)
    ReportChange(0, 0, target);
  return true;
}

}  // namespace nbr
