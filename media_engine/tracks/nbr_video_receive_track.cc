#include "media_engine/tracks/nbr_video_receive_track.h"

#include <utility>

#include "base/media/nbr_message_value.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_parameters_adaptors.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/pipelines/nbr_video_decode_pipeline.h"
#include "media_engine/tracks/nbr_payload_encryption_context.h"
#include "media_engine/tracks/nbr_track_engine_calls.h"
#include "media_engine/tracks/nbr_track_sequencing.h"
#include "media_engine/video/nbr_video_sink_holder.h"

namespace nbr {

NBRVideoReceiveTrack::NBRVideoReceiveTrack(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine)
    : NBRVideoReceiveTrackInterface(
          NBRTrackName(kNBRVideoReceiveTrack, config ? config->id : 0),
          config,
          media_engine) {}

NBRVideoReceiveTrack::~NBRVideoReceiveTrack() {
  release_own_pipelines();
  // The decode side must not reach a sink this track kept alive.
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (encoded_sink_ && config && config->encoded_sink_slot)
    config->encoded_sink_slot->exchange(nullptr);
}

NBRVideoReceiveTrackConfig* NBRVideoReceiveTrack::kind_config() const {
  return static_cast<NBRVideoReceiveTrackConfig*>(config_.get());
}

void NBRVideoReceiveTrack::release_pipelines() {
  release_own_pipelines();
}

void NBRVideoReceiveTrack::release_own_pipelines() {
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (!config || !config->net_pipeline || !config->video_decode_pipeline ||
      !config->video_output_pipeline) {
    return;
  }
  RTC_LOG_M(LM_ENGINE, LS_INFO)
      << "NBRVideoReceiveTrack::release_pipelines, id:" << id_;
  set_state(kNull);
  NBRTrackUnlinkChain(&linked_, config->net_pipeline.get(),
                      config->video_decode_pipeline.get(),
                      config->video_output_pipeline.get());
  config->net_pipeline.reset();
  config->video_decode_pipeline.reset();
  config->video_output_pipeline.reset();
}

std::shared_ptr<NBRPipeline> NBRVideoReceiveTrack::get_pipeline(int32_t type) {
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (!config)
    return nullptr;
  switch (type) {
    case kPipelineTypeVideoDecode:
      return config->video_decode_pipeline;
    case kPipelineTypeVideoOutput:
      return config->video_output_pipeline;
    case kPipelineTypeNetTransport:
      return config->net_pipeline;
    default:
      return nullptr;
  }
}

bool NBRVideoReceiveTrack::link_pipelines() {
  NBRVideoReceiveTrackConfig* config = kind_config();
  return NBRTrackLinkChain(name_, &linked_, config->net_pipeline.get(),
                           config->video_decode_pipeline.get(),
                           config->video_output_pipeline.get());
}

int32_t NBRVideoReceiveTrack::set_state(int32_t state) {
  NBRVideoReceiveTrackConfig* config = kind_config();
  NBRTrackStateStep step;
  step.log_text = "NBRVideoReceiveTrack set_state id:";
  step.id = id_;
  step.send_kind = false;
  if (config) {
    step.net = config->net_pipeline.get();
    step.own_first = config->video_decode_pipeline.get();
    step.own_second = config->video_output_pipeline.get();
  }
  return NBRTrackSetState(step, config != nullptr, state);
}

int32_t NBRVideoReceiveTrack::update_remote_sdp(
    const NBRTrackMediaDescription* desc) {
  return apply_remote_description(desc, &update_video_receive_description);
}

bool NBRVideoReceiveTrack::config_flag() const {
  return config_ ? config_->params_flag : true;
}

int32_t NBRVideoReceiveTrack::get_parameters(VideoReceiveTrackParams& params) {
  if (!check_media_engine())
    return 1;
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (config) {
    params.event_relay = config->event_relay;
    params.encoded_sink_slot = config->encoded_sink_slot;
  }
  return get_video_receive_rtp_parameters(NBRTrackEngineContext(media_engine_),
                                          id_, &params.rtp_parameters);
}

int32_t NBRVideoReceiveTrack::set_parameters(VideoReceiveTrackParams&) {
  return 3;
}

int32_t NBRVideoReceiveTrack::update_parameters(vexo::RtpParameters) {
  return 3;
}

void NBRVideoReceiveTrack::set_subscribe_event_session_id(uint16_t session_id) {
  if (!check_media_engine())
    return;
  NBRMessage message(8);
  message.fields()[3] = NbrMessageValue::FromUint32(id_);
  message.fields()[11] = NbrMessageValue::FromUint16(session_id);
  NBRTrackEnginePostMessage(media_engine_, message);
}

void NBRVideoReceiveTrack::update_subscribe_params(
    NBRVideoSubscribeParams params) {
  if (!check_media_engine())
    return;
  NBRTrackEngineUpdateSubscribeParams(media_engine_, id_, params);
}

void NBRVideoReceiveTrack::set_jitter_buffer_minimum_delay(uint16_t delay_ms) {
  if (!check_media_engine())
    return;
  if (NBRGlobalContext* context = NBRTrackEngineContext(media_engine_))
    context->min_jitter_buffer_delay_ms = delay_ms;
}

void NBRVideoReceiveTrack::set_event_observer(NBRTrackEventObserver* observer) {
  if (!check_media_engine())
    return;
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (config && config->event_relay) {
    config->event_relay->set_event_observer(observer);
    return;
  }
  RTC_LOG_M(LM_ENGINE, LS_ERROR)
      << "NBRVideoReceiveTrack::set_event_observer: failed";
}

int32_t NBRVideoReceiveTrack::set_video_sink(vexo::VideoSinkInterface* sink) {
  if (!check_media_engine())
    return 1;
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (config && config->video_sink_holder) {
    NBRGlobalContext* context = NBRTrackEngineContext(media_engine_);
    const bool i420_out =
        context && context->config().dec_out_params.enable_i420_out;
    config->video_sink_holder->SetSink(sink, i420_out ? 1 : 0);
  }
  return 0;
}

int32_t NBRVideoReceiveTrack::set_video_render(
    std::shared_ptr<NBRVideoRender> render) {
  if (!check_media_engine())
    return 1;
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (config && config->video_sink_holder)
    config->video_sink_holder->SetSharedSink(std::move(render));
  return 0;
}

bool NBRVideoReceiveTrack::has_video_render() {
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (!media_engine_ || !config || !config->video_sink_holder)
    return false;
  return config->video_sink_holder->HasSharedSink();
}

int32_t NBRVideoReceiveTrack::set_video_encoded_sink(
    std::shared_ptr<NBREncodedFrameSink> sink) {
  if (!check_media_engine())
    return 1;
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (!config || !config->encoded_sink_slot)
    return 1;
  NBREncodedFrameSinkSlot* slot = config->encoded_sink_slot.get();
  if (sink) {
    std::lock_guard<std::mutex> lock(sink->mutex());
    sink->set_value_locked(slot->value());
  }
  // The decode thread may be inside the old sink: swap it out of the slot
  // (which waits for that call) before the track lets the old one go.
  slot->exchange(sink.get());
  std::shared_ptr<NBREncodedFrameSink> old = std::move(encoded_sink_);
  encoded_sink_ = std::move(sink);
  old.reset();
  return 0;
}

int32_t NBRVideoReceiveTrack::set_video_decoder_controller(
    std::shared_ptr<NBRVideoDecoderController> controller) {
  if (!check_media_engine())
    return 1;
  NBRGlobalContext* context = NBRTrackEngineContext(media_engine_);
  if (!controller || !context)
    return 0;
  NBRVideoRecvSubpipelineContext* sub =
      context->find_video_recv_subpipeline_context(static_cast<int32_t>(id_));
  if (sub) {
    const void* address = controller.get();
    sub->video_decode_control_ = std::move(controller);
    RTC_LOG_M(LM_ENGINE, LS_INFO)
        << "+++ decoder_controller update_track_parameters update track_id:"
        << id_ << ", video_decode_control_:" << address
        << ", vid_sub_ctx:" << static_cast<const void*>(sub);
  }
  return 0;
}

int32_t NBRVideoReceiveTrack::set_mute(bool) {
  if (!check_media_engine())
    return 1;
  return 3;
}

int32_t NBRVideoReceiveTrack::set_stream_direction(int32_t direction) {
  if (!check_media_engine())
    return 1;
  NBRGlobalContext* context = NBRTrackEngineContext(media_engine_);
  NBRNetworkContext* network =
      context ? context->find_network_context(id_) : nullptr;
  if (!network)
    return 1;
  network->stream_direction = direction;
  return 0;
}

int32_t NBRVideoReceiveTrack::set_avsync_stream_id(std::string stream_id) {
  if (!check_media_engine())
    return 1;
  if (stream_id.empty()) {
    NBRTrackEngineAvsyncBind(media_engine_, 0, id_);
    return 0;
  }
  uint32_t audio_id = 0;
  if (!NBRTrackEngineFindAudioTrack(media_engine_, stream_id, &audio_id)) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR)
        << "failed to find audio track info for avsync:" << stream_id;
    return 5;
  }
  NBRTrackEngineAvsyncBind(media_engine_, audio_id, id_);
  return 0;
}

