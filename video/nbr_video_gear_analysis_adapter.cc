#include "video/nbr_video_gear_analysis_adapter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "video/nbr_video_codec_analysis.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {

namespace nbr_video_gear_analysis_adapter {

constexpr int32_t kTrendStepBps = 30000;
constexpr int64_t kEncodeTimeWindowMs = 5000;
constexpr double kResizeRatio = 1.5;

// floor(sqrt(value)) + 7, rounded down to a multiple of 8.
int32_t RoundedRoot(double value) {
  const int32_t root = static_cast<int32_t>(std::floor(std::sqrt(value)));
  return (root + 7) & ~7;
}

}  // namespace nbr_video_gear_analysis_adapter

namespace vgaa = nbr_video_gear_analysis_adapter;

bool IsGearAnalysisApplicable(int64_t pixels,
                              const EncoderChoice& choice,
                              bool hardware_allowed) {
  return GearEligible(pixels, choice.config, choice.preset, hardware_allowed);
}

std::pair<int32_t, int32_t> GearEncodeSize(int32_t w0,
                                           int32_t h0,
                                           int64_t gear_pixels) {
  const double pixels = static_cast<double>(std::max<int64_t>(gear_pixels, 1));
  const double source = static_cast<double>(w0) * h0;
  if (w0 <= 0 || h0 <= 0 || source / pixels < vgaa::kResizeRatio)
    return {w0, h0};
  return {std::min(vgaa::RoundedRoot(w0 * pixels / h0), w0),
          std::min(vgaa::RoundedRoot(h0 * pixels / w0), h0)};
}

NBRVideoGearAnalysisAdapter::NBRVideoGearAnalysisAdapter(
    NBRVideoPreAnalysisNode* node,
    rtc::Clock* clock)
    : node_(node), clock_(clock ? clock : rtc::GetRealTimeClock()) {}

NBRVideoGearAnalysisAdapter::~NBRVideoGearAnalysisAdapter() = default;

int32_t NBRVideoGearAnalysisAdapter::TargetBitrate() const {
  // A gear stream has one layer: the encoder's target of the last
  // allocation is that layer's target.
  return static_cast<int32_t>(std::min<uint32_t>(
      send_->send_side_target.encoder_rate_bps.load(), INT32_MAX));
}

bool NBRVideoGearAnalysisAdapter::Init(
    const std::vector<EncoderConfig>& layers) {
  context_ = node_ ? NodePipelineContext(node_) : nullptr;
  const int32_t pipeline_id =
      node_ && node_->pipeline() ? node_->pipeline()->pipeline_id() : 0;
  config_ = context_ ? &context_->video_settings() : nullptr;
  send_ = context_ ? context_->find_video_send_subpipeline_context(pipeline_id)
                   : nullptr;
  statistics_ =
      context_ ? context_->find_sub_pipeline_statistics(pipeline_id) : nullptr;
  if (!send_ || !statistics_) {
    RTC_LOG(LS_ERROR) << "gear analysis: no send context or statistics, "
                         "pipeline_id: "
                      << pipeline_id;
    send_ = nullptr;
    statistics_ = nullptr;
    return false;
  }
  layers_ = layers;
  GearParams params;
  params.avg_delay_overflow_rate = config_->AvgDelayOverflowRate;
  params.max_delay_overflow_rate = config_->MaxDelayOverflowRate;
  params.downgrade_overflow_rate = config_->DowngradeOverflowRate;
  params.bitrate_decline_rate = config_->BRDeclineRate;
  params.min_framerate_threshold = config_->MinFRThreholdViscous;
  params.upgrade_confirmations = config_->ResSuccUpgradeThrehold;
  params.bitrate_upgrade_threshold = config_->BrSuccUpgradeThreshold;
  params.diff_codec_cost = config_->DiffCodecCost;
  params.diff_preset_cost = config_->DiffPresetCost;
  params.same_preset_cost = config_->SamePresetCost;
  params.allow_hardware = config_->AllowHwEncUseGear != 0;
  gear_ = std::make_unique<NBRVideoGearAnalysis>(params, clock_);
  last_target_bps_ = TargetBitrate();
  rise_count_ = 0;
  frame_times_ms_.clear();
  return true;
}

double NBRVideoGearAnalysisAdapter::InputFramerate(int64_t now_ms) {
  while (!frame_times_ms_.empty() && now_ms - frame_times_ms_.front() >= 1000)
    frame_times_ms_.pop_front();
  return static_cast<double>(frame_times_ms_.size());
}

