// The peer connection factory: one per engine. It makes peer connections
// and the objects they carry, owns the media engine and the FactoryContext
// (threads and network objects) that its peer connections share, and is the
// engine layer's door to the media engine for engine-wide options and
// configuration messages.
//
// Threads: every interface operation runs on the signaling thread (callers
// hold the factory's proxy). Operations that reach the media engine are
// carried to the worker thread with Thread::Invoke while the signaling thread
// waits; the media engine is made, used and destroyed there. No lock: fields
// are touched on the signaling thread only.
#ifndef PC_PEER_CONNECTION_PEER_CONNECTION_FACTORY_H_
#define PC_PEER_CONNECTION_PEER_CONNECTION_FACTORY_H_

#include <atomic>
#include <memory>
#include <string>

#include "base/rtc/scoped_refptr.h"
#include "base/rtc/thread.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/factory_context.h"
#include "stats/message_parser.h"

namespace nbr {
struct NBRVideoRecvSettings;
}  // namespace nbr

namespace vexo {

// Writes the decoder flags into the decode configuration the video decode
// nodes read: a codec whose decoder is given is forced to hardware (its
// hardware flag set) or software decoding; without preferences the forcing
// is cleared.
void ApplyVideoDecoderFlags(const VideoDecoderFlags& flags,
                            nbr::NBRVideoRecvSettings* settings);

class PeerConnectionFactory : public PeerConnectionFactoryInterface {
 public:
  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;
  bool HasOneRef() const { return ref_count_.load() == 1; }

  VideoProfileLimitations GetVideoProfileLimitations() override;
  // Logs the message; applies a "joinRoom" body as the media engine's
  // configuration and an "updateAudioConfig" body as its scene
  // configuration (only JSON content whose body is empty or parses); acts
  // on a codec change the parser recognises.
  void OnConfigMessage(const ConfigMessage& message) override;
  FactoryOptions GetOptions() const override { return options_; }
  void SetOptions(const FactoryOptions& options) override {
    options_ = options;
  }
  bool GetMediaOptions() override;
  rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& configuration,
      PeerConnectionDependencies dependencies) override;
  rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const RTCConfiguration& configuration,
      std::unique_ptr<PortAllocator> allocator,
      std::unique_ptr<rtc::RTCCertificateGenerator> certificate_maker,
      PeerConnectionObserver* observer) override;
  // Audio 0 and video 1 from the media engine's codecs and header
  // extensions; data 2 empty. Both directions report the same lists.
  RtpCapabilities GetRtpSenderCapabilities(MediaType kind) const override;
  RtpCapabilities GetRtpReceiverCapabilities(MediaType kind) const override;
  // A new stream wrapped in its proxy on the signaling thread.
  rtc::scoped_refptr<MediaStreamInterface> CreateLocalMediaStream(
      const std::string& stream_id) override;
  rtc::scoped_refptr<AudioSourceInterface> CreateAudioSource(
      const AudioOptions& options) override;
  rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<AudioSourceInterface>& source) override;
  rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& track_id,
      const rtc::scoped_refptr<VideoTrackSourceInterface>& source) override;
  // Profile 6 reaches the media engine as 3.
  void SetChannelProfileClientRole(int32_t profile, int32_t role) override;
  void SetClientMinJbDelay(int32_t ms) override;
  bool StartManualPerfAdjust(PerfAdjustObserver* observer) override;
  int32_t SetManualPerfNextAdjustUnit(int32_t unit,
                                      int32_t direction,
                                      double target_cpu) override;
  void SetEnableScreenCastP2P(bool enable) override;
  nbr::NBRMediaTransport* nbr_media_transport() override;
  int32_t set_media_transport_options(
      const nbr::NBRMediaTransportOptions& options) override;
  int32_t start_local_video_enccallback_options(
      const nbr::NBRLocalVideoEncCallbackOptions& options) override;
  int32_t stop_local_video_enccallback_options(
      const nbr::NBRLocalVideoEncCallbackOptions& options) override;
  nbr::MaxSubscribeLayer GetMaxSubscribeLayer(
      const SubscribeLayerRequest& request) override;
  int32_t set_encryption_options(
      const nbr::NBREncryptionOptions& options) override;
  int32_t set_local_video_process_options(
      const std::optional<nbr::NBRLocalVideoProcessEntry>& options) override;
  void set_external_surface(const std::string& stream_id,
                            void* surface) override;
  nbr::NBRMediaEngine* media_engine() override { return media_engine_.get(); }
  // The media engine's probe pipeline (made on the worker thread) over the
  // probe connection's packet transport, which it takes on the network
  // thread when it starts: DTLS-SRTP when that transport carries DTLS, plain
  // RTP when it does not. The pipeline keeps this factory (and so the media
  // engine it belongs to) alive.
  std::unique_ptr<ProbePipeline> CreateProbePipeline(
      const ProbePipelineConfig& config) override;

  // Not part of the interface (not reachable through the proxy).
  rtc::Thread* signaling_thread() const { return context_->signaling_thread(); }
  rtc::Thread* worker_thread() const { return context_->worker_thread(); }
  rtc::Thread* network_thread() const { return context_->network_thread(); }
  const rtc::scoped_refptr<FactoryContext>& context() const { return context_; }
  bool owns_audio_engine() const { return owns_audio_engine_; }

  // Made by CreatePeerConnectionFactory on the signaling thread.
  PeerConnectionFactory(rtc::scoped_refptr<FactoryContext> context,
                        PeerConnectionFactoryDependencies* dependencies,
                        std::unique_ptr<nbr::NBRMediaEngine> media_engine);
  // Makes the media engine when none was given, and starts it, on the
  // worker thread. True.
  bool Initialize();

 protected:
  ~PeerConnectionFactory() override;

 private:
  void ApplyCodecChange(const ChangeCodecConfig& change);

  mutable std::atomic<int> ref_count_{0};
  rtc::scoped_refptr<FactoryContext> context_;
  bool owns_audio_engine_ = false;
  FactoryOptions options_;
  ::VaeEngine* audio_engine_ = nullptr;
  std::unique_ptr<nbr::NBRMediaEngine> media_engine_;
  std::unique_ptr<ConfigMessageParserInterface> parser_;
  NBREngineEventObserver* media_engine_observer_ = nullptr;
  std::weak_ptr<void> observer_registry_;
};

// The media engine's options from the factory's.
nbr::NBRMediaEngineOptions ToMediaEngineOptions(const FactoryOptions& options);

// The entry the factory wrapper calls. Runs on the signaling thread (when
// one is given and it is not the caller, the caller waits); returns the
// factory's proxy, or null.
rtc::scoped_refptr<PeerConnectionFactoryInterface> CreatePeerConnectionFactory(
    rtc::Thread* network_thread,
    rtc::Thread* worker_thread,
    rtc::Thread* signaling_thread,
    NBREngineEventObserver* media_engine_observer,
    const FactoryOptions& options,
    std::weak_ptr<void> observer_registry,
    ::VaeEngine* audio_engine,
    std::unique_ptr<nbr::NBRMediaEngine> media_engine);

// Missing threads are created (network, worker) or taken from the caller
// (signaling); see FactoryContext.
rtc::scoped_refptr<PeerConnectionFactoryInterface> CreatePeerConnectionFactory(
    PeerConnectionFactoryDependencies dependencies,
    std::unique_ptr<nbr::NBRMediaEngine> media_engine = nullptr);

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_PEER_CONNECTION_FACTORY_H_
