// The records with which peer connections are created and configured, and
// the peer connection's interface with the default bodies of its optional
// operations. Plain values; the logic that reads each field belongs to the
// peer connection, the transport controller and the port allocator.
#ifndef PC_API_PEER_CONNECTION_INTERFACE_H_
#define PC_API_PEER_CONNECTION_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/proxy_info.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/ssl_adapter.h"
#include "base/rtc/thread.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/session/rtp_parameters.h"
#include "pc/api/set_session_description_observer.h"
#include "pc/api/stats_report_callback.h"
#include "pc/data_channel/data_channel_interface.h"
#include "pc/dtls_srtp/dtls_transport_handle.h"
#include "pc/event_log/rtc_event_log.h"
#include "pc/ice/async_resolver_factory.h"
#include "pc/ice/candidate.h"
#include "pc/ice/port_allocator.h"
#include "pc/media_stream/media_stream_track.h"
#include "pc/rtp/rtp_receiver_interface.h"
#include "pc/rtp/rtp_sender_interface.h"
#include "pc/rtp/rtp_transceiver_interface.h"
#include "pc/sdp/jsep_session_description.h"
#include "stats/message_parser.h"

namespace vexo {

class CreateSessionDescriptionObserver;
class MediaStream;
class MediaStreamInterface;
class PeerConnectionObserver;
class PreIceTransportProvider;
class StatsObserver;
class StreamCollectionInterface;

struct IceServer {
  bool operator==(const IceServer& o) const {
    return server_uri == o.server_uri && server_urls == o.server_urls &&
           username == o.username && password == o.password &&
           tls_certificate_check == o.tls_certificate_check &&
           hostname == o.hostname &&
           tls_protocol_names == o.tls_protocol_names &&
           tls_curve_names == o.tls_curve_names;
  }
  std::string server_uri;
  std::vector<std::string> server_urls;
  std::string username;
  std::string password;
  int32_t tls_certificate_check = 0;
  std::string hostname;
  std::vector<std::string> tls_protocol_names;
  std::vector<std::string> tls_curve_names;
};

// The configuration of one peer connection. Unnamed settings are kept as
// reserved_* with their defaults; they are copied and compared only.
struct RTCConfiguration {
  RTCConfiguration();
  RTCConfiguration(const RTCConfiguration&);
  RTCConfiguration& operator=(const RTCConfiguration&);
  ~RTCConfiguration();
  // Every field but the proxy password (never compared in the clear).
  bool operator==(const RTCConfiguration& o) const;
  bool operator!=(const RTCConfiguration& o) const { return !(*this == o); }

