/*
 * The media engine's tracks: the common base NBRTrack, the four kind
 * interfaces (audio send 0, audio receive 1, video send 2, video receive 3),
 * the track configuration records and the functions that create records,
 * tracks and their thread proxies.
 *
 * A track links one stream to its pipelines: it links them into a chain,
 * drives their states together with its entry in the shared network
 * transport pipeline and unlinks and drops them on release. Tracks live on
 * the media engine's worker thread and take no lock of their own; other
 * threads reach them through their proxies (nbr_track_proxy.h).
 *
 * Int results: 0 success, 1 something missing, 2 asynchronous (pipeline
 * state), 3 not implemented for this kind, 5 (video receive) the audio
 * track named for synchronisation was not found.
 */
#ifndef MEDIA_ENGINE_TRACKS_NBR_TRACKS_H_
#define MEDIA_ENGINE_TRACKS_NBR_TRACKS_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/ext_stream/nbr_media_transport_internal_proxy.h"
#include "media_engine/pipelines/nbr_encoded_frame_sink_slot.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_track_params.h"

class VaeEngine;
class VexoAudioInputStream;
class VaeValue;
class VexoAudioOutputStream;

namespace vexo {
class VideoCaptureSource;
class VideoSinkInterface;
}  // namespace vexo

namespace rtc {
class Thread;
}

namespace nbr {

class NBRAudioFrameReceiver;
class NBRGlobalContext;
class NBRMediaEngine;
class NBRPipeline;
class NBRRtpTransportObserver;
class NBRVideoSinkHolder;
class NBRVideoRender;
class NBRVideoDecoderController;
class NBRPayloadEncryptionContext;

// The engine's record of a track's stream. Its sink slot holds the
// external encoded-audio input node of an audio send pipeline while that
// node exists; the slot's mutex is held across every push.
struct NBRStreamRecord {
  NBRMediaEngine* media_engine = nullptr;
  void* encryption_handler = nullptr;
  NBRMediaTransportInternalProxy sink_slot;
  std::string stream_id;
  uint32_t track_id = 0;
  int32_t kind = 0;
};

// Common part of a track's configuration; one subclass per kind.
struct NBRTrackConfig {
  NBRTrackConfig(int32_t kind, uint32_t id) : kind(kind), id(id) {}
  virtual ~NBRTrackConfig();
  NBRTrackConfig(const NBRTrackConfig&) = delete;
  NBRTrackConfig& operator=(const NBRTrackConfig&) = delete;

  int32_t kind = 0;
  uint32_t id = 0;
  void* rtp_transport = nullptr;
  std::shared_ptr<void> transport_owner;
  std::shared_ptr<NBRRtpTransportObserver> transport_observer;
  std::unique_ptr<NBRStreamRecord> stream_record;
  std::shared_ptr<NBRTrackMediaDescription> description;
  bool params_flag = true;
  std::shared_ptr<NBRPayloadEncryptionContext> encryption_context;
  int32_t encryption_mode = 0;
  std::vector<uint8_t> encryption_key;
};

struct NBRAudioSendTrackConfig : NBRTrackConfig {
  explicit NBRAudioSendTrackConfig(uint32_t id) : NBRTrackConfig(0, id) {}
  ~NBRAudioSendTrackConfig() override;

  NBRSendTrackEventRelay* event_relay = nullptr;
  std::shared_ptr<VexoAudioInputStream> audio_input_stream;
  bool external_input = false;
  int32_t audio_input_type = 0;
  VaeEngine* audio_engine = nullptr;
  bool mline = false;
  uint8_t mline_mode = 0;
  // Told of each encoded unit the stream sends (none: nobody outside the
  // engine sees them).
  std::shared_ptr<NBRAudioFrameReceiver> audio_frame_receiver;
  std::shared_ptr<NBRPipeline> audio_send_pipeline;
  std::shared_ptr<NBRPipeline> net_pipeline;
};

struct NBRAudioReceiveTrackConfig : NBRTrackConfig {
  explicit NBRAudioReceiveTrackConfig(uint32_t id);
  ~NBRAudioReceiveTrackConfig() override;

