#include "media_engine/tracks/nbr_audio_receive_track.h"

#include <utility>

#include "base/media/nbr_message_value.h"
#include "base/media/vae_audio_types.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_parameters_adaptors.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "media_engine/tracks/nbr_track_engine_calls.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_track_sequencing.h"

namespace nbr {

NBRAudioReceiveTrack::NBRAudioReceiveTrack(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine)
    : NBRAudioReceiveTrackInterface(
          NBRTrackName(kNBRAudioReceiveTrack, config ? config->id : 0),
          config,
          media_engine) {
  if (NBRAudioReceiveTrackConfig* kind = kind_config())
    kept_pipeline_ = kind->kept_pipeline;
}

NBRAudioReceiveTrack::~NBRAudioReceiveTrack() {
  release_own_pipelines();
}

NBRAudioReceiveTrackConfig* NBRAudioReceiveTrack::kind_config() const {
  return static_cast<NBRAudioReceiveTrackConfig*>(config_.get());
}

void NBRAudioReceiveTrack::release_pipelines() {
  release_own_pipelines();
}

void NBRAudioReceiveTrack::release_own_pipelines() {
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (!config || !config->audio_receive_pipeline || !config->net_pipeline)
    return;
  set_state(kNull);
  NBRTrackUnlinkChain(&linked_, config->net_pipeline.get(),
                      config->audio_receive_pipeline.get(), nullptr);
  config->net_pipeline.reset();
  config->audio_receive_pipeline.reset();
}

std::shared_ptr<NBRPipeline> NBRAudioReceiveTrack::get_pipeline(int32_t type) {
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (!config)
    return nullptr;
  if (type == kPipelineTypeAudioReceive)
    return config->audio_receive_pipeline;
  if (type == kPipelineTypeNetTransport)
    return config->net_pipeline;
  return nullptr;
}

bool NBRAudioReceiveTrack::link_pipelines() {
  NBRAudioReceiveTrackConfig* config = kind_config();
  return NBRTrackLinkChain(name_, &linked_, config->net_pipeline.get(),
                           config->audio_receive_pipeline.get(), nullptr);
}

int32_t NBRAudioReceiveTrack::set_state(int32_t state) {
  NBRAudioReceiveTrackConfig* config = kind_config();
  NBRTrackStateStep step;
  step.log_text = "NBRAudioReceiveTrack::set_state, id:";
  step.id = id_;
  step.send_kind = false;
  NBRPipeline* pipeline = nullptr;
  if (config) {
    step.net = config->net_pipeline.get();
    pipeline = config->audio_receive_pipeline.get();
  }
  step.own_first = pipeline;
  step.prepare = [pipeline](int32_t target) {
    auto* audio = dynamic_cast<NBRAudioReceivePipeline*>(pipeline);
    if (!audio)
      return;
    if (target == kReady)
      audio->prepare_ready();
    else
      audio->release_null();
  };
  return NBRTrackSetState(step, config != nullptr, state);
}

int32_t NBRAudioReceiveTrack::update_remote_sdp(
    const NBRTrackMediaDescription* desc) {
  return apply_remote_description(desc, &update_audio_receive_description);
}

bool NBRAudioReceiveTrack::config_flag() const {
  return config_ ? config_->params_flag : true;
}

void NBRAudioReceiveTrack::apply_volume(double volume) {
  NBRGlobalContext* context = NBRTrackEngineContext(media_engine_);
  NBRAudioRecvSubpipelineContext* sub =
      context ? context->find_audio_recv_subpipeline_context(
                    static_cast<int32_t>(id_))
              : nullptr;
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (config && config->audio_output_stream) {
    config->audio_output_stream->set_gain(
        static_cast<int32_t>(volume * 100 + 0.5));
  } else {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "NBRAudioReceiveTrack::SetOutputVolume: No vexo audio stream "
           "exists.";
  }
  if (sub) {
    sub->playout_volume = volume;
    sub->silent = volume < static_cast<double>(1e-6f);
  }
}

bool NBRAudioReceiveTrack::set_output_volume(double volume) {
  if (!check_media_engine())
    return true;
  output_volume_ = volume;
  apply_volume(volume);
  return true;
}

bool NBRAudioReceiveTrack::set_output_direction(
    NBRAudioOutputDirection direction) {
  if (!check_media_engine())
    return true;
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (!config || !config->audio_output_stream)
    return false;
  const float values[4] = {direction.x, direction.y, direction.z, direction.w};
  config->audio_output_stream->set_output_direction(values);
  return true;
}

int32_t NBRAudioReceiveTrack::get_parameters(AudioReceiveTrackParams& params) {
  if (!check_media_engine())
    return 1;
  NBRAudioReceiveTrackConfig* config = kind_config();
  params.event_relay = config ? config->event_relay : nullptr;
  return get_audio_receive_rtp_parameters(NBRTrackEngineContext(media_engine_),
                                          id_, &params.rtp_parameters);
}

void NBRAudioReceiveTrack::set_jitter_buffer_minimum_delay(uint16_t delay_ms) {
  if (!check_media_engine())
    return;
  if (NBRGlobalContext* context = NBRTrackEngineContext(media_engine_))
    context->min_jitter_buffer_delay_ms = delay_ms;
}

void NBRAudioReceiveTrack::set_subscribe_event_session_id(uint16_t session_id) {
  if (!check_media_engine())
    return;
  NBRMessage message(7);
  message.fields()[3] = NbrMessageValue::FromUint32(id_);
  message.fields()[11] = NbrMessageValue::FromUint16(session_id);
  NBRTrackEnginePostMessage(media_engine_, message);
}

void NBRAudioReceiveTrack::set_event_observer(NBRTrackEventObserver* observer) {
  if (!check_media_engine())
    return;
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (!config || !config->event_relay) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "NBRAudioReceiveTrack::set_event_observer: failed";
    return;
  }
  // The audio RTP receiver chains its own relay behind the track's; a new
  // observer then goes to that relay.
  NBRTrackEventObserver* current = config->event_relay->event_observer();
  if (auto* chained = dynamic_cast<NBRReceiveTrackEventRelay*>(current))
    chained->set_event_observer(observer);
  else
    config->event_relay->set_event_observer(observer);
}

