/*
 * Records that travel between the RTP senders and receivers, the media
 * engine and the tracks: the media description a track applies, the
 * parameter records of the four track kinds, the audio output direction
 * and the video subscribe parameters.
 *
 * Plain values: no threads, no locks of their own; the shared objects they
 * point to carry their own mutexes.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACK_PARAMS_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACK_PARAMS_H_

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media_engine/session/codec.h"
#include "media_engine/session/rtp_extension.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/stream_params.h"

class VexoAudioInputStream;

namespace vexo {
class VideoCaptureSource;
}  // namespace vexo

namespace nbr {

// Track kinds.
enum NBRTrackKind : int32_t {
  kNBRAudioSendTrack = 0,
  kNBRAudioReceiveTrack = 1,
  kNBRVideoSendTrack = 2,
  kNBRVideoReceiveTrack = 3,
};

class NBRSendTrackEventRelay;
class NBRReceiveTrackEventRelay;
class NBREncodedFrameSinkSlot;

// A remote (or local) media description as a track applies it. Audio
// tracks use `audio_codecs`, video tracks `video_codecs`.
struct NBRTrackMediaDescription {
  std::string name;
  int32_t media_type = -1;
  vexo::StreamParams stream_params;
  uint64_t extra_value = 0;
  std::vector<vexo::RtpExtension> header_extensions;
  std::vector<vexo::AudioCodec> audio_codecs;
  std::vector<vexo::VideoCodec> video_codecs;
};

// Equal when stream parameters, name, media type and the further value
// match and both lists hold the same elements in any order.
bool NBRTrackMediaDescriptionEqual(const NBRTrackMediaDescription& a,
                                   const NBRTrackMediaDescription& b);

// The common send part: RTCP multiplexing on, degradation balanced.
struct SendTrackParams {
  std::shared_ptr<void> holder;
  vexo::RtpParameters rtp_parameters;
  bool flag = false;
  // Fields the media engine reads from every request.
  void* rtp_transport = nullptr;
  std::shared_ptr<void> transport_owner;
  bool params_flag = true;
};

struct AudioSendTrackParams : SendTrackParams {
  std::shared_ptr<VexoAudioInputStream> external_input_stream;
  int64_t value = -1;
  std::shared_ptr<NBRSendTrackEventRelay> event_relay;
};

struct AudioReceiveTrackParams {
  void* rtp_transport = nullptr;
  std::shared_ptr<void> transport_owner;
  bool params_flag = true;
  vexo::RtpParameters rtp_parameters;
  NBRReceiveTrackEventRelay* event_relay = nullptr;
  // Track id of the video receive track of the same stream, for audio/video
  // synchronization (0: none), and the synchronization setting handed with
  // it (always 100).
  int32_t avsync_partner = 0;
  int32_t avsync_setting = 100;
};
// The peer connection's name of the audio receive record.
using AudioRecvTrackParams = AudioReceiveTrackParams;

// Tells whether a send pipeline carries screen content (1) or camera (0).
class NBRVideoContentTypeSource {
 public:
  virtual ~NBRVideoContentTypeSource() = default;
  virtual uint8_t content_type(uint32_t pipeline_id) = 0;
};

// A source whose answer is fixed: 1 for a screencast, 0 otherwise (what the
// sender knows of its track's source when it adds the track).
std::shared_ptr<NBRVideoContentTypeSource> NBRMakeFixedContentTypeSource(
    bool screencast);

struct VideoSendTrackParams : SendTrackParams {
  std::vector<vexo::RtpEncodingParameters> encodings;
  std::vector<vexo::RtpEncodingParameters> second_encodings;
  void* video_source = nullptr;
  void* external_video_source = nullptr;
  std::shared_ptr<void> sender_object_a;
  void* frame_callback = nullptr;
  std::shared_ptr<NBRSendTrackEventRelay> event_relay;
  // When set, an ExternalVideoSource: the stream of already encoded video
  // the track sends instead of encoding (its encoder mode is the track's).
  std::shared_ptr<void> sender_object_b;
  // The two content-type sources; the second one, when given, decides.
  std::shared_ptr<NBRVideoContentTypeSource> content_source_a;
  std::shared_ptr<NBRVideoContentTypeSource> content_source_b;
  // What the RTP sender hands over: the application's video source, video
  // encoder, hardware device context and encoded-video source (shared
  // handles, empty when not set) and the source's screencast and denoising
  // options (unset when unknown).
  std::shared_ptr<void> external_source;
  std::shared_ptr<void> video_encoder;
  std::shared_ptr<void> hw_device_context;
  std::shared_ptr<void> encoded_source;
  std::optional<bool> is_screencast;
  std::optional<bool> needs_denoising;
  // What the local video track of the stream puts in: its video input
  // pipeline, the pipeline's capture helper (screen stream only) and the
  // track's send-track extra.
  std::shared_ptr<void> input_pipeline;
  std::shared_ptr<void> capture_helper;
  std::shared_ptr<void> extra;
  // The input pipeline as the capture source of the track's video input
  // node (it lives as long as `input_pipeline`); null: the track's own
  // frame source.
  vexo::VideoCaptureSource* capture_source = nullptr;
};

struct VideoReceiveTrackParams {
  void* rtp_transport = nullptr;
  std::shared_ptr<void> transport_owner;
  bool params_flag = true;
  vexo::RtpParameters rtp_parameters;
  void* video_sink = nullptr;
  std::shared_ptr<void> video_renderer;
  int32_t jitter_buffer_value = 0;
  NBRReceiveTrackEventRelay* event_relay = nullptr;
  std::shared_ptr<NBREncodedFrameSinkSlot> encoded_sink_slot;
  int32_t receive_mode = 1;
  // 1, 2 or 3, from the stream's subscribe type (1 when it has none).
  int32_t subscribe_level = 1;
  // Track id of the audio receive track of the same stream (0: none).
  int32_t avsync_partner = 0;
};
// The peer connection's name of the video receive record.
using VideoRecvTrackParams = VideoReceiveTrackParams;

// Controls a track's video decoder; installed through the video receive
// track into its receive sub-pipeline context.
class NBRVideoDecoderController {
 public:
  virtual ~NBRVideoDecoderController() = default;
  // Whether the low-latency decode loop may hand the decoder another unit
  // while `frames_in_decoder` pictures are still owed.
  virtual bool may_decode(uint32_t frames_in_decoder) {
    (void)frames_in_decoder;
    return true;
  }
};

// Where the audio output stream places a remote voice.
struct NBRAudioOutputDirection {
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;
  float w = 0.f;
};

// What a video subscriber asks of the remote stream; passed through to the
// video performance controller unchanged.
struct NBRVideoSubscribeParams {
  int32_t max_width = 0;
  int32_t max_height = 0;
  int32_t max_framerate = 0;
  int32_t layer = -1;
  std::string text;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACK_PARAMS_H_
