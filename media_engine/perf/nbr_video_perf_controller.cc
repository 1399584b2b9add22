#include "media_engine/perf/nbr_video_perf_controller.h"

#include <algorithm>
#include <set>

#include "base/media/nbr_metrics.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/engine/nbr_pipeline_manager.h"

namespace nbr {

NBRVideoPerfController::NBRVideoPerfController(
    NBRGlobalContext* context,
    NBRPipelineManager* pipeline_manager,
    std::function<int64_t()> now_ms)
    : context_(context),
      pipeline_manager_(pipeline_manager),
      message_manager_(pipeline_manager),
      now_ms_(now_ms ? std::move(now_ms) : [] { return NbrSteadyNowMs(); }),
      created_ms_(now_ms_()),
      last_log_ms_(created_ms_),
      camera_sub_stream_perf_(
          NBRVideoSubStreamPerfCtrlInternal::Create(this, false, false, false)),
      screen_sub_stream_perf_(
          NBRVideoSubStreamPerfCtrlInternal::Create(this, false, true, false)),
      send_side_(std::make_unique<SendSideController>(context)) {
  pipeline_perf_states_.max_load_factor(1.0f);
}

NBRVideoPerfController::~NBRVideoPerfController() {
  // The screen instance goes first, then the camera instance.
  screen_sub_stream_perf_.reset();
  camera_sub_stream_perf_.reset();
}

namespace nbr_video_perf_controller_units {
// Units 1 to 3 are the send side's; 4 to 6 the receive side's sub-streams.
bool IsSendUnit(uint32_t unit) {
  return unit >= 1 && unit <= 3;
}
}  // namespace nbr_video_perf_controller_units

NBRVideoSubStreamPerfCtrlInternal* NBRVideoPerfController::InstanceFor(
    uint32_t unit) const {
  if (unit == 4)
    return camera_sub_stream_perf_.get();
  if (unit == 5 || unit == 6)
    return screen_sub_stream_perf_.get();
  return nullptr;
}

void NBRVideoPerfController::degrade_unit_global(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit)) {
    send_side_->degrade(static_cast<int32_t>(unit), true);
    return;
  }
  if (NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit))
    instance->Degrade(true);
  FlushAdjustments();
}

void NBRVideoPerfController::upgrade_unit_global(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit)) {
    send_side_->upgrade(static_cast<int32_t>(unit), true);
    return;
  }
  if (NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit))
    instance->Upgrade(true);
  FlushAdjustments();
}

void NBRVideoPerfController::degrade_unit_local(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit)) {
    send_side_->degrade(static_cast<int32_t>(unit), false);
    return;
  }
  if (NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit))
    instance->Degrade(false);
  FlushAdjustments();
}

void NBRVideoPerfController::upgrade_unit_local(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit)) {
    send_side_->upgrade(static_cast<int32_t>(unit), false);
    return;
  }
  if (NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit))
    instance->Upgrade(false);
  FlushAdjustments();
}

int32_t NBRVideoPerfController::local_state(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    return send_side_->local_perf_state(static_cast<int32_t>(unit), now_ms_());
  NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit);
  if (!instance)
    return kPerfLocalNormal;
  RunDecodeLoadPass();
  camera_sub_stream_perf_->SetLocalPerfStates(pipeline_perf_states_);
  screen_sub_stream_perf_->SetLocalPerfStates(pipeline_perf_states_);
  const int32_t state = instance->CheckLocalPerf();
  FlushAdjustments();
  return state;
}

bool NBRVideoPerfController::can_degrade(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    return send_side_->can_degrade(static_cast<int32_t>(unit));
  NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit);
  const bool answer = instance && instance->CanDegrade();
  FlushAdjustments();
  return answer;
}

bool NBRVideoPerfController::can_upgrade(uint32_t unit) {
  if (nbr_video_perf_controller_units::IsSendUnit(unit))
    return send_side_->can_upgrade(static_cast<int32_t>(unit));
  NBRVideoSubStreamPerfCtrlInternal* instance = InstanceFor(unit);
  const bool answer = instance && instance->CanUpgrade();
  FlushAdjustments();
  return answer;
}

void NBRVideoPerfController::OnSubStreamAdjust(
    const SubStreamAdjustment& adjustment) {
  // Called under the receive-side controller's mutex: only kept here.
  std::lock_guard<std::mutex> lock(adjustments_mutex_);
  adjustments_.push_back(adjustment);
}

NBRMessage NBRVideoPerfController::MakePerfAdjustMessage(
    const SubStreamAdjustment& a) {
  NBRMessage message(kMessagePerfAdjust);
  message.fields().set(8, NbrMessageValue::FromUint32(2));
  message.fields().set(3203, NbrMessageValue::FromUint32(a.sid));
  message.fields().set(3204, NbrMessageValue::FromUint32(a.tid));
  message.fields().set(3205, NbrMessageValue::FromBool(a.muted));
  message.fields().set(
      3, NbrMessageValue::FromUint32(static_cast<uint32_t>(a.pipeline_id)));
  message.fields().set(
      3206, NbrMessageValue::FromUint32(static_cast<uint32_t>(a.group)));
  message.fields().set(
      3207, NbrMessageValue::FromUint32(static_cast<uint32_t>(a.level)));
  return message;
}

