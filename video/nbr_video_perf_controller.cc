#include "video/nbr_video_perf_controller.h"

#include "base/media/nbr_metrics.h"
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
      screen_sub_stream_perf_(NBRVideoSubStreamPerfCtrlInternal::Create(nullptr,
                                                                        false,
                                                                        true,
                                                                        false)),
      send_side_(std::make_unique<SendSideController>(context)) {}

NBRVideoPerfController::~NBRVideoPerfController() = default;

namespace nbr_video_perf_controller_units {
bool IsSendUnit(uint32_t unit) {
  return unit >= 1 && unit <= 3;
}
}  // namespace nbr_video_perf_controller_units

int32_t NBRVideoPerfController::local_state(uint32_t unit) {
  if (!nbr_video_perf_controller_units::IsSendUnit(unit))
    return 0;
  return send_side_->local_perf_state(static_cast<int32_t>(unit),
                                      NbrSteadyNowMs());
}

bool NBRVideoPerfController::can_degrade(uint32_t unit) {
  return nbr_video_perf_controller_units::IsSendUnit(unit) &&
         send_side_->can_degrade(static_cast<int32_t>(unit));
}

bool NBRVideoPerfController::can_upgrade(uint32_t unit) {
  return nbr_video_perf_controller_units::IsSendUnit(unit) &&
         send_side_->can_upgrade(static_cast<int32_t>(unit));
}

void NBRVideoPerfController::degrade_unit_global(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    send_side_->degrade(static_cast<int32_t>(unit), true);
}

void NBRVideoPerfController::upgrade_unit_global(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    send_side_->upgrade(static_cast<int32_t>(unit), true);
}

void NBRVideoPerfController::degrade_unit_local(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    send_side_->degrade(static_cast<int32_t>(unit), false);
}

void NBRVideoPerfController::upgrade_unit_local(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    send_side_->upgrade(static_cast<int32_t>(unit), false);
}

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
