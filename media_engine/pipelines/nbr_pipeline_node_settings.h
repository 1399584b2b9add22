/*
 * Settings records the pipeline kinds hand to the factories of nodes that
 * live outside this library (RTCP, audio jitter buffer, external-stream,
 * video input, pre-analysis, encode, decode, render and metric nodes). The
 * nodes read them through NBRSettingsAs; a missing record means defaults.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_PIPELINE_NODE_SETTINGS_H_
#define MEDIA_ENGINE_PIPELINES_NBR_PIPELINE_NODE_SETTINGS_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/media/nbr_task_queue.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/audio_jitter_buffer/audio_pull_request.h"
#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_settings.h"

namespace vexo {
class VideoCaptureSource;
}

namespace nbr {

class NBRAudioFrameReceiver;
class NBRGlobalContext;
class NBRMediaTransportInternalProxy;

struct NBRRtcpSendNodeSettings : NBRNodeSettings {
  std::shared_ptr<NBRTaskQueue> task_queue;
};

struct NBRRtcpRecvNodeSettings : NBRNodeSettings {
  std::shared_ptr<NBRTaskQueue> task_queue;
  std::shared_ptr<void> second;
};

struct NBRAudioJitterBufferNodeSettings : NBRNodeSettings {
  uint32_t pipeline_id = 0;
  bool enable_jb_hold_in_dtx = false;
};

// A pull of the audio jitter buffer: the caller's wish and decoder state,
// and what the jitter buffer writes back: the playout operation it chose
// (into `decoder.operation`) and the same operation as the status word. The
// jitter buffer refuses any pull that does not bring this record.
struct NBRAudioJitterBufferPullRequest : NBRPullRequest {
  int32_t sample_rate = 48000;
  int32_t channel_num = 2;
  int32_t frame_mode = 0;
  uint8_t flag = 0;
  mutable AudioPullRequest decoder;
  mutable uint32_t status = 0;
  // The puller's comfort-noise type, passed on unread by the decoder node.
  int32_t cng_type = 0;
  // Set by the answering decoder node when the stream is muted or silent.
  mutable bool muted = false;
};

// The external source of the audio input node: the media transport
// internal proxy (the stream record's sink slot) the node registers with.
struct NBRAudioExtStreamInputSettings : NBRNodeSettings {
  NBRMediaTransportInternalProxy* external_source = nullptr;
};

// The external audio output node hands what it pulls to the proxy (the
// stream record's sink slot); the PCM frame receiver is carried along.
struct NBRAudioExtStreamOutputSettings : NBRNodeSettings {
  uint32_t pipeline_id = 0;
  NBRAudioFrameReceiver* audio_frame_receiver = nullptr;
  NBRMediaTransportInternalProxy* proxy = nullptr;
};

// Source, sink, tee and push sink of external video streams. The external
// stream object is an ExternalVideoSource for the source node and an
// EncodedSinkAdaptor for the sink, push sink and tee nodes.
struct NBRVideoExtStreamSettings : NBRNodeSettings {
  uint32_t pipeline_id = 0;
  std::shared_ptr<void> external_stream;
};

struct NBRVideoExtStreamDecodeSettings : NBRNodeSettings {
  uint32_t pipeline_id = 0;
};

struct NBRVideoEncStreamOutputSettings : NBRNodeSettings {
  std::string name;
  uint32_t pipeline_id = 0;
  NBRGlobalContext* global_context = nullptr;
  uint32_t stream_index = 0;
  void* media_transport_proxy = nullptr;
};

// Creation parameters of the video input node. The source kind selects the
// capture source: 0 camera (by unique id, empty for the first camera),
// 1 screen, 2 file (by path), 3 external (the given capture source, which
// the caller keeps alive while the node lives). `external_value` is carried
// along unread.
struct VideoInputNodeParams : NBRNodeSettings {
  int32_t width = 640;
  int32_t height = 360;
  int32_t max_fps = 15;
  int32_t pixel_format = 4;  // I420
  int32_t rotation = 0;
  int32_t source_kind = 0;
  std::string camera_unique_id;
  int32_t reserved = 0;
  std::string file_path;
  vexo::VideoCaptureSource* external_source = nullptr;
  void* external_value = nullptr;
};

// Creation parameters of the pre-analysis node; the encoder configurations
// go to its codec analysis.
struct VideoPreAnalysisParams : NBRNodeSettings {
  int32_t value = 0;
  std::vector<EncoderConfig> encoder_configs;
};

struct NBRVideoEncodeNodeSettings : NBRNodeSettings {
  std::string name;
  uint32_t pipeline_id = 0;
  uint32_t stream_index = 0;
  std::shared_ptr<void> hw_video_context;
  std::shared_ptr<void> first_stream_attachment;
  std::shared_ptr<void> third;
  uintptr_t encoder_context_value = 0;
  bool encryption_on = false;
  bool pass_through = false;
  // Encoded frames always carry their temporal and spatial ids.
  uint8_t descriptor_flag = 0;
};

struct NBRVideoDecodeNodeSettings : NBRNodeSettings {
  std::string name = "VDec";
  uint32_t pipeline_id = 0;
  std::shared_ptr<void> shared_object;
};

struct NBRVideoRenderNodeSettings : NBRNodeSettings {
  uint32_t pipeline_id = 0;
  void* render_target = nullptr;
};

struct NBRVideoMetricNodeSettings : NBRNodeSettings {
  std::string name;
  uint32_t pipeline_id = 0;
  uint32_t stream_index = 0;
  std::shared_ptr<void> shared_object;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_PIPELINE_NODE_SETTINGS_H_
