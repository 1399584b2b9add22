// NBRPeerConnection: the peer connection of this system. It owns the ICE
// side of one session (the port allocator's set-up and the
// JsepTransportController), its states and their observer calls, and hands
// every track to the media engine instead of owning media channels.
//
// Threads: every public operation, the observer calls and messages 0 to 5
// and 8 run on the signaling thread (callers hold the proxy); the port
// allocator and received packets live on the network thread; the media
// engine, SetBitrate, the event log and the audio volume report run on the
// worker thread. Cross-thread steps are synchronous invokes or posted
// messages; no lock guards the state. Close and the destructor remove this
// object's queued messages from the signaling and worker threads.
//
// Senders, receivers and transceivers belong to the RtpTransmissionManager;
// transceivers leave the peer connection only in their thread proxies. The
// offer/answer handler (SdpOfferAnswerHandler) owns the descriptions and
// the signaling state; every description operation goes through it, and it
// reaches this object through NBRPeerConnectionSdpContext. The data
// channels belong to the DataChannelController, statistics requests to the
// RTCStatsCollector (reports cached for 50 ms).
#ifndef PC_PEER_CONNECTION_NBR_PEER_CONNECTION_H_
#define PC_PEER_CONNECTION_NBR_PEER_CONNECTION_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/rtc/async_invoker.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/api/peer_connection_interface.h"
#include "pc/data_channel/data_channel_controller.h"
#include "pc/event_log/rtc_event_log.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ice/port_allocator.h"
#include "pc/media_stream/stream_collection.h"
#include "pc/peer_connection/factory_context.h"
#include "pc/peer_connection/nbr_peer_connection_sdp_context.h"
#include "pc/peer_connection/remote_candidate_translation.h"
#include "pc/peer_connection/rtp_transmission_manager.h"
#include "pc/peer_connection/sdp_offer_answer.h"
#include "pc/peer_connection/usage_pattern.h"
#include "pc/ports/allocation_config.h"
#include "pc/stats/rtc_stats_collector.h"
#include "pc/transport/jsep_transport_controller.h"

namespace nbr {
class NBRMediaEngine;
}  // namespace nbr