  std::vector<IceServer> servers;
  // Candidate types: 1, 2, 3 select the allocator filters 4, 6, 7.
  int32_t type = 3;
  // 1: max bundle.
  int32_t bundle_mode = 0;
  // 1: RTCP multiplexing required.
  int32_t rtcp_mux_mode = 1;
  std::vector<rtc::scoped_refptr<rtc::RTCCertificate>> certificates;
  int32_t candidate_pool_size = 0;
  bool ipv6_disabled = false;
  bool ipv6_on_wifi_disabled = false;
  int32_t ipv6_network_limit = 5;
  bool link_local_disabled = false;
  bool use_rtp_data_channel = false;
  std::optional<int32_t> reserved_12;
  std::optional<bool> reserved_13;
  std::optional<bool> enable_dtls_srtp;
  int32_t tcp_candidates_mode = 0;
  int32_t high_cost_network_gathering = 0;
  int32_t reserved_17 = 50;
  bool reserved_18 = false;
  int32_t reserved_19 = 0;
  bool reserved_20 = false;
  // Milliseconds; -1 unset.
  int32_t ice_receiving_timeout = -1;
  int32_t backup_connection_ping_interval = -1;
  // 1: gather continually.
  int32_t continual_gathering_policy = 0;
  bool ping_most_likely_connection = false;
  bool reserved_25 = false;
  bool reserved_26 = true;
  bool reserved_27 = false;
  bool reserved_28 = true;
  bool reserved_29 = false;
  bool reserved_30 = false;
  int32_t reserved_31 = 1000;
  int32_t reserved_32 = 5000;
  bool prune_turn_ports = false;
  bool presume_writable_when_fully_relayed = false;
  bool reserved_35 = true;
  bool reserved_36 = true;
  std::optional<int32_t> ping_interval_strong;
  std::optional<int32_t> ping_interval_weak;
  std::optional<int32_t> ping_interval_floor;
  std::optional<int32_t> unwritable_after;
  std::optional<int32_t> unwritable_check_count;
  std::optional<int32_t> inactive_timeout;
  std::optional<int32_t> media_silence_timeout;
  std::optional<int32_t> socket_recv_buffer;
  std::optional<int32_t> socket_send_buffer;
  std::optional<int32_t> stun_keepalive_interval;
  bool renominate_when_prflx_change = false;
  std::optional<int32_t> stable_writable_connection_ping_interval;
  std::optional<int32_t> weak_or_stabilizing_writable_connection_ping_interval;
  // (minimum, maximum) milliseconds.
  std::optional<std::pair<int32_t, int32_t>> ice_regather_interval_range;
  void* turn_message_hook = nullptr;  // Not owned.
  std::optional<int32_t> preferred_network_kind;
  int32_t reserved_54 = 0;
  bool active_reset_srtp_params = false;
  bool media_transport = false;
  bool media_transport_for_data_channels = false;
  std::optional<CryptoOptions> crypto_options;
  bool reserved_59 = false;
  bool unreliable_as_writable = false;
  int32_t reserved_61 = -1;
  std::string reserved_62;
  std::string reserved_63;
  std::string transport_tag;
  // The password stays in its protected holder and never reaches a log.
  rtc::ProxyInfo proxy;
  bool nat64_translation = false;
  int64_t reserved_67 = 0;
  int64_t reserved_68 = 0;
  std::string nat64_prefix;
  std::string reserved_70;
  // 0 Plan B (the session mux's default), 1 Unified Plan.
  int32_t sdp_semantics = 0;
};

// Refuses a regather range with gathering once (INVALID_PARAMETER).
RTCError ValidateConfiguration(const RTCConfiguration& config);

struct PeerConnectionDependencies {
  explicit PeerConnectionDependencies(PeerConnectionObserver* observer);
  PeerConnectionDependencies(PeerConnectionDependencies&&);
  PeerConnectionDependencies& operator=(PeerConnectionDependencies&&);
  ~PeerConnectionDependencies();

