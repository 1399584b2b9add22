#include "media_engine/tracks/nbr_audio_send_track.h"

#include <utility>

#include "base/media/vae_audio_types.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_parameters_adaptors.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "media_engine/tracks/nbr_track_engine_calls.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_track_sequencing.h"

namespace nbr {

NBRAudioSendTrack::NBRAudioSendTrack(std::shared_ptr<NBRTrackConfig> config,
                                     NBRMediaEngine* media_engine)
    : NBRAudioSendTrackInterface(
          NBRTrackName(kNBRAudioSendTrack, config ? config->id : 0),
          config,
          media_engine) {}

NBRAudioSendTrack::~NBRAudioSendTrack() {
  release_own_pipelines();
}

NBRAudioSendTrackConfig* NBRAudioSendTrack::kind_config() const {
  return static_cast<NBRAudioSendTrackConfig*>(config_.get());
}

void NBRAudioSendTrack::release_pipelines() {
  release_own_pipelines();
}

void NBRAudioSendTrack::release_own_pipelines() {
  NBRAudioSendTrackConfig* config = kind_config();
  if (!config || !config->audio_send_pipeline || !config->net_pipeline)
    return;
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "NBRAudioSendTrack::release_pipelines, id:" << id_;
  set_state(kNull);
  NBRTrackUnlinkChain(&linked_, config->audio_send_pipeline.get(),
                      config->net_pipeline.get(), nullptr);
  config->audio_send_pipeline.reset();
  config->net_pipeline.reset();
}

std::shared_ptr<NBRPipeline> NBRAudioSendTrack::get_pipeline(int32_t type) {
  NBRAudioSendTrackConfig* config = kind_config();
  if (!config)
    return nullptr;
  if (type == kPipelineTypeAudioSend)
    return config->audio_send_pipeline;
  if (type == kPipelineTypeNetTransport)
    return config->net_pipeline;
  return nullptr;
}

bool NBRAudioSendTrack::link_pipelines() {
  NBRAudioSendTrackConfig* config = kind_config();
  return NBRTrackLinkChain(name_, &linked_, config->audio_send_pipeline.get(),
                           config->net_pipeline.get(), nullptr);
}

int32_t NBRAudioSendTrack::set_state(int32_t state) {
  NBRAudioSendTrackConfig* config = kind_config();
  NBRTrackStateStep step;
  step.log_text = "NBRAudioSendTrack::set_state, id:";
  step.id = id_;
  step.send_kind = true;
  NBRPipeline* pipeline = nullptr;
  if (config) {
    step.net = config->net_pipeline.get();
    pipeline = config->audio_send_pipeline.get();
  }
  step.own_first = pipeline;
  step.prepare = [pipeline](int32_t target) {
    auto* audio = dynamic_cast<NBRAudioSendPipeline*>(pipeline);
    if (!audio)
      return;
    if (target == kReady)
      audio->prepare_ready();
    else
      audio->release_null();
  };
  return NBRTrackSetState(step, config != nullptr, state);
}

int32_t NBRAudioSendTrack::update_remote_sdp(
    const NBRTrackMediaDescription* desc) {
  return apply_remote_description(desc, &refresh_audio_send_description);
}

bool NBRAudioSendTrack::config_flag() const {
  return config_ ? config_->params_flag : true;
}

int32_t NBRAudioSendTrack::get_parameters(AudioSendTrackParams& params) {
  if (!check_media_engine())
    return 1;
  return get_audio_send_rtp_parameters(NBRTrackEngineContext(media_engine_),
                                       id_, &params.rtp_parameters);
}

int32_t NBRAudioSendTrack::set_parameters(AudioSendTrackParams& params) {
  if (!check_media_engine())
    return 1;
  return set_audio_send_rtp_parameters(NBRTrackEngineContext(media_engine_),
                                       id_, params.rtp_parameters);
}

int32_t NBRAudioSendTrack::update_rtp_parameters(
    vexo::RtpParameters parameters) {
  if (!check_media_engine())
    return 1;
  AudioSendTrackParams params;
  if (get_parameters(params) != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "track parameters not found, id:" << id_;
  }
  params.rtp_parameters = std::move(parameters);
  const int32_t result = set_parameters(params);
  if (result != 0) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "update track parameters failed, id:" << id_;
  }
  return result;
}

uint32_t NBRAudioSendTrack::ssrc() {
  if (!media_engine_)
    return 0;
  return NBRTrackEngineSsrc(media_engine_, id_, kNBRAudioSendTrack);
}

int32_t NBRAudioSendTrack::set_mute(bool mute) {
  if (!check_media_engine())
    return 1;
  NBRGlobalContext* context = NBRTrackEngineContext(media_engine_);
  NBRAudioSendSubpipelineContext* sub =
      context ? context->find_audio_send_subpipeline_context(
                    static_cast<int32_t>(id_))
              : nullptr;
  if (!sub)
    return 1;
  NBRAudioSendTrackConfig* config = kind_config();
  if (config && config->audio_input_stream) {
    config->audio_input_stream->set_mute(mute);
  } else {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "AudioRtpSender::SetAudioSend: No vexo audio stream exists";
  }
  sub->send_muted = mute;
  return 0;
}

void NBRAudioSendTrack::set_publish_event_session_id(uint16_t session_id) {
  NBRAudioSendTrackConfig* config = kind_config();
  if (!config || !config->audio_input_stream)
    return;
  // 10016: the input stream option that the audio engine stamps on the
  // stream's encoded frames as their route tag.
  config->audio_input_stream->set_value(
      10016, VaeValue(static_cast<uint32_t>(session_id)));
}

void NBRAudioSendTrack::set_event_observer(NBRTrackEventObserver* observer) {
  if (!check_media_engine())
    return;
  NBRAudioSendTrackConfig* config = kind_config();
  if (config && config->event_relay) {
    config->event_relay->set_event_observer(observer);
    return;
  }
  RTC_LOG_M(LM_ENGINE, LS_ERROR)
      << "NBRAudioSendTrack::set_event_observer: failed";
}

std::shared_ptr<NBRAudioSendPipelineConfig> make_audio_send_pipeline_config(
    const NBRAudioSendTrackConfig& config) {
  auto record = std::make_shared<NBRAudioSendPipelineConfig>(config.id);
  // Audio input type 2 is the external encoded-audio path.
  record->mode = config.audio_input_type == 2 ? 2 : 1;
  record->input_stream = config.audio_input_stream;
  record->external_input = config.external_input;
  record->audio_engine = config.audio_engine;
  record->mline = config.mline;
  record->rtp_transport = config.rtp_transport;
  record->transport_owner = config.transport_owner;
  record->stream_record = config.stream_record.get();
  if (config.stream_record)
    record->external_source = &config.stream_record->sink_slot;
  record->audio_frame_receiver = config.audio_frame_receiver.get();
  record->audio_frame_receiver_owner = config.audio_frame_receiver;
  record->encryption_context = config.encryption_context;
  // The payload encryption nodes use the context as their custom handler.
  record->custom_encryption_handler = config.encryption_context;
  record->encryption_type = config.encryption_mode;
  record->encryption_key.assign(config.encryption_key.begin(),
                                config.encryption_key.end());
  return record;
}

}  // namespace nbr