  // Points at `embedded_relay` until the engine sets the request's relay.
  NBRReceiveTrackEventRelay* event_relay = nullptr;
  VexoAudioOutputStream* audio_output_stream = nullptr;
  // Takes the stream's decoded audio (none: nobody outside the audio engine
  // sees it).
  std::shared_ptr<NBRAudioFrameReceiver> audio_frame_receiver;
  std::shared_ptr<NBRPipeline> kept_pipeline;
  std::shared_ptr<NBRPipeline> net_pipeline;
  std::shared_ptr<NBRPipeline> audio_receive_pipeline;
  // Further values the receive pipeline configuration copies.
  int32_t output_mode = 1;
  VaeEngine* audio_engine = nullptr;
  bool screen = false;
  bool enable_jb_hold_in_dtx = false;
  std::shared_ptr<NBRReceiveTrackEventRelay> embedded_relay;
};

struct NBRVideoSendTrackConfig : NBRTrackConfig {
  explicit NBRVideoSendTrackConfig(uint32_t id) : NBRTrackConfig(2, id) {}
  ~NBRVideoSendTrackConfig() override;

  int32_t layer_count = 0;
  int32_t input_mode = 0;
  bool source_flag = false;
  std::shared_ptr<void> source_holder;
  void* video_source = nullptr;
  std::shared_ptr<void> sender_object_a;
  NBRSendTrackEventRelay* event_relay = nullptr;
  std::shared_ptr<void> engine_resource;
  std::shared_ptr<void> event_hub_resource;
  void* frame_callback = nullptr;
  int32_t encoder_mode = 1;
  uint16_t encoder_flags = 0;
  std::shared_ptr<void> sender_object_b;
  // The local video track's input pipeline, held while the track lives,
  // and its capture source face, which the video input node reads from.
  std::shared_ptr<void> capture_holder;
  vexo::VideoCaptureSource* capture_source = nullptr;
  std::shared_ptr<NBRPipeline> video_input_pipeline;
  std::shared_ptr<NBRPipeline> video_encode_pipeline;
  std::shared_ptr<NBRPipeline> net_pipeline;
};

struct NBRVideoReceiveTrackConfig : NBRTrackConfig {
  explicit NBRVideoReceiveTrackConfig(uint32_t id);
  ~NBRVideoReceiveTrackConfig() override;

  std::shared_ptr<NBRVideoSinkHolder> video_sink_holder;
  // Points at `embedded_relay` until the engine sets the request's relay.
  NBRReceiveTrackEventRelay* event_relay = nullptr;
  uint16_t subscribe_event_session_id = 0;
  std::shared_ptr<NBREncodedFrameSinkSlot> encoded_sink_slot;
  // Values the decode pipeline configuration copies.
  int32_t receive_mode = 1;
  int32_t jitter_buffer_value = 0;
  int32_t avsync_audio_id = 0;
  std::shared_ptr<void> receive_context;
  std::shared_ptr<NBRPipeline> net_pipeline;
  std::shared_ptr<NBRPipeline> video_decode_pipeline;
  std::shared_ptr<NBRPipeline> video_output_pipeline;
  std::shared_ptr<NBRReceiveTrackEventRelay> embedded_relay;
};

class NBRTrack {
 public:
  virtual ~NBRTrack();
  NBRTrack(const NBRTrack&) = delete;
  NBRTrack& operator=(const NBRTrack&) = delete;