  PeerConnectionObserver* observer = nullptr;  // Not owned.
  std::unique_ptr<PortAllocator> allocator;
  std::unique_ptr<AsyncResolverFactory> address_resolver_factory;
  std::unique_ptr<rtc::RTCCertificateGenerator> certificate_maker;
  std::unique_ptr<rtc::SSLCertificateVerifier> tls_cert_verifier;
  // The session layer's pre-ICE transports (the signaling connection's),
  // handed on to the transport controller; not owned.
  PreIceTransportProvider* pre_ice_transport_provider = nullptr;
};

// The session mux's name for what it hands a new peer connection.
using PeerConnectionComponents = PeerConnectionDependencies;

struct MediaTransportSettings {
  int32_t caller_role = 0;
  // 32 octets derived at run time; never logged.
  std::optional<std::string> keying_material;
  void* event_log = nullptr;  // Not owned.
};

struct MediaTransportSendParams {
  int32_t type = 0;
  bool ordered = false;
  std::optional<int32_t> retransmit_limit;
  std::optional<int32_t> retransmit_time_limit_ms;
};

struct RtpTransceiverInit {
  // 0: send and receive.
  int32_t direction = 0;
  std::vector<std::string> stream_ids;
  std::vector<RtpEncodingParameters> send_encodings;
};

// The older bit rate record of SetBitrate.
struct BitrateParameters {
  std::optional<int> min_bitrate_bps;
  std::optional<int> current_bitrate_bps;
  std::optional<int> max_bitrate_bps;
};

// What SetReportAudioVolumeParameters takes: the report interval.
struct ReportAudioVolumeParameters {
  int32_t interval_ms = 0;
};

// The options of CreateOffer. The receive counts: -1 unset, 0 no, 1 yes.
struct OfferAnswerOptions {
  int32_t offer_to_receive_video = -1;
  int32_t offer_to_receive_audio = -1;
  bool voice_activity_detection = true;
  bool ice_restart = false;
  bool use_rtp_mux = true;
  int32_t num_simulcast_layers = 1;
};

// The settings of one send layer: a subset of the fields of an
// RtpEncodingParameters, each going to the encoding field of the same name.
struct SendLayer {
  std::optional<int> max_bitrate_bps;
  std::optional<int> max_framerate;
  bool active = true;
  std::optional<int> width;
  std::optional<int> height;
  std::optional<int> stream_setting_0;
  std::optional<int> stream_setting_1;
  std::optional<int> layer_setting_0;
  std::optional<int> layer_setting_1;
  std::optional<int> layer_setting_2;
  std::optional<int> layer_setting_3;
  std::optional<bool> layer_flag_0;
  std::optional<bool> layer_flag_1;
  // "H264", "VexoVC1" or "Auto".
  std::string codec_name;
  std::optional<int> stream_mode;
  std::optional<int> degradation_preference;
  std::optional<bool> engine_flag;
  // The sub-stream layer this entry configures; copied only for an entry of
  // extra_layers.
  std::optional<int> layer_index;
};

// What a sender is created with: its layers (one per simulcast layer), the
// second list of layers (Plan B video only) and the audio m-line mode (audio
// only; unset means 1).
struct SendTrackInit {
  std::vector<SendLayer> layers;
  std::vector<SendLayer> extra_layers;
  std::optional<uint8_t> mline_mode;
};

// One stream's entry of a remote audio volume report.
struct RemoteAudioVolumeEntry {
  std::string stream_id;
  std::string track_id;
  // 0 to 32767.
  int32_t raw_volume = 0;
  int32_t value = 0;
  // 1028 octets, owned by the report's producer; may be null.
  const uint8_t* spectrum = nullptr;
  int32_t voice_activity = 0;
};

struct RemoteAudioVolumeReport {
  std::vector<RemoteAudioVolumeEntry> entries;
  std::vector<RemoteAudioVolumeEntry> other_entries;
  int32_t value = 0;
  // Raw total of the remote volumes.
  int32_t total_raw_volume = 0;
};

// The notifications a peer connection sends to its one observer. Every
// operation has an empty default.
class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void OnSignalingChange(int32_t /*state*/) {}
  virtual void OnAddStream(rtc::scoped_refptr<MediaStream> /*stream*/) {}
  virtual void OnRemoveStream(rtc::scoped_refptr<MediaStream> /*stream*/) {}
  virtual void OnRenegotiationNeeded() {}
  // 0 new .. 6 closed.
  virtual void OnIceConnectionChange(int32_t /*state*/) {}
  // Index into the extended state names (0 to 8) and a value.
  virtual void OnIceStateReport(int32_t /*index*/, int32_t /*value*/) {}
  // 0 new, 1 gathering, 2 complete.
  virtual void OnIceGatheringChange(int32_t /*state*/) {}
  virtual void OnAddTrack(
      rtc::scoped_refptr<RtpReceiverInterface> /*receiver*/,
      const std::vector<rtc::scoped_refptr<MediaStream>>& /*streams*/) {}
  virtual void OnRemoveTrack(
      rtc::scoped_refptr<RtpReceiverInterface> /*receiver*/) {}
  virtual void OnRemoteAudioVolume(const RemoteAudioVolumeReport& /*report*/) {}