int32_t NBRAudioReceiveTrack::rescale_stream_volume(double volume_percent,
                                                    int32_t fade_interval) {
  if (!check_media_engine())
    return 1;
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (config && config->audio_output_stream) {
    config->audio_output_stream->set_gain(static_cast<int32_t>(volume_percent),
                                          fade_interval);
  }
  return 0;
}

int32_t NBRAudioReceiveTrack::set_mute(bool mute) {
  if (!check_media_engine())
    return 1;
  if (mute == muted_)
    return 0;
  muted_ = mute;
  apply_volume(mute ? 0.0 : output_volume_);
  return 0;
}

int32_t NBRAudioReceiveTrack::set_receive_option(int32_t key,
                                                 const VaeValue& value) {
  NBRAudioReceiveTrackConfig* config = kind_config();
  if (!config || !config->audio_output_stream) {
    RTC_LOG(LS_WARNING) << "set_receive_option without output stream, key:"
                        << key << ", track id:" << id();
    return -1;
  }
  return config->audio_output_stream->set_value(key, value);
}

std::shared_ptr<NBRAudioReceivePipelineConfig>
make_audio_receive_pipeline_config(const NBRAudioReceiveTrackConfig& config) {
  auto record = std::make_shared<NBRAudioReceivePipelineConfig>(config.id);
  record->output_stream = config.audio_output_stream;
  record->audio_frame_receiver = config.audio_frame_receiver.get();
  record->audio_frame_receiver_owner = config.audio_frame_receiver;
  record->mode = config.output_mode;
  record->audio_engine = config.audio_engine;
  record->screen = config.screen;
  record->engine_object = config.kept_pipeline;
  record->enable_jb_hold_in_dtx = config.enable_jb_hold_in_dtx;
  record->rtp_transport = config.rtp_transport;
  record->transport_owner = config.transport_owner;
  record->stream_record = config.stream_record.get();
  if (config.stream_record)
    record->media_transport_proxy = &config.stream_record->sink_slot;
  record->encryption_context = config.encryption_context;
  // The payload encryption nodes use the context as their custom handler.
  record->custom_encryption_handler = config.encryption_context;
  record->encryption_type = config.encryption_mode;
  record->encryption_key.assign(config.encryption_key.begin(),
                                config.encryption_key.end());
  return record;
}

}  // namespace nbr