  virtual void release_pipelines() = 0;
  // The track's pipeline of that type, or empty.
  virtual std::shared_ptr<NBRPipeline> get_pipeline(int32_t type) = 0;
  virtual bool link_pipelines() = 0;
  // 0 success, 1 failure, 2 asynchronous.
  virtual int32_t set_state(int32_t state) = 0;
  virtual bool is_linked() const;
  virtual const NBRTrackConfig* get_config() const;
  virtual NBRTrackConfig* get_config();
  virtual int32_t type() const;
  virtual uint32_t id() const;
  virtual std::string name() const;
  virtual const NBRMediaEngine* media_engine() const;
  virtual NBRMediaEngine* media_engine();
  // 3: no track applies a local description.
  virtual int32_t update_local_sdp(const NBRTrackMediaDescription* desc);
  virtual int32_t update_remote_sdp(const NBRTrackMediaDescription* desc);
  virtual bool config_flag() const;

 protected:
  NBRTrack(int32_t type,
           const std::string& name,
           std::shared_ptr<NBRTrackConfig> config,
           NBRMediaEngine* media_engine);

  // Logs "media engine is empty, track id:" when the engine is missing.
  bool check_media_engine() const;

  using RemoteDescriptionAdaptor =
      int32_t (*)(NBRGlobalContext* context,
                  uint32_t id,
                  const NBRTrackMediaDescription& desc);
  // The shared form of update_remote_sdp: store a changed description,
  // pause, run the kind's adaptor, play again.
  int32_t apply_remote_description(const NBRTrackMediaDescription* desc,
                                   RemoteDescriptionAdaptor adaptor);

  bool linked_ = false;
  const int32_t type_;
  const uint32_t id_;
  const std::string name_;
  std::shared_ptr<NBRTrackConfig> config_;
  NBRMediaEngine* media_engine_;
};

class NBRAudioSendTrackInterface : public NBRTrack {
 public:
  virtual int32_t get_parameters(AudioSendTrackParams& params) = 0;
  virtual int32_t set_parameters(AudioSendTrackParams& params) = 0;
  virtual int32_t update_rtp_parameters(vexo::RtpParameters parameters) = 0;
  virtual uint32_t ssrc() = 0;
  virtual int32_t set_mute(bool mute) = 0;
  virtual void set_event_observer(NBRTrackEventObserver* observer) = 0;
  // The event-session id of the stream's current audio frame cycle (0:
  // none): the encoded frames carry it to the packets, whose sending
  // reports it back. May be called from any thread; tracks without an
  // input stream ignore it.
  virtual void set_publish_event_session_id(uint16_t session_id) {
    (void)session_id;
  }

 protected:
  NBRAudioSendTrackInterface();
  NBRAudioSendTrackInterface(const std::string& name,
                             std::shared_ptr<NBRTrackConfig> config,
                             NBRMediaEngine* media_engine);
};

class NBRAudioReceiveTrackInterface : public NBRTrack {
 public:
  virtual bool set_output_volume(double volume) = 0;
  virtual bool set_output_direction(NBRAudioOutputDirection direction) = 0;
  virtual int32_t get_parameters(AudioReceiveTrackParams& params) = 0;
  virtual void set_jitter_buffer_minimum_delay(uint16_t delay_ms) = 0;
  virtual void set_subscribe_event_session_id(uint16_t session_id) = 0;
  virtual void set_event_observer(NBRTrackEventObserver* observer) = 0;
  virtual int32_t rescale_stream_volume(double volume_percent,
                                        int32_t fade_interval) = 0;
  virtual int32_t set_mute(bool mute) = 0;
  // A playout option of the stream (a key and value of its audio output
  // stream): the stream's answer, -1 when the track has no output stream.
  virtual int32_t set_receive_option(int32_t key, const VaeValue& value);
  // The state code of the application's playback sink of the stream (0:
  // none), kept for the track's reports.
  virtual void set_sink_state(uint16_t code);
  virtual uint16_t sink_state() const;

