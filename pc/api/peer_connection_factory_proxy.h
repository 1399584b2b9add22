// The thread proxy of the peer connection factory: every operation runs on
// the factory's signaling thread (inline when the caller is already there,
// otherwise the caller blocks until it has run). The third CreateVideoSource
// form keeps the interface's own body, which reaches the first form through
// this proxy. A call the signaling thread no longer runs answers the empty
// value of its result (pc/proxy.h).
#ifndef PC_API_PEER_CONNECTION_FACTORY_PROXY_H_
#define PC_API_PEER_CONNECTION_FACTORY_PROXY_H_

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "pc/api/peer_connection_factory_interface.h"
#include "pc/proxy.h"

namespace vexo {

class PeerConnectionFactoryProxyWithInternal
    : public PeerConnectionFactoryInterface,
      public ProxyWithInternal<PeerConnectionFactoryInterface> {
 public:
  static rtc::scoped_refptr<PeerConnectionFactoryInterface> Create(
      rtc::Thread* primary,
      rtc::scoped_refptr<PeerConnectionFactoryInterface> internal) {
    return rtc::scoped_refptr<PeerConnectionFactoryInterface>(
        new PeerConnectionFactoryProxyWithInternal(primary,
                                                   std::move(internal)));
  }

  void AddRef() const override {
    ref_count_.fetch_add(1, std::memory_order_relaxed);
  }
  rtc::RefCountReleaseStatus Release() const override {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return rtc::RefCountReleaseStatus::kDroppedLastRef;
    }
    return rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneRef() const { return ref_count_.load() == 1; }

  VideoProfileLimitations GetVideoProfileLimitations() override {
    return Primary<VideoProfileLimitations>(
        Here("GetVideoProfileLimitations"),
        [this] { return internal()->GetVideoProfileLimitations(); });
  }
  void OnConfigMessage(const ConfigMessage& message) override {
    Primary<void>(Here("OnConfigMessage"),
                  [this, &message] { internal()->OnConfigMessage(message); });
  }
  FactoryOptions GetOptions() const override {
    return Primary<FactoryOptions>(Here("GetOptions"),
                                   [this] { return internal()->GetOptions(); });
  }
  void SetOptions(const FactoryOptions& options) override {
    Primary<void>(Here("SetOptions"),
                  [this, &options] { internal()->SetOptions(options); });
  }
  bool GetMediaOptions() override {
    return Primary<bool>(Here("GetMediaOptions"),
                         [this] { return internal()->GetMediaOptions(); });
  }
  rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& configuration,
      PeerConnectionDependencies dependencies) override {
    return Primary<rtc::scoped_refptr<PeerConnectionInterface>>(
        Here("CreatePeerConnection"), [this, &configuration, &dependencies] {
          return internal()->CreatePeerConnection(configuration,
                                                  std::move(dependencies));
        });
  }
  rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& configuration,
      std::unique_ptr<PortAllocator> allocator,
      std::unique_ptr<rtc::RTCCertificateGenerator> certificate_maker,
      PeerConnectionObserver* observer) override {
    return Primary<rtc::scoped_refptr<PeerConnectionInterface>>(
        Here("CreatePeerConnection"),
        [this, &configuration, &allocator, &certificate_maker, observer] {
          return internal()->CreatePeerConnection(
              configuration, std::move(allocator), std::move(certificate_maker),
              observer);
        });
  }
  RtpCapabilities GetRtpSenderCapabilities(MediaType kind) const override {
    return Primary<RtpCapabilities>(
        Here("GetRtpSenderCapabilities"),
        [this, kind] { return internal()->GetRtpSenderCapabilities(kind); });
  }
  RtpCapabilities GetRtpReceiverCapabilities(MediaType kind) const override {
    return Primary<RtpCapabilities>(
        Here("GetRtpReceiverCapabilities"),
        [this, kind] { return internal()->GetRtpReceiverCapabilities(kind); });
  }
  rtc::scoped_refptr<MediaStreamInterface> CreateLocalMediaStream(
      const std::string& stream_id) override {
    return Primary<rtc::scoped_refptr<MediaStreamInterface>>(
        Here("CreateLocalMediaStream"), [this, &stream_id] {
          return internal()->CreateLocalMediaStream(stream_id);
        });
  }
  rtc::scoped_refptr<AudioSourceInterface> CreateAudioSource(
      const AudioOptions& options) override {
    return Primary<rtc::scoped_refptr<AudioSourceInterface>>(
        Here("CreateAudioSource"),
        [this, &options] { return internal()->CreateAudioSource(options); });
  }
  rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<AudioSourceInterface>& source) override {
    return Primary<rtc::scoped_refptr<AudioTrackInterface>>(
        Here("CreateAudioTrack"), [this, &track_id, &source] {
          return internal()->CreateAudioTrack(track_id, source);
        });
  }
  rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<VideoTrackSourceInterface>& source) override {
    return Primary<rtc::scoped_refptr<VideoTrackInterface>>(
        Here("CreateVideoTrack"), [this, &track_id, &source] {
          return internal()->CreateVideoTrack(track_id, source);
        });
  }
  rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> capturer) override {
    return Primary<rtc::scoped_refptr<VideoTrackSourceInterface>>(
        Here("CreateVideoSource"), [this, &capturer] {
          return internal()->CreateVideoSource(std::move(capturer));
        });
  }
  rtc::scoped_refptr<VideoTrackSourceInterface> CreateVideoSource(
      std::unique_ptr<VideoCapturer> capturer,
      const MediaConstraintsInterface* constraints) override {
    return Primary<rtc::scoped_refptr<VideoTrackSourceInterface>>(
        Here("CreateVideoSource"), [this, &capturer, constraints] {
          return internal()->CreateVideoSource(std::move(capturer),
                                               constraints);
        });
  }
  // Not proxied: the interface's body, through the first form above.
  using PeerConnectionFactoryInterface::CreateVideoSource;
  void SetChannelProfileClientRole(int32_t profile, int32_t role) override {
    Primary<void>(Here("SetChannelProfileClientRole"), [this, profile, role] {
      internal()->SetChannelProfileClientRole(profile, role);
    });
  }
  void SetClientMinJbDelay(int32_t ms) override {
    Primary<void>(Here("SetClientMinJbDelay"),
                  [this, ms] { internal()->SetClientMinJbDelay(ms); });
  }
  bool StartManualPerfAdjust(PerfAdjustObserver* observer) override {
    return Primary<bool>(Here("StartManualPerfAdjust"), [this, observer] {
      return internal()->StartManualPerfAdjust(observer);
    });
  }
  int32_t SetManualPerfNextAdjustUnit(int32_t unit,
                                      int32_t direction,
                                      double target_cpu) override {
    return Primary<int32_t>(Here("SetManualPerfNextAdjustUnit"),
                            [this, unit, direction, target_cpu] {
                              return internal()->SetManualPerfNextAdjustUnit(
                                  unit, direction, target_cpu);
                            });
  }
  void SetEnableScreenCastP2P(bool enable) override {
    Primary<void>(Here("SetEnableScreenCastP2P"), [this, enable] {
      internal()->SetEnableScreenCastP2P(enable);
    });
  }
  nbr::NBRMediaTransport* nbr_media_transport() override {
    return Primary<nbr::NBRMediaTransport*>(
        Here("nbr_media_transport"),
        [this] { return internal()->nbr_media_transport(); });
  }
  int32_t set_media_transport_options(
      const nbr::NBRMediaTransportOptions& options) override {
    return Primary<int32_t>(
        Here("set_media_transport_options"), [this, &options] {
          return internal()->set_media_transport_options(options);
        });
  }
  int32_t start_local_video_enccallback_options(
      const nbr::NBRLocalVideoEncCallbackOptions& options) override {
    return Primary<int32_t>(
        Here("start_local_video_enccallback_options"), [this, &options] {
          return internal()->start_local_video_enccallback_options(options);
        });
  }
  int32_t stop_local_video_enccallback_options(
      const nbr::NBRLocalVideoEncCallbackOptions& options) override {
    return Primary<int32_t>(
        Here("stop_local_video_enccallback_options"), [this, &options] {
          return internal()->stop_local_video_enccallback_options(options);
        });
  }
  nbr::MaxSubscribeLayer GetMaxSubscribeLayer(
      const SubscribeLayerRequest& request) override {
    return Primary<nbr::MaxSubscribeLayer>(
        Here("GetMaxSubscribeLayer"),
        [this, &request] { return internal()->GetMaxSubscribeLayer(request); });
  }
  int32_t set_encryption_options(
      const nbr::NBREncryptionOptions& options) override {
    return Primary<int32_t>(Here("set_encryption_options"), [this, &options] {
      return internal()->set_encryption_options(options);
    });
  }
  int32_t set_local_video_process_options(
      const std::optional<nbr::NBRLocalVideoProcessEntry>& options) override {
    return Primary<int32_t>(
        Here("set_local_video_process_options"), [this, &options] {
          return internal()->set_local_video_process_options(options);
        });
  }
  void set_external_surface(const std::string& stream_id,
                            void* surface) override {
    Primary<void>(Here("set_external_surface"), [this, &stream_id, surface] {
      internal()->set_external_surface(stream_id, surface);
    });
  }
  nbr::NBRMediaEngine* media_engine() override {
    return Primary<nbr::NBRMediaEngine*>(
        Here("media_engine"), [this] { return internal()->media_engine(); });
  }
  std::unique_ptr<ProbePipeline> CreateProbePipeline(
      const ProbePipelineConfig& config) override {
    return Primary<std::unique_ptr<ProbePipeline>>(
        Here("CreateProbePipeline"),
        [this, &config] { return internal()->CreateProbePipeline(config); });
  }

 protected:
  PeerConnectionFactoryProxyWithInternal(
      rtc::Thread* primary,
      rtc::scoped_refptr<PeerConnectionFactoryInterface> internal)
      : ProxyWithInternal(primary, nullptr, std::move(internal)) {}
  ~PeerConnectionFactoryProxyWithInternal() override {
    DestroyInternal(Here("~PeerConnectionFactoryProxyWithInternal"));
  }

 private:
  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "peer_connection_factory_proxy", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_API_PEER_CONNECTION_FACTORY_PROXY_H_
