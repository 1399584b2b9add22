// The record from which the peer connection factory is created, the
// factory's option record, and the factory's interface with the default
// bodies of its optional operations.
#ifndef PC_API_PEER_CONNECTION_FACTORY_INTERFACE_H_
#define PC_API_PEER_CONNECTION_FACTORY_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/session/rtp_parameters.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/ice/port_allocator.h"
#include "pc/media_stream/media_source_interface.h"
#include "pc/media_stream/media_stream.h"
#include "pc/media_stream/video_capturer.h"
#include "pc/media_stream/video_track_source_interface.h"
#include "stats/message_parser.h"
#include "stats/network_probe/probe_pipeline.h"

class VaeEngine;

namespace rtc {
class Thread;
}  // namespace rtc

namespace vexo {

class HttpClientAdapterFactory;
class MediaConstraintsInterface;
class NBREngineEventObserver;
class ResourceManager;

// Told of each adjustment the media engine makes under manual performance
// control.
class PerfAdjustObserver {
 public:
  virtual void OnPerfAdjustResult(int32_t unit, int32_t result) = 0;

 protected:
  virtual ~PerfAdjustObserver() = default;
};

// One video profile limitation of the performance controller.
struct VideoProfileLimitation {
  int32_t max_width = 0;
  int32_t max_height = 0;
  int32_t max_fps = 0;
  int32_t max_bitrate_kbps = 0;
};

// The nine limitations in the controller's order.
struct VideoProfileLimitations {
  VideoProfileLimitation publish;
  VideoProfileLimitation screen_share;
  VideoProfileLimitation screen_share_high_fps;
  VideoProfileLimitation screen_cast_relay;
  VideoProfileLimitation screen_cast_relay_high_fps;
  VideoProfileLimitation screen_cast_p2p;
  VideoProfileLimitation screen_cast_p2p_high_fps;
  VideoProfileLimitation subscribe;
  VideoProfileLimitation screen_subscribe;
};

// One picture of a subscribed stream as the publisher describes it.
struct SubscribeLayerEntry {
  int32_t framerate = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxkbps = 0;
};

// What GetMaxSubscribeLayer is asked for: the stream's kind, the user's
// subscription, the layer currently received and the stream's pictures.
struct SubscribeLayerRequest {
  bool screen = false;
  bool user_muted = false;
  int32_t priority = 0;
  int32_t as_priority = 0;
  uint8_t user_video_index = 0;
  uint8_t user_svc_layer = 0;
  uint8_t current_video_index = 0;
  uint8_t current_svc_layer = 0;
  bool current_muted = false;
  std::vector<SubscribeLayerEntry> layers;
};

// The factory's options, kept by the factory and handed to the media engine.
// Unnamed settings are kept as reserved_* with their defaults.
// The engine's video decoder preferences as the session mux derives them:
// each codec's "decoder given" and hardware flag, whether preferences were
// given at all, and whether hardware decoding is forced for either codec.
struct VideoDecoderFlags {
  bool h264_decoder = false;
  bool h264_hardware = false;
  bool vc1_decoder = false;
  bool vc1_hardware = false;
  bool preferences_given = false;
  bool hardware_forced = false;
};

struct FactoryOptions {
  bool media_log_file_enabled = false;
  std::optional<bool> memory_report_enabled;
  bool disable_encryption = false;
  bool disable_sctp_data_channels = false;
  bool reserved_5 = false;
  // Handed to every port allocator.
  int32_t network_ignore_mask = 16;
  int32_t ssl_max_version = 2;
  CryptoOptions crypto_options;
  // The first goes to the audio receive settings, the other three to the
  // video receive settings of the media engine's global context.
  std::optional<bool> reserved_9a;
  std::optional<bool> reserved_9b;
  std::optional<bool> reserved_9c;
  std::optional<bool> reserved_9d;
  std::string sdk_version;
  std::string device_id;
  // Environment type.
  int32_t env = 2;
  // Shared by the media code that fetches files (one per factory).
  std::shared_ptr<HttpClientAdapterFactory> http_client_factory;
  int32_t reserved_14a = 300;
  int32_t reserved_14b = 2000;
  int32_t stats_freq_ms = 2000;
  // 4 and 5 select the real-time-streaming media engine.
  int32_t engine_mode = 0;
  bool reserved_17 = false;
  std::shared_ptr<ResourceManager> resource_manager;
  // Applied to the media engine's decode configuration when a peer
  // connection is created: a codec whose decoder is given is forced to
  // hardware or software decoding; without preferences nothing is forced.
  VideoDecoderFlags video_decoder_flags;
};

// An owned component of the factory's creation record that the factory
// does not take; the record releases it.
class FactoryComponent {
 public:
  virtual ~FactoryComponent() = default;
};

// Moved into the factory when it is created. A move takes the owned
// components, texts and shared objects and copies the rest; members are
// released in reverse order.
struct PeerConnectionFactoryDependencies {
  PeerConnectionFactoryDependencies();
  PeerConnectionFactoryDependencies(PeerConnectionFactoryDependencies&&);
  PeerConnectionFactoryDependencies& operator=(
      PeerConnectionFactoryDependencies&&);
  ~PeerConnectionFactoryDependencies();