 protected:
  NBRAudioReceiveTrackInterface();
  NBRAudioReceiveTrackInterface(const std::string& name,
                                std::shared_ptr<NBRTrackConfig> config,
                                NBRMediaEngine* media_engine);
};

class NBRVideoSendTrackInterface : public NBRTrack {
 public:
  virtual int32_t get_parameters(VideoSendTrackParams& params) = 0;
  virtual int32_t update_rtp_parameters(vexo::RtpParameters parameters) = 0;
  virtual uint32_t ssrc() = 0;
  virtual int32_t set_mute(bool mute) = 0;
  virtual void set_publish_event_session_id(uint16_t session_id) = 0;
  virtual void set_event_observer(NBRTrackEventObserver* observer) = 0;

 protected:
  NBRVideoSendTrackInterface();
  NBRVideoSendTrackInterface(const std::string& name,
                             std::shared_ptr<NBRTrackConfig> config,
                             NBRMediaEngine* media_engine);
};

class NBRVideoReceiveTrackInterface : public NBRTrack {
 public:
  virtual int32_t get_parameters(VideoReceiveTrackParams& params) = 0;
  virtual int32_t set_parameters(VideoReceiveTrackParams& params) = 0;
  virtual int32_t update_parameters(vexo::RtpParameters parameters) = 0;
  virtual void set_subscribe_event_session_id(uint16_t session_id) = 0;
  virtual void update_subscribe_params(NBRVideoSubscribeParams params) = 0;
  virtual void set_jitter_buffer_minimum_delay(uint16_t delay_ms) = 0;
  virtual void set_event_observer(NBRTrackEventObserver* observer) = 0;
  virtual int32_t set_video_sink(vexo::VideoSinkInterface* sink) = 0;
  virtual int32_t set_video_render(std::shared_ptr<NBRVideoRender> render) = 0;
  virtual bool has_video_render() = 0;
  virtual int32_t set_video_encoded_sink(
      std::shared_ptr<NBREncodedFrameSink> sink) = 0;
  virtual int32_t set_video_decoder_controller(
      std::shared_ptr<NBRVideoDecoderController> controller) = 0;
  virtual int32_t set_mute(bool mute) = 0;
  virtual int32_t set_stream_direction(int32_t direction) = 0;
  virtual int32_t set_avsync_stream_id(std::string stream_id) = 0;

 protected:
  NBRVideoReceiveTrackInterface();
  NBRVideoReceiveTrackInterface(const std::string& name,
                                std::shared_ptr<NBRTrackConfig> config,
                                NBRMediaEngine* media_engine);
};

class NBRAudioSendTrackProxyWithInternal;
class NBRAudioReceiveTrackProxyWithInternal;
class NBRVideoSendTrackProxyWithInternal;
class NBRVideoReceiveTrackProxyWithInternal;

// A fresh record of the kind's subclass; a kind outside 0..3 is a fatal
// check.
std::shared_ptr<NBRTrackConfig> create_track_config(int32_t kind, uint32_t id);

// "AST", "ART", "VST" or "VRT" followed by the id.
std::string NBRTrackName(int32_t kind, uint32_t id);

std::unique_ptr<NBRAudioSendTrackInterface> create_audio_send_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine);
std::unique_ptr<NBRAudioReceiveTrackInterface> create_audio_receive_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine);
std::unique_ptr<NBRVideoSendTrackInterface> create_video_send_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine);
std::unique_ptr<NBRVideoReceiveTrackInterface> create_video_receive_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine);

std::shared_ptr<NBRAudioSendTrackProxyWithInternal>
create_audio_send_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                              rtc::Thread* thread,
                              NBRMediaEngine* media_engine);
std::shared_ptr<NBRAudioReceiveTrackProxyWithInternal>
create_audio_receive_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                                 rtc::Thread* thread,
                                 NBRMediaEngine* media_engine);
std::shared_ptr<NBRVideoSendTrackProxyWithInternal>
create_video_send_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                              rtc::Thread* thread,
                              NBRMediaEngine* media_engine);
std::shared_ptr<NBRVideoReceiveTrackProxyWithInternal>
create_video_receive_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                                 rtc::Thread* thread,
                                 NBRMediaEngine* media_engine);

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRACKS_NBR_TRACKS_H_