bool NBRVideoGearAnalysisAdapter::AnalyzeAndProcess(NBRBuffer* buffer) {
  if (!send_ || !gear_ || layers_.empty())
    return true;
  const int64_t now_ms = clock_->TimeInMilliseconds();
  frame_times_ms_.push_back(now_ms);
  const EncoderConfig& layer = layers_[0];
  NBROveruseFrameDetector* detector =
      send_->overuse_detectors.empty() ? nullptr : &send_->overuse_detectors[0];
  const int perf = detector ? detector->Check(now_ms) : 0;

  // The target's trend since the last gear change.
  const int32_t target = TargetBitrate();
  int trend = 0;
  if (send_->content_type == 0 && config_->AdjustingByBR) {
    const int64_t diff = static_cast<int64_t>(target) - last_target_bps_;
    if (diff >= vgaa::kTrendStepBps)
      ++rise_count_;
    else
      rise_count_ = 0;
    if (rise_count_ > static_cast<int64_t>(layer.frame_rate) *
                          config_->codec_selection.gear_rise_seconds) {
      rise_count_ = 0;
      trend = 2;
    }
    if (diff <= -vgaa::kTrendStepBps)
      trend = 1;
  }
  GearRequest request;
  if (perf == 1 || trend == 1) {
    request.direction = kGearDown;
    request.reason = perf == 1 ? kGearReasonPerf : kGearReasonBr;
  } else if (perf == 2 || trend == 2) {
    request.direction = kGearUp;
    request.reason = perf == 2 ? kGearReasonPerf : kGearReasonBr;
  } else {
    return true;
  }

  if (!buffer || buffer->kind() != kRawVideo ||
      !GetFrameSize(*buffer, &last_frame_width_, &last_frame_height_)) {
    return false;
  }
  NBRVideoCodecAnalysis* codec = node_->codec_analysis_module();
  if (!codec)
    return false;
  NbrWindowedSamples* encode_times = statistics_->windows[0].get();
  request.avg_encode_ms = encode_times->Average(vgaa::kEncodeTimeWindowMs);
  request.max_encode_ms =
      std::max(encode_times->Max(vgaa::kEncodeTimeWindowMs), 0);
  request.target_bps = target;
  request.max_bitrate = layer.max_bitrate;
  request.width = layer.width;
  request.height = layer.height;
  request.max_framerate = layer.frame_rate;
  if (!config_->GearAdjustRes)
    request.resolution_limit = std::make_pair(layer.width, layer.height);
  request.min_framerate = config_->QualityModeMinFr;
  request.codec_pinned = !config_->codec_selection.dynamic_codec_selection;
  request.allowed = codec->CandidateList();

  if (!gear_->ResetPosition(
          codec->CurrentChoice(0), target,
          std::make_pair(last_frame_width_, last_frame_height_))) {
    RTC_LOG(LS_WARNING) << "want to reset gear analysis, but params invalid!";
    return false;
  }
  const std::pair<bool, GearTableEntry> result = request.direction == kGearDown
                                                     ? gear_->AdaptDown(request)
                                                     : gear_->AdaptUp(request);
  if (!result.first)
    return true;
  const GearTableEntry& gear = result.second;

  codec->SetRecommendedCodec(gear.identity(), 0);
  const std::pair<int32_t, int32_t> size =
      GearEncodeSize(layer.width, layer.height, gear.pixels());
  const int32_t w = size.first;
  const int32_t h = size.second;
  if (!gear_->SetResolution(w, h))
    RTC_LOG(LS_WARNING) << "update current pos resolution failed!";
  if (!send_->layer_configs.empty()) {
    EncodeLayerConfig& state = send_->layer_configs[0];
    state.width = w;
    state.height = h;
    state.frame_rate = gear.framerate;
  }
  last_target_bps_ = target;
  const std::string history = gear_->HistoryToString(1);
  statistics_->gear_history_text = history;
  RTC_LOG(LS_INFO) << "+++" << history << ", target bitrate: " << target;

  if (request.reason != kGearReasonPerf)
    return true;
  const bool down = request.direction == kGearDown;
  statistics_->gear_text = std::string("gear,") + (down ? "down" : "up") + "," +
                           std::to_string(w) + "*" + std::to_string(h) + "*" +
                           std::to_string(gear.framerate) + "," +
                           std::to_string(now_ms);
  RTC_LOG(LS_INFO) << statistics_->gear_text;
  const double input_fps = InputFramerate(now_ms);
  const int64_t frame_pixels =
      static_cast<int64_t>(last_frame_width_) * last_frame_height_;
  if (down && config_->codec_selection.gear_down_fps_limit >= input_fps &&
      gear.pixels() < frame_pixels) {
    node_->OnGearCallback(w, h, gear.framerate, true, 1);
  } else if (!down && layer.frame_rate - 2 < input_fps &&
             frame_pixels < gear.pixels()) {
    node_->OnGearCallback(w, h, gear.framerate, false, 1);
  }
  return true;
}

}  // namespace nbr
