#include "media_engine/tracks/nbr_video_send_track.h"

#include <utility>

#include "base/media/nbr_message_value.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_parameters_adaptors.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "media_engine/tracks/nbr_track_engine_calls.h"
#include "media_engine/tracks/nbr_track_sequencing.h"

namespace nbr {

NBRVideoSendTrack::NBRVideoSendTrack(std::shared_ptr<NBRTrackConfig> config,
                                     NBRMediaEngine* media_engine)
    : NBRVideoSendTrackInterface(
          NBRTrackName(kNBRVideoSendTrack, config ? config->id : 0),
          config,
          media_engine) {}

NBRVideoSendTrack::~NBRVideoSendTrack() {
  release_own_pipelines();
}

NBRVideoSendTrackConfig* NBRVideoSendTrack::kind_config() const {
  return static_cast<NBRVideoSendTrackConfig*>(config_.get());
}

void NBRVideoSendTrack::release_pipelines() {
  release_own_pipelines();
}

void NBRVideoSendTrack::release_own_pipelines() {
  NBRVideoSendTrackConfig* config = kind_config();
  if (!config || !config->video_input_pipeline ||
      !config->video_encode_pipeline || !config->net_pipeline) {
    return;
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "NBRVideoSendTrack::release_pipelines, id:" << id_;
  set_state(kNull);
  NBRTrackUnlinkChain(&linked_, config->video_input_pipeline.get(),
                      config->video_encode_pipeline.get(),
                      config->net_pipeline.get());
  config->video_input_pipeline.reset();
  config->video_encode_pipeline.reset();
  config->net_pipeline.reset();
}

std::shared_ptr<NBRPipeline> NBRVideoSendTrack::get_pipeline(int32_t type) {
  NBRVideoSendTrackConfig* config = kind_config();
  if (!config)
    return nullptr;
  switch (type) {
    case kPipelineTypeVideoInput:
      return config->video_input_pipeline;
    case kPipelineTypeVideoEncode:
      return config->video_encode_pipeline;
    case kPipelineTypeNetTransport:
      return config->net_pipeline;
    default:
      return nullptr;
  }
}

bool NBRVideoSendTrack::link_pipelines() {
  NBRVideoSendTrackConfig* config = kind_config();
  return NBRTrackLinkChain(name_, &linked_, config->video_input_pipeline.get(),
                           config->video_encode_pipeline.get(),
                           config->net_pipeline.get());
}

int32_t NBRVideoSendTrack::set_state(int32_t state) {
  NBRVideoSendTrackConfig* config = kind_config();
  NBRTrackStateStep step;
  step.log_text = "NBRVideoSendTrack::set_state, id:";
  step.id = id_;
  step.send_kind = true;
  if (config) {
    step.net = config->net_pipeline.get();
    step.own_first = config->video_input_pipeline.get();
    step.own_second = config->video_encode_pipeline.get();
  }
  return NBRTrackSetState(step, config != nullptr, state);
}

int32_t NBRVideoSendTrack::update_remote_sdp(
    const NBRTrackMediaDescription* desc) {
  return apply_remote_description(desc, &refresh_video_send_description);
}

bool NBRVideoSendTrack::config_flag() const {
  return config_ ? config_->params_flag : true;
}

int32_t NBRVideoSendTrack::get_parameters(VideoSendTrackParams& params) {
  if (!check_media_engine())
    return 1;
  return get_video_send_rtp_parameters(NBRTrackEngineContext(media_engine_),
                                       id_, &params.rtp_parameters);
}

int32_t NBRVideoSendTrack::update_rtp_parameters(
    vexo::RtpParameters parameters) {
  if (!check_media_engine())
    return 1;
  VideoSendTrackParams params;
  if (get_parameters(params) != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "track parameters not found, id:" << id_;
  }
  params.rtp_parameters = std::move(parameters);
  params.encodings = params.rtp_parameters.encodings;
  const int32_t result = apply_video_send_encodings(
      NBRTrackEngineContext(media_engine_), id_, params);
  if (result != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "update track parameters failed, id:" << id_;
  }
  return result;
}

uint32_t NBRVideoSendTrack::ssrc() {
  if (!media_engine_)
    return 0;
  return NBRTrackEngineSsrc(media_engine_, id_, kNBRVideoSendTrack);
}

int32_t NBRVideoSendTrack::set_mute(bool mute) {
  if (!check_media_engine())
    return 1;
  NBRGlobalContext* context = NBRTrackEngineContext(media_engine_);
  NBRVideoSendSubpipelineContext* sub =
      context ? context->find_video_send_subpipeline_context(
                    static_cast<int32_t>(id_))
              : nullptr;
  if (!sub)
    return 1;
  sub->mute = mute;
  return 0;
}

void NBRVideoSendTrack::set_publish_event_session_id(uint16_t session_id) {
  if (!check_media_engine())
    return;
  NBRMessage message(6);
  message.fields()[3] = NbrMessageValue::FromUint32(id_);
  message.fields()[10] = NbrMessageValue::FromUint16(session_id);
  NBRTrackEnginePostMessage(media_engine_, message);
}

void NBRVideoSendTrack::set_event_observer(NBRTrackEventObserver* observer) {
  if (!check_media_engine())
    return;
  NBRVideoSendTrackConfig* config = kind_config();
  if (config && config->event_relay) {
    config->event_relay->set_event_observer(observer);
    return;
  }
  RTC_LOG_M(LM_ENGINE, LS_ERROR)
      << "NBRVideoSendTrack::set_event_observer: failed";
}

std::shared_ptr<NBRVideoInputPipelineConfig> make_video_input_pipeline_config(
    const NBRVideoSendTrackConfig& config) {
  auto record = std::make_shared<NBRVideoInputPipelineConfig>(config.id);
  record->input_kind = config.encoder_mode;
  record->source_type = config.input_mode;
  record->shared_source =
      std::static_pointer_cast<NBRSharedVideoSource>(config.source_holder);
  record->external_frame_source = config.video_source;
  record->capture_source = config.capture_source;
  record->external_stream_source = config.sender_object_b;
  record->stream_count = config.layer_count;
  return record;
}

std::shared_ptr<NBRVideoEncodePipelineConfig> make_video_encode_pipeline_config(
    const NBRVideoSendTrackConfig& config) {
  auto record = std::make_shared<NBRVideoEncodePipelineConfig>(config.id);
  record->stream_count = config.layer_count;
  record->screen = config.source_flag;
  record->first_stream_attachment = config.sender_object_a;
  record->hw_video_context = config.engine_resource;
  record->send_context = config.event_hub_resource;
  record->encoder_context_value =
      reinterpret_cast<uintptr_t>(config.frame_callback);
  record->mode = config.encoder_mode;
  record->rtp_transport = config.rtp_transport;
  record->transport_owner = config.transport_owner;
  record->stream_record = config.stream_record.get();
  record->encryption_context = config.encryption_context;
  // The payload encryption nodes use the context as their custom handler.
  record->custom_encryption_handler = config.encryption_context;
  record->encryption_type = config.encryption_mode;
  record->encryption_key.assign(config.encryption_key.begin(),
                                config.encryption_key.end());
  return record;
}

}  // namespace nbr