  rtc::Thread* network_thread = nullptr;    // Not owned.
  rtc::Thread* worker_thread = nullptr;     // Not owned.
  rtc::Thread* signaling_thread = nullptr;  // Not owned.
  std::unique_ptr<FactoryComponent> reserved_component_1;
  std::unique_ptr<FactoryComponent> reserved_component_2;
  FactoryOptions options;
  // Receives the media engine's event reports (the factory wrapper).
  NBREngineEventObserver* media_engine_observer = nullptr;  // Not owned.
  // The media manager's registry of the application's observers.
  std::weak_ptr<void> observer_registry;
  ::VaeEngine* audio_engine = nullptr;  // Not owned.
};

// The operations of the peer connection factory. The bodies here are those
// of a factory without a media engine: nothing is created, capabilities are
// empty, media-engine operations answer false, null, 2 or 5.
class PeerConnectionFactoryInterface : public rtc::RefCountInterface {
 public:
  virtual VideoProfileLimitations GetVideoProfileLimitations() {
    return VideoProfileLimitations();
  }
  virtual void OnConfigMessage(const ConfigMessage& /*message*/) {}
  virtual FactoryOptions GetOptions() const { return FactoryOptions(); }
  virtual void SetOptions(const FactoryOptions& /*options*/) {}
  virtual bool GetMediaOptions() { return false; }
  virtual rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& /*configuration*/,
      PeerConnectionDependencies /*dependencies*/) {
    return nullptr;
  }
  virtual rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& /*configuration*/,
      std::unique_ptr<PortAllocator> /*allocator*/,
      std::unique_ptr<rtc::RTCCertificateGenerator> /*certificate_maker*/,
      PeerConnectionObserver* /*observer*/) {
    return nullptr;
  }
  virtual RtpCapabilities GetRtpSenderCapabilities(
      MediaType /*media_type*/) const {
    return RtpCapabilities();
  }
  virtual RtpCapabilities GetRtpReceiverCapabilities(
      MediaType /*media_type*/) const {
    return RtpCapabilities();
  }
  // The capturer passes to the source, or is released with the call when
  // the source does not keep it.
  virtual rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> /*capturer*/) {
    return nullptr;
  }
  virtual rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> /*capturer*/,
      const MediaConstraintsInterface* /*constraints*/) {
    return nullptr;
  }
  // Takes ownership of `capturer` and hands it to the first form; it is
  // released afterwards unless that form kept it.
  virtual rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      VideoCapturer* capturer);
  virtual rtc::scoped_refptr<MediaStreamInterface> CreateLocalMediaStream(
      const std::string& /*stream_id*/) {
    return nullptr;
  }
  virtual rtc::scoped_refptr<AudioSourceInterface> CreateAudioSource(
      const AudioOptions& /*options*/) {
    return nullptr;
  }
  // Tracks for the caller's sources, behind their thread proxies.
  virtual rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(
      const std::string& /*track_id*/,
      const rtc::scoped_refptr<AudioSourceInterface>& /*source*/) {
    return nullptr;
  }
  virtual rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& /*track_id*/,
      const rtc::scoped_refptr<VideoTrackSourceInterface>& /*source*/) {
    return nullptr;
  }
  virtual void SetChannelProfileClientRole(int32_t /*profile*/,
                                           int32_t /*role*/) {}
  virtual void SetClientMinJbDelay(int32_t /*ms*/) {}
  virtual bool StartManualPerfAdjust(PerfAdjustObserver* /*observer*/) {
    return false;
  }
  virtual int32_t SetManualPerfNextAdjustUnit(int32_t /*unit*/,
                                              int32_t /*direction*/,
                                              double /*target_cpu*/) {
    return 5;
  }
  virtual void SetEnableScreenCastP2P(bool /*enable*/) {}
  virtual nbr::NBRMediaTransport* nbr_media_transport() { return nullptr; }
  virtual int32_t set_media_transport_options(
      const nbr::NBRMediaTransportOptions& /*options*/) {
    return 2;
  }
  virtual int32_t start_local_video_enccallback_options(
      const nbr::NBRLocalVideoEncCallbackOptions& /*options*/) {
    return 2;
  }
  virtual int32_t stop_local_video_enccallback_options(
      const nbr::NBRLocalVideoEncCallbackOptions& /*options*/) {
    return 2;
  }
  virtual nbr::MaxSubscribeLayer GetMaxSubscribeLayer(
      const SubscribeLayerRequest& /*request*/) {
    return nbr::MaxSubscribeLayer();
  }
  virtual int32_t set_encryption_options(
      const nbr::NBREncryptionOptions& /*options*/) {
    return 2;
  }
  virtual int32_t set_local_video_process_options(
      const std::optional<nbr::NBRLocalVideoProcessEntry>& /*options*/) {
    return 2;
  }
  virtual void set_external_surface(const std::string& /*stream_id*/,
                                    void* /*surface*/) {}
  virtual nbr::NBRMediaEngine* media_engine() { return nullptr; }
  // The media engine's probe pipeline of a network detection, over the
  // packet transport of the probe connection that `config` names; null
  // when the factory has no media engine or `config` no probe connection.
  virtual std::unique_ptr<ProbePipeline> CreateProbePipeline(
      const ProbePipelineConfig& /*config*/) {
    return nullptr;
  }

 protected:
  ~PeerConnectionFactoryInterface() override = default;
};

}  // namespace vexo

#endif  // PC_API_PEER_CONNECTION_FACTORY_INTERFACE_H_