  // The peer connection's own notifications. Those with a counterpart above
  // (the names the session mux implements) reach it by default.
  virtual void OnSignalingStateChanged(int32_t state) {
    OnSignalingChange(state);
  }
  virtual void OnStreamAdded(rtc::scoped_refptr<MediaStreamInterface> /*s*/) {}
  virtual void OnStreamRemoved(rtc::scoped_refptr<MediaStreamInterface> /*s*/) {
  }
  // A data channel the remote side opened (by its description or an OPEN
  // message), handed out as its proxy on the signaling thread.
  virtual void OnRemoteDataChannel(
      rtc::scoped_refptr<DataChannelInterface> /*channel*/) {}
  virtual void OnNegotiationNeeded() { OnRenegotiationNeeded(); }
  // 0 new, 1 checking, 2 connected, 3 completed, 4 failed, 5 disconnected,
  // 6 closed.
  virtual void OnIceConnectionStateChanged(int32_t state) {
    OnIceConnectionChange(state);
  }
  virtual void OnStandardizedIceStateChanged(int32_t /*state*/) {}
  // The transport controller's aggregate state; 5 closed.
  virtual void OnPeerConnectionStateChanged(int32_t /*state*/) {}
  virtual void OnIceMediaStateChanged(bool /*connected*/, int64_t /*detail*/) {}
  virtual void OnIceGatheringStateChanged(int32_t state) {
    OnIceGatheringChange(state);
  }
  virtual void OnCandidateGathered(const IceCandidateInterface* /*candidate*/) {
  }
  virtual void OnCandidatesRemoved(
      const std::vector<Candidate>& /*candidates*/) {}
  // A receiver of a transceiver that started receiving, with its streams.
  virtual void OnTrackAdded(
      rtc::scoped_refptr<RtpReceiverInterface> receiver,
      const std::vector<rtc::scoped_refptr<MediaStream>>& streams) {
    OnAddTrack(std::move(receiver), streams);
  }
  // A transceiver whose remote description made it receive; told just
  // before OnTrackAdded of its receiver.
  virtual void OnTransceiverReceiving(
      rtc::scoped_refptr<RtpTransceiverInterface> /*transceiver*/) {}
  virtual void OnTrackRemoved(rtc::scoped_refptr<RtpReceiverInterface> r) {
    OnRemoveTrack(std::move(r));
  }
  virtual void OnUsagePatternMatched(int32_t /*usage_bits*/) {}
  virtual void OnAudioVolumeReport(const RemoteAudioVolumeReport& report) {
    OnRemoteAudioVolume(report);
  }
};

// The optional operations of the peer connection, with their defaults.
// The two pairs that default to each other (RemoveTrack and RemoveTrackNew,
// the two SetBitrate forms) end in one default that reports the operation
// unsupported, so a class that overrides neither cannot recurse.
class PeerConnectionInterface : public rtc::RefCountInterface {
 public:
  // Peer connection state "failed".
  static constexpr int32_t kFailedState = 4;