void NBRVideoPerfController::FlushAdjustments() {
  std::vector<SubStreamAdjustment> pending;
  {
    std::lock_guard<std::mutex> lock(adjustments_mutex_);
    pending.swap(adjustments_);
  }
  if (!message_manager_)
    return;
  for (const SubStreamAdjustment& a : pending)
    message_manager_->dispatch(MakePerfAdjustMessage(a));
}

int32_t NBRVideoPerfController::SoftwareDecodeUsage(
    const DecodeLoadReadings& r) {
  if (r.decoded_rate <= 0 || r.receive_rate <= 0)
    return 0;
  const double backlog =
      r.decode_elapse_ms - r.cached_frames * 1000.0 / r.decoded_rate;
  const double usage = (r.post_decode_elapse_ms + std::max(0.0, backlog)) /
                       (1000.0 / r.receive_rate) * 100.0;
  return static_cast<int32_t>(usage);
}

int32_t NBRVideoPerfController::HardwareFrameDiff(const DecodeLoadReadings& r) {
  if (r.input_rate <= 0)
    return 0;
  return static_cast<int32_t>((r.input_rate - r.decoded_rate - r.error_rate) /
                              r.input_rate * 100.0);
}

int32_t NBRVideoPerfController::StateFor(int32_t value,
                                         int32_t high,
                                         int32_t low) {
  if (value >= high)
    return kPerfLocalOveruse;
  if (value <= low)
    return kPerfLocalUnderuse;
  return kPerfLocalNormal;
}

void NBRVideoPerfController::RunDecodeLoadPass() {
  const int64_t now = now_ms_();
  if (now - created_ms_ < kWarmUpMs || !context_)
    return;
  pipeline_perf_states_.clear();
  const std::set<int32_t> ids = context_->video_recv_pipeline_ids();
  for (int32_t id : ids) {
    if (!local_perf_adjust_) {
      pipeline_perf_states_[id] = kPerfLocalNormal;
      continue;
    }
    NBRVideoReceiveTrackStatisticsGroup* group =
        context_->find_video_receive_track_statistics_group(id);
    NBRVideoRecvSubpipelineContext* receive =
        context_->find_video_recv_subpipeline_context(id);
    if (!group || !receive) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "no sub_pipeline_context or gtx_video_recv";
      return;
    }
    const bool software = ((receive->decoder_config.load() >> 8) & 0xff) == 1;
    DecodeLoadReadings r;
    r.decoded_rate = group->frame_rate_decoded.Rate(window_ms_);
    int32_t value = 0;
    int32_t state = kPerfLocalNormal;
    if (software) {
      r.decode_elapse_ms =
          group->windows[2] ? group->windows[2]->Average(window_ms_) : 0;
      r.post_decode_elapse_ms =
          group->windows[3] ? group->windows[3]->Average(window_ms_) : 0;
      r.receive_rate = group->recv_framerate.Rate(window_ms_);
      r.cached_frames = group->decoder_cache_frame_count.load();
      if (r.decoded_rate == 0 || r.receive_rate == 0) {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "decodeUsage computation: " << id << "no frame is decoded!";
        pipeline_perf_states_[id] = kPerfLocalNormal;
        continue;
      }
      value = SoftwareDecodeUsage(r);
      group->decode_usage.store(value);
      state = StateFor(value, decode_usage_high_, decode_usage_low_);
    } else {
      r.input_rate = group->frame_rate_decoder_input.Rate(window_ms_);
      r.error_rate = group->frame_rate_decode_error.Rate(window_ms_);
      if (r.input_rate == 0) {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "decodeUsage computation: " << id << "no frame into decoder!";
        pipeline_perf_states_[id] = kPerfLocalNormal;
        continue;
      }
      value = HardwareFrameDiff(r);
      state = StateFor(value, frame_diff_high_, frame_diff_low_);
      group->decode_usage.store(value);
    }
    pipeline_perf_states_[id] = state;
    if (now - last_log_ms_ > 19999 || state != kPerfLocalNormal) {
      last_log_ms_ = now;
      if (software) {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "recvPerf: decodeUsage computation: " << id << ": " << value
            << "| decode_elapse: " << r.decode_elapse_ms
            << "| post_decode_elapse: " << r.post_decode_elapse_ms
            << "| frame_rate_decoded: " << r.decoded_rate
            << "| recv_framerate: " << r.receive_rate
            << "| decoder_cache_frame_count: " << r.cached_frames;
      } else {
        RTC_LOG_M(LM_VIDEO, LS_INFO)
            << "recvPerf: decodeUsage computation: " << id << ": " << value
            << "| frame_rate_decoder_input: " << r.input_rate
            << "| frame_rate_decoded: " << r.decoded_rate
            << "| frame_rate_decode_error: " << r.error_rate;
      }
    }
  }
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
  if (kind == 3 &&
      !camera_sub_stream_perf_->Unsubscribe(static_cast<int32_t>(id))) {
    screen_sub_stream_perf_->Unsubscribe(static_cast<int32_t>(id));
  }
  if (context_ && context_->video_send_pipeline_ids().empty() &&
      context_->video_recv_pipeline_ids().empty()) {
    camera_sub_stream_perf_->RefreshLocalStates();
    screen_sub_stream_perf_->RefreshLocalStates();
  }
  FlushAdjustments();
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
  FlushAdjustments();
}

const std::string* NBRVideoPerfController::subscribe_params(
    uint32_t pipeline_id) const {
  auto it = subscribe_params_.find(pipeline_id);
  return it == subscribe_params_.end() ? nullptr : &it->second;
}

}  // namespace nbr