namespace vexo {

class PeerConnectionFactory;

class NBRPeerConnection : public PeerConnectionInterface,
                          public JsepTransportController::Observer,
                          public DataChannelControllerHost,
                          public RTCStatsCollectorPeer,
                          public rtc::MessageHandler,
                          public rtc::SignalReceiver {
 public:
  // Message ids of OnMessage.
  enum MessageId : uint32_t {
    kMsgSetDescriptionSuccess = 0,
    kMsgSetDescriptionFailure = 1,
    kMsgCreateDescriptionFailure = 2,
    kMsgGetStats = 3,
    kMsgFreeDataChannels = 4,
    kMsgReportUsagePattern = 5,
    kMsgReportAudioVolume = 6,
    kMsgPacketReceived = 7,
    kMsgConfirmationTimeout = 8,
  };
  // ice_connection_state values.
  enum IceConnectionState : int32_t {
    kIceConnectionNew = 0,
    kIceConnectionChecking = 1,
    kIceConnectionConnected = 2,
    kIceConnectionCompleted = 3,
    kIceConnectionFailed = 4,
    kIceConnectionDisconnected = 5,
    kIceConnectionClosed = 6,
  };
  enum DataChannelKind : int32_t {
    kDataChannelNone = 0,
    kDataChannelRtp = 1,
    kDataChannelSctp = 2,
    kDataChannelMediaTransport = 3,
  };
  // Channel profiles of the media engine's global context that change what
  // the peer connection does.
  static constexpr int32_t CHANNEL_PROFILE_LOW_LATENCY = 4;
  static constexpr int32_t CHANNEL_PROFILE_CHAT = 5;
  static constexpr int64_t kUsageReportDelayMs = 60000;
  static constexpr int kStatsCacheLifetimeUs = 50000;

  // The reference count starts at 0; the creator takes the first reference.
  // `media_engine` is not owned and may be null (media steps are skipped).
  NBRPeerConnection(rtc::scoped_refptr<PeerConnectionFactory> factory,
                    rtc::scoped_refptr<FactoryContext> factory_context,
                    nbr::NBRMediaEngine* media_engine,
                    std::unique_ptr<RtcEventLog> event_log);

  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;

  // Signaling thread, once. False (logged) on an invalid configuration or
  // without a port allocator or an observer.
  bool Initialize(const RTCConfiguration& configuration,
                  PeerConnectionDependencies dependencies);

  // PeerConnectionInterface.
  rtc::scoped_refptr<StreamCollectionInterface> local_streams() override;
  rtc::scoped_refptr<StreamCollectionInterface> remote_streams() override;
  bool OnPacketReceived(const uint8_t* data,
                        uint64_t len,
                        const std::string& mid) override;
  bool AddStream(MediaStreamInterface* stream) override;
  void RemoveStream(MediaStream* stream) override;
  void SetStreamSubscribeType(const std::string& stream_id,
                              int32_t type) override;
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders()
      const override;
  std::vector<rtc::scoped_refptr<RtpReceiverInterface>> GetReceivers()
      const override;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers()
      const override;
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids) override;
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const SendTrackInit& init,
      const std::vector<std::string>& stream_ids) override;
  bool RemoveTrack(RtpSenderInterface* sender) override;
  RTCError RemoveTrackNew(RtpSenderInterface* sender) override;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track) override;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const RtpTransceiverInit& init) override;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      MediaType media_type) override;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      MediaType media_type,
      const RtpTransceiverInit& init) override;
  rtc::scoped_refptr<RtpSenderInterface> CreateSender(
      const std::string& kind,
      const std::string& stream_id) override;
  // The legacy statistics form: always false.
  bool GetStats(StatsObserver* observer,
                MediaStreamTrackInterface* track,
                int32_t level) override;
  void GetStats(StatsReportCallback* callback) override;
  void GetStats(rtc::scoped_refptr<RtpSenderInterface> selector,
                rtc::scoped_refptr<StatsReportCallback> callback) override;
  void GetStats(rtc::scoped_refptr<RtpReceiverInterface> selector,
                rtc::scoped_refptr<StatsReportCallback> callback) override;
  void GetVexoStats(const std::string& type,
                    StatsReportCallback* callback) override;
  void DropCachedStats() override;
  const SessionDescriptionInterface* local_description() const override;
  const SessionDescriptionInterface* remote_description() const override;
  SessionDescriptionInterface* mutable_remote_description() override;
  const SessionDescriptionInterface* current_local_description() const override;
  const SessionDescriptionInterface* current_remote_description()
      const override;
  const SessionDescriptionInterface* pending_local_description() const override;
  const SessionDescriptionInterface* pending_remote_description()
      const override;
  void CreateOffer(CreateSessionDescriptionObserver* observer,
                   const OfferAnswerOptions& options) override;
  void CreateAnswer(CreateSessionDescriptionObserver* observer,
                    const OfferAnswerOptions& options) override;
  void SetLocalDescription(SetSessionDescriptionObserver* observer,
                           SessionDescriptionInterface* desc) override;
  void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                            SessionDescriptionInterface* desc,
                            const std::string& text) override;
  void SetRemoteDescription(
      std::unique_ptr<SessionDescriptionInterface> desc,
      rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> observer,
      const std::string& text) override;
  RTCConfiguration GetConfiguration() override { return configuration_; }
  bool SetConfiguration(const RTCConfiguration& configuration,
                        RTCError* error) override;
  bool SetConfiguration(const RTCConfiguration& configuration) override {
    return SetConfiguration(configuration, nullptr);
  }
  bool AddIceCandidate(const IceCandidateInterface* candidate) override;
  bool RemoveIceCandidates(const std::vector<Candidate>& candidates) override;
  // Runs on the worker thread (invoking itself there when called
  // elsewhere); INVALID_PARAMETER for inconsistent values.
  RTCError SetBitrate(const BitrateSettings& bitrate) override;
  using PeerConnectionInterface::SetBitrate;
  void SetReportAudioVolumeParameters(
      const ReportAudioVolumeParameters& parameters) override;
  // The transport controller's answer, read on the network thread.
  rtc::scoped_refptr<DtlsTransportHandle> LookupDtlsTransportByMid(
      const std::string& mid) override;
  // The channel's proxy on the signaling thread, or null.
  rtc::scoped_refptr<DataChannelInterface> CreateDataChannel(
      const std::string& label,
      const DataChannelInit* config) override;
  int32_t signaling_state() override;
  int32_t ice_connection_state() override { return ice_connection_state_; }
  int32_t standardized_ice_connection_state() override {
    return standardized_ice_connection_state_;
  }
  int32_t peer_connection_state() override { return connection_state_; }
  int32_t ice_gathering_state() override { return ice_gathering_state_; }
  bool StartRtcEventLog(int file_handle, int64_t max_size_bytes) override;
  bool StartRtcEventLog(std::unique_ptr<RtcEventLogOutput> output,
                        int64_t output_period_ms) override;
  // Worker-thread step of StartRtcEventLog: false without an event log.
  bool StartRtcEventLog_w(std::unique_ptr<RtcEventLogOutput> output,
                          int64_t output_period_ms);
  // True when DTLS is on, else when the description factory requires SDES.
  bool IsSrtpRequired() const;
  // The candidate statistics of the port allocator's pooled sessions,
  // gathered on the network thread.
  std::vector<CandidateStats> GetPooledCandidateStats() const;
  void StopRtcEventLog() override;
  void Close() override;
  rtc::Thread* signaling_thread() const override;
  void SetAudioDecodeCallback(void* callback, void* context) override {
    audio_decode_callback_ = callback;
    audio_decode_context_ = context;
  }
  void SetRemoteDescriptionDiff(SetSessionDescriptionObserver* /*observer*/,
                                SessionDescriptionInterface* /*desc*/,
                                const std::string& /*text*/) override {}
  void OnVideoSubscribeStatusUpdated(const std::string& stream_id,
                                     bool subscribed) override;
  void RescaleRecvStreamVolumeByMsid(std::string msid,
                                     double volume_rescale,
                                     int32_t fade_in_interval) override;
  void SetStreamDirection(const std::vector<std::string>& msids,
                          int32_t direction) override;
  void DestroyAllTransports() override;
  void SetConnId(const std::string& conn_id) override;

  // Posts the usage report (message 5) now.
  void RequestUsagePatternReportForTesting();

  // What the offer/answer handler calls to report a description result: the
  // observer is told on the signaling thread by message 0, 1 or 2.
  void PostSetSessionDescriptionSuccess(SetSessionDescriptionObserver* obs);
  void PostSetSessionDescriptionFailure(SetSessionDescriptionObserver* obs,
                                        RTCError error);
  void PostCreateSessionDescriptionFailure(
      CreateSessionDescriptionObserver* obs,
      RTCError error);

  // Internal state read by the handler, the statistics and tests.
  bool IsClosed() const {
    return closed_ || !sdp_handler_ ||
           sdp_handler_->signaling_state() == SignalingState::kClosed;
  }
  SdpOfferAnswerHandler* sdp_handler() const { return sdp_handler_.get(); }
  DataChannelController* data_channel_controller() const {
    return data_channel_controller_.get();
  }
  RTCStatsCollector* stats_collector() const { return stats_collector_.get(); }
  // NAT64 rewriting of remote IPv4 candidates (off by default).
  void set_nat64(const Nat64Settings& nat64) { nat64_ = nat64; }

  // What the offer/answer handler asks of the peer connection.
  // The transport name serving the content `mid`; empty when none.
  std::string TransportNameOfContent(const std::string& mid) const;
  // False as soon as a bundled RTP content does not use rtcp-mux.
  bool CheckBundleRtcpMux(const SessionDescription& desc) const;
  // Hands a remote candidate (NAT64-translated when configured) to the
  // transport of its media section; false when it names no section.
  bool UseRemoteCandidate(const IceCandidateInterface* candidate);
  RTCError UpdateDataChannel(ContentSource source,
                             const SessionContent& content,
                             const std::vector<StreamParams>& streams);
  // Worker thread: adds the media-engine track of `info`; writes its
  // track id and session id. False when the engine refused it.
  bool AddNBRTrack_w(TrackInfo* info,
                     const MediaDescription* media,
                     const StreamParams& stream);
  // A track created ahead of its description that a description confirmed.
  void ConfirmTrackBySdp(uint32_t track_id);
  bool KeepTrackAheadOfDescription(const TrackInfo& info);
  size_t pending_confirmation_count() const {
    return pending_confirmation_.size();
  }

  // RTCStatsCollectorPeer.
  rtc::Thread* worker_thread() const override;
  rtc::Thread* network_thread() const override;
  std::vector<DataChannelStatsInfo> GetDataChannelStats() const override;
  std::set<std::string> GetTransportNames() const override;
  std::map<std::string, TransportStats> GetTransportStatsByNames(
      const std::set<std::string>& names) override;
  bool GetLocalCertificate(
      const std::string& transport_name,
      rtc::scoped_refptr<rtc::RTCCertificate>* certificate) override;
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(
      const std::string& transport_name) override;
  rtc::Signal<DataChannel*>* SignalDataChannelCreated() override;

  // DataChannelControllerHost.
  bool HaveLocalAndRemoteDescriptions() const override;
  std::optional<bool> IsCaller() const override;
  std::optional<SslRole> GetDtlsRole(const std::string& mid) const override;
  void OnDataChannelRenegotiationNeeded() override;
  void NoteDataChannelAdded() override;
  void OnRemoteDataChannel(rtc::scoped_refptr<DataChannel> channel) override;
  pc::MediaTransport* GetMediaTransport(const std::string& mid) override;
  bool IsMediaTransportWritable(const std::string& mid) override;
  rtc::Signal<>* MediaTransportStateSignal() override;
  bool IsUnifiedPlan() const { return configuration_.sdp_semantics == 1; }
  const std::string& session_id() const { return session_id_; }
  bool dtls_enabled() const { return dtls_enabled_; }
  int32_t data_channel_kind() const { return data_channel_kind_; }
  const FactoryOptions& options() const { return options_; }
  CryptoOptions GetCryptoOptions() const;
  JsepTransportController* transport_controller() const {
    return transport_controller_.get();
  }
  PortAllocator* port_allocator() const { return port_allocator_.get(); }
  RtpTransmissionManager* rtp_manager() const { return rtp_manager_.get(); }
  uint32_t port_allocator_flags() const { return port_allocator_flags_; }
  PeerConnectionObserver* observer() const { return observer_; }
  nbr::NBRMediaEngine* media_engine() const { return media_engine_; }
  int32_t channel_profile() const;
  bool IsSlidesProfile() const { return channel_profile() == 7; }
  // The ICE configuration built from `configuration` (with the low-latency
  // override of the channel profile).
  IceConfig BuildIceConfig(const RTCConfiguration& configuration) const;
  void NoteUsageEvent(uint32_t event) {
    usage_pattern_.NoteUsageEvent(static_cast<UsageEvent>(event));
  }
  uint32_t usage_events() const {
    return static_cast<uint32_t>(usage_pattern_.accumulator());
  }
  const std::map<std::string, RtpTransport*>& rtp_transports() const {
    return rtp_transports_;
  }
  int32_t subscribe_type(const std::string& stream_id) const;
  void set_return_histogram_very_quickly() {
    return_histogram_very_quickly_ = true;
  }
  bool return_histogram_very_quickly() const {
    return return_histogram_very_quickly_;
  }
  void* audio_decode_callback() const { return audio_decode_callback_; }
  int32_t audio_volume_interval_ms() const { return audio_volume_interval_ms_; }
  int32_t audio_volume_generation() const { return audio_volume_generation_; }
  // Track ids created ahead of their description and not yet confirmed.
  const std::unordered_set<uint32_t>& pending_confirmation() const {
    return pending_confirmation_;
  }
  // Mids whose media-engine tracks were prepared by OnPacketReceived.
  const std::set<std::string>& packet_mids() const { return packet_mids_; }
  const std::unordered_map<std::string, int32_t>& stream_subscribe_types()
      const {
    return stream_subscribe_types_;
  }
  // What the RTP transports' network-thread notices are carried to the
  // signaling thread with: packet-arrival notices and stream-start reports.
  rtc::AsyncInvoker& network_invoker() { return network_invoker_; }
  rtc::AsyncInvoker& stream_invoker() { return stream_invoker_; }

  // What the offer/answer handler asks of the peer connection.
  // The media engine's audio codec list, for sending and for receiving.
  std::vector<AudioCodec> GetSupportedAudioSendCodecs() const;
  std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const;
  // Whether the transport controller wants an ICE restart for the content.
  bool IceRestartNeeded(const std::string& content_name) const;
  // The data mid of the data channel kind in use: the SCTP mid (kind 2);
  // none otherwise (no media-transport data channels are built).
  std::optional<std::string> GetDataMid() const;
  // Hooks that look at a received offer and, once ICE completes, at the
  // transport statistics; they record nothing.
  void InspectReceivedOfferFormat(const SessionDescriptionInterface& offer);
  void InspectTransportStats();
  // Looked at with the statistics of each transport: its best connection
  // and its negotiated ciphers. Nothing is recorded.
  void InspectBestConnection(const TransportStats& stats);
  void InspectNegotiatedCiphers(const TransportStats& stats);

  // Transport controller events (signaling thread).
  void OnTransportControllerConnectionState(int32_t state);
  void OnTransportControllerStandardizedIceConnectionState(int32_t state);
  void OnTransportControllerPeerConnectionState(int32_t state);
  void OnTransportControllerGatheringState(int32_t state);
  void OnTransportControllerCandidatesGathered(
      const std::string& transport_name,
      const std::vector<Candidate>& candidates);
  void OnTransportControllerCandidatesRemoved(
      const std::vector<Candidate>& candidates);
  void OnTransportControllerIceMediaState(int value, int64_t detail);
  void OnTransportSwitched(bool p2p);

  // JsepTransportController::Observer (network thread while the signaling
  // thread waits).
  bool OnTransportChanged(const std::string& mid,
                          RtpTransport* rtp_transport,
                          DtlsTransportInternal* dtls_transport,
                          pc::MediaTransport* media_transport) override;

  // Streams announced by the RTP transport before their description
  // (network thread): carried to the signaling thread, where receive
  // tracks are created at once and wait up to 10 s for a description.
  void create_receive_stream_n(
      const std::vector<UnknownStreamEntry>& streams) override;
  void on_packet_active_stream_n(uint32_t ssrc) override;
  // Runs create_receive_stream_s on the signaling thread (invoking itself
  // there when called elsewhere).
  void create_receive_stream_u(const std::vector<UnknownStreamEntry>& streams);
  void create_receive_stream_s(const std::vector<UnknownStreamEntry>& streams);
  void on_packet_active_stream_s(uint32_t ssrc);
  // The 10 s confirmation timeout of a track created ahead (message 8);
  // `video` picks the remote list.
  void destory_packet_trigger_stream_u(bool video, uint32_t track_id);
  static constexpr int kConfirmationTimeoutMs = 10000;
  static constexpr size_t kMaxPendingConfirmation = 10;

  // rtc::MessageHandler.
  void OnMessage(rtc::Message* message) override;

 protected:
  ~NBRPeerConnection() override;

 private:
  friend class NBRPeerConnectionSdpContext;

  // The media engine's statistics record, or null without an engine.
  NBRReportManager* StatsSource() const;

  void SetIceConnectionState(int32_t state);
  RTCError ValidateIceConfiguration(const RTCConfiguration& config) const;
  void InitializePortAllocator_n(const RTCConfiguration& configuration,
                                 const ServerAddresses& stun_servers,
                                 std::vector<RelayServerConfig> turn_servers);
  // Candidate filter bits of an ICE transport type.
  static uint32_t ConvertIceTransportTypeToCandidateFilter(int32_t type);
  RTCError RefuseTrack(
      const rtc::scoped_refptr<MediaStreamTrackInterface>& track) const;
  void PostAudioVolumeReport(const rtc::Location& location);
  void StopTransceivers();
  void DeliverPacket_n(rtc::MessageData* data);
  void ClearPacketMessages();
  rtc::scoped_refptr<RtpTransceiverInterface> WrapTransceiver(
      rtc::scoped_refptr<RtpTransceiverInterface> transceiver) const;
  void ReportAudioVolume_w();
  // Worker thread: the receive track of the first stream of `media`, unless
  // it exists or ten tracks wait for confirmation.
  void CreateReceiveTrackOnAdvance(bool video,
                                   const MediaDescription* media,
                                   std::vector<TrackInfo>* made,
                                   const std::string& screen_stream_id,
                                   bool screen);

  mutable std::atomic<int> ref_count_{0};
  rtc::scoped_refptr<PeerConnectionFactory> factory_;
  rtc::scoped_refptr<FactoryContext> factory_context_;
  nbr::NBRMediaEngine* media_engine_;
  std::unique_ptr<RtcEventLog> event_log_;
  PeerConnectionObserver* observer_ = nullptr;
  FactoryOptions options_;
  RTCConfiguration configuration_;

  int32_t ice_connection_state_ = kIceConnectionNew;
  int32_t standardized_ice_connection_state_ = 0;
  int32_t connection_state_ = 0;
  int32_t ice_gathering_state_ = 0;
  bool closed_ = false;

  std::unique_ptr<AsyncResolverFactory> async_resolver_factory_;
  std::unique_ptr<PortAllocator> port_allocator_;
  std::unique_ptr<rtc::SSLCertificateVerifier> tls_cert_verifier_;
  uint32_t port_allocator_flags_ = 0;
  std::string session_id_;
  std::unique_ptr<JsepTransportController> transport_controller_;
  std::unique_ptr<RtpTransmissionManager> rtp_manager_;
  // Makes the SCTP transport of the data section; outlives the controller.
  std::unique_ptr<SctpTransportFactory> sctp_factory_;
  std::unique_ptr<DataChannelController> data_channel_controller_;
  rtc::scoped_refptr<RTCStatsCollector> stats_collector_;
  // The handler talks to the context; both go before the transports.
  std::unique_ptr<NBRPeerConnectionSdpContext> sdp_context_;
  std::unique_ptr<SdpOfferAnswerHandler> sdp_handler_;
  Nat64Settings nat64_;
  // Carry receive-stream requests and packet notices from the network
  // thread; destroying them drops the calls not yet run.
  rtc::AsyncInvoker stream_invoker_;
  rtc::AsyncInvoker network_invoker_;
  bool dtls_enabled_ = false;
  int32_t data_channel_kind_ = kDataChannelNone;
  bool return_histogram_very_quickly_ = false;
  UsagePattern usage_pattern_;
  void* audio_decode_callback_ = nullptr;
  void* audio_decode_context_ = nullptr;
  // Worker thread after SetReportAudioVolumeParameters (which waits).
  int32_t audio_volume_interval_ms_ = 0;
  int32_t audio_volume_generation_ = 0;
  std::unordered_set<uint32_t> pending_confirmation_;
  std::map<std::string, RtpTransport*> rtp_transports_;
  std::set<std::string> packet_mids_;
  std::unordered_map<std::string, int32_t> stream_subscribe_types_;
  rtc::scoped_refptr<StreamCollection> local_streams_;
  rtc::scoped_refptr<StreamCollection> remote_streams_;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_NBR_PEER_CONNECTION_H_