  virtual int OnPacketReceived(const char* /*data*/, size_t /*len*/) {
    return 0;
  }
  // The local and remote streams; null unless overridden.
  virtual rtc::scoped_refptr<StreamCollectionInterface> local_streams();
  virtual rtc::scoped_refptr<StreamCollectionInterface> remote_streams();
  // A packet for the RTP transport of `mid`; false when it has none.
  virtual bool OnPacketReceived(const uint8_t* /*data*/,
                                uint64_t /*len*/,
                                const std::string& /*mid*/) {
    return false;
  }
  virtual bool AddStream(MediaStreamInterface* /*stream*/) { return false; }
  // Unsupported unless overridden ("Not implemented").
  virtual RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids);
  virtual void UpgradeVideoStream() {}
  virtual void DowngradeVideoStream() {}
  // Calls RemoveTrackNew.
  virtual bool RemoveTrack(RtpSenderInterface* sender);
  // Unsupported unless overridden ("Not implemented").
  virtual RTCError RemoveTrackNew(RtpSenderInterface* sender);
  // Each form fails with INTERNAL_ERROR ("not implemented") unless
  // overridden; none calls another.
  virtual RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
  AddTransceiver(rtc::scoped_refptr<MediaStreamTrackInterface> track);
  virtual RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
  AddTransceiver(rtc::scoped_refptr<MediaStreamTrackInterface> track,
                 const RtpTransceiverInit& init);
  virtual RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
  AddTransceiver(MediaType media_type);
  virtual RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
  AddTransceiver(MediaType media_type, const RtpTransceiverInit& init);
  virtual rtc::scoped_refptr<RtpSenderInterface> CreateSender(
      const std::string& /*kind*/,
      const std::string& /*stream_id*/) {
    return nullptr;
  }
  virtual std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders()
      const {
    return {};
  }
  virtual std::vector<rtc::scoped_refptr<RtpReceiverInterface>> GetReceivers()
      const {
    return {};
  }
  virtual std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>
  GetTransceivers() const {
    return {};
  }
  // The legacy statistics request: always false, nobody is called.
  virtual bool GetStats(StatsObserver* /*observer*/,
                        MediaStreamTrackInterface* /*track*/,
                        int32_t /*level*/) {
    return false;
  }
  // A new data channel (its proxy); null on failure or unless overridden.
  virtual rtc::scoped_refptr<DataChannelInterface> CreateDataChannel(
      const std::string& /*label*/,
      const DataChannelInit* /*config*/) {
    return nullptr;
  }
  // Drops the peer connection's cached statistics; the proxy keeps this
  // empty body (not marshalled).
  virtual void DropCachedStats() {}
  // The statistics requests do nothing unless overridden: the callback is
  // never called.
  virtual void GetStats(StatsReportCallback* /*callback*/) {}
  virtual void GetStats(rtc::scoped_refptr<RtpSenderInterface> /*selector*/,
                        rtc::scoped_refptr<StatsReportCallback> /*callback*/) {}
  virtual void GetStats(rtc::scoped_refptr<RtpReceiverInterface> /*selector*/,
                        rtc::scoped_refptr<StatsReportCallback> /*callback*/) {}
  virtual const SessionDescriptionInterface* current_local_description() const {
    return nullptr;
  }
  virtual const SessionDescriptionInterface* current_remote_description()
      const {
    return nullptr;
  }
  virtual const SessionDescriptionInterface* pending_local_description() const {
    return nullptr;
  }
  virtual const SessionDescriptionInterface* pending_remote_description()
      const {
    return nullptr;
  }
  virtual SessionDescriptionInterface* mutable_remote_description() {
    return nullptr;
  }
  virtual RTCConfiguration GetConfiguration() { return RTCConfiguration(); }
  virtual bool SetConfiguration(const RTCConfiguration& /*config*/) {
    return false;
  }
  virtual bool SetConfiguration(const RTCConfiguration& /*config*/,
                                RTCError* /*error*/) {
    return false;
  }
  // Not owned. False unless overridden.
  virtual bool AddIceCandidate(const IceCandidateInterface* /*candidate*/) {
    return false;
  }
  virtual bool RemoveIceCandidates(
      const std::vector<Candidate>& /*candidates*/) {
    return false;
  }
  // Converts and calls the BitrateParameters form.
  virtual RTCError SetBitrate(const BitrateSettings& bitrate);
  // Unsupported unless overridden ("Not implemented").
  virtual RTCError SetBitrate(const BitrateParameters& bitrate);
  // Not virtual and not marshalled: builds the settings record and calls
  // SetBitrate on the same object (so a proxy marshals that call).
  RTCError SetBitrateRange(std::optional<int> min_bitrate_bps,
                           std::optional<int> start_bitrate_bps,
                           std::optional<int> max_bitrate_bps);
  virtual void SetReportAudioVolumeParameters(
      const ReportAudioVolumeParameters& /*parameters*/) {}
  virtual void SetAudioPlayout(bool /*playout*/) {}
  virtual void SetAudioRecording(bool /*recording*/) {}
  // The DTLS transport object of the mid's transport (the one its senders
  // and receivers hold), or null when the mid has none.
  virtual rtc::scoped_refptr<DtlsTransportHandle> LookupDtlsTransportByMid(
      const std::string& /*mid*/) {
    return nullptr;
  }
  // 0 new .. 6 closed (see PeerConnectionObserver).
  virtual int32_t ice_connection_state() { return 0; }
  virtual int32_t standardized_ice_connection_state() { return kFailedState; }
  virtual int32_t peer_connection_state() { return kFailedState; }
  virtual bool StartRtcEventLog(int /*file_handle*/,
                                int64_t /*max_size_bytes*/) {
    return false;
  }
  // The output is released when logging does not start.
  virtual bool StartRtcEventLog(std::unique_ptr<RtcEventLogOutput> /*output*/,
                                int64_t /*output_period_ms*/) {
    return false;
  }
  virtual void StopRtcEventLog() {}
  // 0 new, 1 gathering, 2 complete.
  virtual int32_t ice_gathering_state() { return 0; }
  // Answered without marshalling; null unless overridden.
  virtual rtc::Thread* signaling_thread() const { return nullptr; }
  // Has no effect; `desc` stays the caller's.
  virtual void SetRemoteDescriptionDiff(
      SetSessionDescriptionObserver* /*observer*/,
      SessionDescriptionInterface* /*desc*/,
      const std::string& /*text*/) {}
  // Two opaque values the receive path hands back with decoded audio.
  // Ownership of `desc` passes: the default releases it and tells nobody.
  virtual void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                                    SessionDescriptionInterface* desc,
                                    const std::string& text);
  virtual void SetRemoteDescription(
      std::unique_ptr<SessionDescriptionInterface> /*desc*/,
      rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> /*observer*/,
      const std::string& /*text*/) {}
  virtual void SetAudioDecodeCallback(void* /*callback*/, void* /*context*/) {}
  virtual void RemoveRecvStreamByMsid(std::string /*msid*/) {}
  virtual void RescaleRecvStreamVolumeByMsid(std::string /*msid*/,
                                             double /*volume_rescale*/,
                                             int32_t /*fade_in_interval*/) {}
  // `direction`: 0 sendrecv, 1 sendonly, 2 recvonly, 3 inactive.
  virtual void SetStreamDirection(const std::vector<std::string>& /*msids*/,
                                  int32_t /*direction*/) {}
  virtual void SetConnId(const std::string& /*conn_id*/) {}
  virtual void DestroyAllTransports() {}

  // Offer/answer steps of a peer connection shared by several streams.
  // Unless overridden CreateOffer and SetLocalDescription fail through the
  // observer ("Not implemented"); SetLocalDescription releases `desc`.
  virtual void CreateOffer(CreateSessionDescriptionObserver* observer,
                           const OfferAnswerOptions& options);
  virtual void CreateAnswer(CreateSessionDescriptionObserver* observer,
                            const OfferAnswerOptions& options);
  virtual void SetLocalDescription(SetSessionDescriptionObserver* observer,
                                   SessionDescriptionInterface* desc);
  virtual const SessionDescriptionInterface* local_description() const {
    return nullptr;
  }
  virtual const SessionDescriptionInterface* remote_description() const {
    return nullptr;
  }
  // 0 stable, 1 have-local-offer, other values the later states.
  virtual int32_t signaling_state() { return 0; }
  // Calls the two-argument AddTrack unless overridden.
  virtual RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const SendTrackInit& init,
      const std::vector<std::string>& stream_ids);
  virtual void RemoveStream(MediaStream* /*stream*/) {}
  // `type`: 0 auto, 1 hardware, 2 software decoding.
  virtual void SetStreamSubscribeType(const std::string& /*stream_id*/,
                                      int32_t /*type*/) {}
  virtual void OnVideoSubscribeStatusUpdated(const std::string& /*stream_id*/,
                                             bool /*subscribed*/) {}
  // The statistics request of the system's own form; the callback is never
  // called unless overridden.
  virtual void GetVexoStats(const std::string& /*argument*/,
                            StatsReportCallback* /*callback*/) {}
  virtual void Close() {}

 protected:
  ~PeerConnectionInterface() override = default;
};

}  // namespace vexo

#endif  // PC_API_PEER_CONNECTION_INTERFACE_H_
