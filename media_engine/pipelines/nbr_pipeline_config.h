/*
 * The pipeline configurations: shared records the tracks make for their
 * pipelines (the track, the pipeline manager and the pipeline each keep a
 * reference). Every configuration starts with the pipeline id and type; the
 * rest depends on the kind. Filled before the pipeline is built and not
 * changed afterwards.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_PIPELINE_CONFIG_H_
#define MEDIA_ENGINE_PIPELINES_NBR_PIPELINE_CONFIG_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/media/vae_audio_types.h"
#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/pipelines/nbr_encoded_frame_sink_slot.h"
#include "media_engine/transport/nbr_net_reliable_message_node.h"
#include "media_engine/transport/nbr_net_stage_nodes.h"

namespace vexo {
class VideoCaptureSource;
}

namespace nbr {

struct NBRPipelineConfig : NBRPipelineDescription {
  NBRPipelineConfig(uint32_t id, int32_t type) {
    pipeline_id = static_cast<int32_t>(id);
    pipeline_type = type;
  }
  virtual ~NBRPipelineConfig() = default;

  uint32_t id() const { return static_cast<uint32_t>(pipeline_id); }

  // Read by the network transport pipeline when it serves the stream.
  void* rtp_transport = nullptr;
  std::shared_ptr<NBRReliableMessageObserver> observer;
  // Payload encryption (0: none).
  std::shared_ptr<NBRCustomEncryptionHandler> custom_encryption_handler;
  int32_t encryption_type = 0;
  std::string encryption_key;
  // Keeps the transport side alive while the pipeline uses it.
  std::shared_ptr<void> transport_owner;
  // The media payload encryption context, when media is encrypted.
  std::shared_ptr<void> encryption_context;
  // The engine's record of the stream (not owned).
  void* stream_record = nullptr;
};

// Receives the audio of one stream outside the audio engine. A receive
// stream hands it the decoded PCM (the unit, then the output stream's id)
// and each encoded unit it takes from its jitter buffer before decoding; a
// send stream hands it each encoded unit it sends, the encoder's or one the
// application pushed, before the packetizer. The encoded units stay the
// caller's and are valid for the call only. Called on the media threads
// (playout, encoder, pushing thread).
class NBRAudioFrameReceiver {
 public:
  virtual ~NBRAudioFrameReceiver() = default;
  virtual void on_audio_unit(std::unique_ptr<NBRAudioUnit> unit) = 0;
  virtual void on_output_stream_id(int32_t stream_id) = 0;
  virtual void on_received_encoded_audio(const NBRBuffer& unit) { (void)unit; }
  virtual void on_sent_encoded_audio(const NBRBuffer& unit) { (void)unit; }
};

struct NBRAudioSendPipelineConfig : NBRPipelineConfig {
  explicit NBRAudioSendPipelineConfig(uint32_t id)
      : NBRPipelineConfig(id, kPipelineTypeAudioSend) {}
  int32_t mode = 1;  // 2: external input node
  VaeEngine* audio_engine = nullptr;
  std::shared_ptr<VexoAudioInputStream> input_stream;
  bool external_input = false;
  bool screen = false;
  bool mline = false;
  // Mode 2: the proxy the external input node registers with (the stream
  // record's sink slot).
  NBRMediaTransportInternalProxy* external_source = nullptr;
  // Told of each encoded unit the pipeline sends; may be null. The owner
  // keeps it alive as long as the pipeline.
  NBRAudioFrameReceiver* audio_frame_receiver = nullptr;
  std::shared_ptr<NBRAudioFrameReceiver> audio_frame_receiver_owner;
};

struct NBRAudioReceivePipelineConfig : NBRPipelineConfig {
  explicit NBRAudioReceivePipelineConfig(uint32_t id)
      : NBRPipelineConfig(id, kPipelineTypeAudioReceive) {}
  VexoAudioOutputStream* output_stream = nullptr;
  int32_t mode = 1;  // 2: external output node
  VaeEngine* audio_engine = nullptr;
  bool enable_jb_hold_in_dtx = false;
  std::shared_ptr<void> engine_object;
  NBRAudioFrameReceiver* audio_frame_receiver = nullptr;
  // Keeps `audio_frame_receiver` alive as long as the pipeline that calls it.
  std::shared_ptr<NBRAudioFrameReceiver> audio_frame_receiver_owner;
  // Mode 2: the proxy the external output node hands remote encoded audio
  // to (the stream record's sink slot).
  NBRMediaTransportInternalProxy* media_transport_proxy = nullptr;
  bool screen = false;
};

// The frame holder of a video send track's source.
struct NBRSharedVideoSource {
  void* frame_holder = nullptr;
};

struct NBRVideoInputPipelineConfig : NBRPipelineConfig {
  explicit NBRVideoInputPipelineConfig(uint32_t id)
      : NBRPipelineConfig(id, kPipelineTypeVideoInput) {}
  int32_t input_kind = 1;
  int32_t source_type = 3;
  std::shared_ptr<NBRSharedVideoSource> shared_source;
  void* external_frame_source = nullptr;
  // The capture source of an external input (source type 3); without one
  // the pipeline gives its input node a relay source of its own.
  vexo::VideoCaptureSource* capture_source = nullptr;
  std::shared_ptr<void> external_stream_source;
  int32_t stream_count = 1;
};

struct NBRVideoEncodePipelineConfig : NBRPipelineConfig {
  explicit NBRVideoEncodePipelineConfig(uint32_t id)
      : NBRPipelineConfig(id, kPipelineTypeVideoEncode) {}
  int32_t stream_count = 1;
  bool screen = false;
  std::shared_ptr<void> first_stream_attachment;
  std::shared_ptr<void> hw_video_context;
  std::shared_ptr<void> send_context;
  uintptr_t encoder_context_value = 0;
  int32_t mode = 1;
  void* media_transport_proxy = nullptr;
};

struct NBRVideoDecodePipelineConfig : NBRPipelineConfig {
  explicit NBRVideoDecodePipelineConfig(uint32_t id)
      : NBRPipelineConfig(id, kPipelineTypeVideoDecode) {}
  int32_t av_sync_audio_pipeline_id = 0;
  int32_t mode = 1;  // 2 external sink, 3 external tee and push sink
  std::shared_ptr<void> receive_context;
  int16_t jitter_buffer_value = 0;
  std::shared_ptr<void> external_stream;
  uint16_t subscribe_event_session_id = 0;
  // Where the external-stream nodes find the encoded-frame sink.
  std::shared_ptr<NBREncodedFrameSinkSlot> encoded_sink_slot;
};

struct NBRVideoOutputPipelineConfig : NBRPipelineConfig {
  explicit NBRVideoOutputPipelineConfig(uint32_t id)
      : NBRPipelineConfig(id, kPipelineTypeVideoOutput) {}
  int32_t output_kind = 1;  // 1 or 3: render node
  // The track's video sink holder (NBRVideoSinkHolder).
  std::shared_ptr<void> render_target;
};

// What the network transport pipeline asks of the receive pipelines it
// feeds (audio receive, video decode).
class NBRReceivePipelineEndpoint {
 public:
  virtual ~NBRReceivePipelineEndpoint() = default;
  // A new input port {0: own pipeline id}, link kind 2, on the first node;
  // null without one.
  virtual NBRInputPort* create_receive_input_port() = 0;
  virtual const NBRPipelineConfig& receive_config() const = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_PIPELINE_CONFIG_H_
