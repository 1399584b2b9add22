#include "video/nbr_video_perf_controller.h"

#include "base/rtc/logging.h"
#include "media_engine/nbr_media_engine.h"

namespace nbr {

NBRVideoPerfController::NBRVideoPerfController(
    NBRGlobalContext* context,
    NBRPipelineManager* pipeline_manager)
    : context_(context),
      pipeline_manager_(pipeline_manager),
      camera_sub_stream_perf_(NBRVideoSubStreamPerfCtrlInternal::Create(nullptr,
                                                                        false,
                                                                        false,
                                                                        false)),
      screen_sub_stream_perf_(
          NBRVideoSubStreamPerfCtrlInternal::Create(nullptr,
                                                    false,
                                                    true,
                                                    false)) {}

NBRVideoPerfController::~NBRVideoPerfController() = default;

MaxSubscribeLayer NBRVideoPerfController::get_max_subscribe_layer(bool screen) {
  MaxSubscribeLayer layer;
  layer.state_name = screen ? "screen" : "camera";
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "[" << layer.state_name
      << "]get_max_subscribe_layer,sid:" << static_cast<int>(layer.spatial)
      << ",tid:" << static_cast<int>(layer.temporal)
      << ",muted:" << layer.muted;
  return layer;
}

bool NBRVideoPerfController::update_subscribe(uint32_t pipeline_id,
                                              const std::string& params) {
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "[perf] update subscribe, pipeline_id: " << pipeline_id;
  if (params.empty()) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "subscribe params is invalid!";
    return false;
  }
  subscribe_params_[pipeline_id] = params;
  return true;
}

void NBRVideoPerfController::on_track_removed(uint32_t id, int32_t kind) {
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "track was removed id: " << id << " type: " << kind;
  subscribe_params_.erase(id);
}

void NBRVideoPerfController::update_configure(
    const SubDynamicPerfConfig& config) {
  if (config.DecUsageHigh)
    decode_usage_high_ = *config.DecUsageHigh;
  if (config.DecUsageLow)
    decode_usage_low_ = *config.DecUsageLow;
  if (config.DecFrameDiffHigh)
    frame_diff_high_ = *config.DecFrameDiffHigh;
  if (config.DecFrameDiffLow)
    frame_diff_low_ = *config.DecFrameDiffLow;
  if (config.DecPerfTimeWindow_ms)
    window_ms_ = *config.DecPerfTimeWindow_ms;
  if (config.EnableLocalPerfAdjust)
    local_perf_adjust_ = *config.EnableLocalPerfAdjust;
  decoder_side_config_ = config;

  camera_sub_stream_perf_->UpdateDegradeLevelList(
      config.camera_route, config.camera_enable_mute, config.enable);
  camera_sub_stream_perf_->SetMainStreamCount(
      config.main_stream_count
          ? std::optional<int64_t>(*config.main_stream_count)
          : std::nullopt);
  camera_sub_stream_perf_->SetConsecutiveCount(config.DecPerfConsectiveCount);
  camera_sub_stream_perf_->UpdateConfigure(
      config.SubDynamicMinResolutionScale,
      config.SubDynamicMinFramerate
          ? std::optional<double>(*config.SubDynamicMinFramerate)
          : std::nullopt);
  camera_sub_stream_perf_->UpdateConfigure(config.EnableActiveSpeakerInPerf);

  screen_sub_stream_perf_->UpdateDegradeLevelList(
      config.screen_route, config.screen_enable_mute, config.enable);
  screen_sub_stream_perf_->SetConsecutiveCount(config.DecPerfConsectiveCount);
  screen_sub_stream_perf_->UpdateConfigure(
      config.SubDynamicMinResolutionScale,
      config.SubDynamicMinFramerateScreen
          ? std::optional<double>(*config.SubDynamicMinFramerateScreen)
          : std::nullopt);
}

const std::string* NBRVideoPerfController::subscribe_params(
    uint32_t pipeline_id) const {
  auto it = subscribe_params_.find(pipeline_id);
  return it == subscribe_params_.end() ? nullptr : &it->second;
}

}  // namespace nbr