void NBRVideoReceiveTrack::set_decode_surface(void* surface) {
  NBRVideoReceiveTrackConfig* config = kind_config();
  if (!config || !config->video_decode_pipeline)
    return;
  if (auto* decode = dynamic_cast<NBRVideoDecodePipeline*>(
          config->video_decode_pipeline.get())) {
    decode->set_decoder_surface(surface);
  }
}

std::shared_ptr<NBRVideoDecodePipelineConfig> make_video_decode_pipeline_config(
    const NBRVideoReceiveTrackConfig& config) {
  auto record = std::make_shared<NBRVideoDecodePipelineConfig>(config.id);
  record->jitter_buffer_value =
      static_cast<int16_t>(config.jitter_buffer_value);
  record->mode = config.receive_mode;
  record->receive_context = config.receive_context;
  record->subscribe_event_session_id = config.subscribe_event_session_id;
  record->encoded_sink_slot = config.encoded_sink_slot;
  record->av_sync_audio_pipeline_id = config.avsync_audio_id;
  record->rtp_transport = config.rtp_transport;
  record->transport_owner = config.transport_owner;
  record->encryption_context = config.encryption_context;
  // The payload encryption nodes use the context as their custom handler.
  record->custom_encryption_handler = config.encryption_context;
  record->encryption_type = config.encryption_mode;
  record->encryption_key.assign(config.encryption_key.begin(),
                                config.encryption_key.end());
  return record;
}

std::shared_ptr<NBRVideoOutputPipelineConfig> make_video_output_pipeline_config(
    const NBRVideoReceiveTrackConfig& config) {
  auto record = std::make_shared<NBRVideoOutputPipelineConfig>(config.id);
  record->output_kind = config.receive_mode;
  record->render_target = config.video_sink_holder;
  return record;
}

}  // namespace nbr
