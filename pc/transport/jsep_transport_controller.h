// Turns the session descriptions a peer connection applies into transports:
// one JsepTransport per m-section or BUNDLE group, each mid mapped to the
// transport that carries it, the peer connection told of every change of
// that mapping. It builds the ICE, DTLS and RTP-level transports of each
// JsepTransport (through the pre-ICE connection when one is given), carries
// the certificate, ICE role and ICE configuration to them, folds their
// states into the aggregate ICE, peer-connection and gathering states, and
// moves a JsepTransport to another DTLS transport when the media path
// switches between the server and a direct peer.
//
// Threads: owned by the peer connection. Every object below it lives on the
// network thread; the public operations may be called from any thread and
// run there by a synchronous invoke. The lookups by mid run on the calling
// thread without a lock. Events for the peer connection are posted to the
// signaling thread in order and dropped when the controller goes first;
// DtlsHandshakeError and MediaTransportStateChanged are raised on the
// network thread.
#ifndef PC_TRANSPORT_JSEP_TRANSPORT_CONTROLLER_H_
#define PC_TRANSPORT_JSEP_TRANSPORT_CONTROLLER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/async_invoker.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/thread.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/session_description.h"
#include "media_engine/transport/nbr_net_reliable_message_node.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/event_log/rtc_event_log.h"
#include "pc/ice/async_resolver_factory.h"
#include "pc/ice/candidate.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ice/port_allocator.h"
#include "pc/transport/jsep_transport.h"
#include "pc/transport/media_transport.h"

namespace vexo {

class PreIceTransportProvider;

// The controller's aggregate states (values as carried in its events).
enum AggregateIceConnectionState : int32_t {
  kAggregateIceConnecting = 0,
  kAggregateIceFailed = 1,
  kAggregateIceConnected = 2,
  kAggregateIceCompleted = 3,
};
enum PeerConnectionState : int32_t {
  kPeerConnectionNew = 0,
  kPeerConnectionConnecting = 1,
  kPeerConnectionConnected = 2,
  kPeerConnectionDisconnected = 3,
  kPeerConnectionFailed = 4,
};
// Published ICE connection states of the aggregate: new 0, checking 1,
// connected 2, completed 3, failed 4, disconnected 5, closed 6.
enum StandardIceConnectionState : int32_t {
  kStandardIceConnectionNew = 0,
  kStandardIceConnectionChecking = 1,
  kStandardIceConnectionConnected = 2,
  kStandardIceConnectionCompleted = 3,
  kStandardIceConnectionFailed = 4,
  kStandardIceConnectionDisconnected = 5,
  kStandardIceConnectionClosed = 6,
};

// What the aggregate update reads of one DTLS component and its ICE
// transport.
struct ComponentStates {
  int32_t channel_state = kIceTransportInit;
  int32_t standard_ice_state = 0;
  int32_t dtls_state = kDtlsNew;
  bool strong_writable = false;
  int32_t ice_role = ICEROLE_CONTROLLING;
  int32_t gathering_state = kIceGatheringNew;
};

struct AggregateStates {
  int32_t ice_connection_state = kAggregateIceConnecting;
  int32_t standard_ice_connection_state = 0;
  int32_t peer_connection_state = kPeerConnectionNew;
  int32_t gathering_state = kIceGatheringNew;
};

// Folds the components (and the states of the media transports present)
// into the four aggregate states.
AggregateStates ComputeAggregateStates(
    const std::vector<ComponentStates>& components,
    const std::vector<int32_t>& media_transport_states);

class JsepTransportController : public rtc::SignalReceiver,
                                public RtpDemuxEventCallback {
 public:
  // The peer connection's side: told of every change of the mid to
  // transport mapping, with all null when a mid loses its transport.
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual bool OnTransportChanged(const std::string& mid,
                                    RtpTransport* rtp_transport,
                                    DtlsTransportInternal* dtls_transport,
                                    pc::MediaTransport* media_transport) = 0;
    // Receive pipelines wanted for streams that wait or were announced.
    virtual void create_receive_stream_n(
        const std::vector<ReceiveStreamInfo>& streams) {
      (void)streams;
    }
    // Packets arrive for an SSRC without a live receive stream.
    virtual void on_packet_active_stream_n(uint32_t ssrc) { (void)ssrc; }
  };

  enum BundlePolicy : int32_t {
    kBundlePolicyBalanced = 0,
    kBundlePolicyMaxBundle = 1,
    kBundlePolicyMaxCompat = 2,
  };
  enum RtcpMuxPolicy : int32_t {
    kRtcpMuxPolicyNegotiate = 0,
    kRtcpMuxPolicyRequire = 1,
  };

  using IceTransportCreator = std::function<std::unique_ptr<
      IceTransportInternal>(const std::string& transport_name, int component)>;
  using DtlsTransportCreator =
      std::function<std::shared_ptr<DtlsTransportInternal>(
          std::unique_ptr<IceTransportInternal> ice_transport,
          const CryptoOptions& crypto_options)>;

  struct Config {
    // A local description that restarts ICE re-determines the ICE role.
    bool redetermine_role_on_ice_restart = true;
    int ssl_max_version = 0;
    CryptoOptions crypto_options;
    int32_t bundle_policy = kBundlePolicyBalanced;
    int32_t rtcp_mux_policy = kRtcpMuxPolicyRequire;
    // Unencrypted RTP transports even for sections with SDES lines; an
    // explicit setting, off by default.
    bool disable_encryption = false;
    // External authentication on SDES and DTLS-SRTP transports; also turns
    // on the absolute send time extension id.
    bool enable_external_auth = false;
    PreIceTransportProvider* pre_ice_transport_provider = nullptr;
    Observer* transport_observer = nullptr;
    bool active_reset_srtp_params = false;
    RtcEventLog* event_log = nullptr;
    bool rtp_transport_flags[3] = {false, false, false};
    pc::MediaTransportFactory* media_transport_factory = nullptr;
    std::string conn_id;
    // How ICE and DTLS transports are made without a pre-ICE provider;
    // unset: the ICE channel over the port allocator and the DTLS
    // transport over it.
    IceTransportCreator ice_transport_creator;
    DtlsTransportCreator dtls_transport_creator;
  };

  JsepTransportController(rtc::Thread* signaling_thread,
                          rtc::Thread* network_thread,
                          PortAllocator* port_allocator,
                          AsyncResolverFactory* async_resolver_factory,
                          const Config& config);
  ~JsepTransportController() override;
  JsepTransportController(const JsepTransportController&) = delete;
  JsepTransportController& operator=(const JsepTransportController&) = delete;

  // Descriptions. A failing m-section ends the application there; earlier
  // sections stay applied. The description must outlive the next call.
  RTCError SetLocalDescription(SdpType type,
                               const SessionDescription* description);
  RTCError SetRemoteDescription(SdpType type,
                                const SessionDescription* description);

  // Lookups by mid, on the calling thread; null (pending) when the mid has
  // no transport.
  RtpTransport* GetRtpTransport(const std::string& mid) const;
  DtlsTransportInternal* GetDtlsTransport(const std::string& mid) const;
  // A new reference, or null.
  rtc::scoped_refptr<DtlsTransportHandle> GetDtlsTransportHandle(
      const std::string& mid) const;
  // The DTLS transport object of the mid's transport (a new reference), read
  // on the network thread; null when the mid has no transport.
  rtc::scoped_refptr<DtlsTransportHandle> LookupDtlsTransportByMid(
      const std::string& mid) const;
  pc::MediaTransport* GetMediaTransport(const std::string& mid) const;
  int32_t GetMediaTransportState(const std::string& mid) const;

  // Transport-wide operations.
  void SetIceConfig(const IceConfig& config);
  void MaybeStartGathering();
  // False when a certificate is held already or the given one is null.
  bool SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate);
  rtc::scoped_refptr<rtc::RTCCertificate> GetLocalCertificate(
      const std::string& transport_name) const;
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(
      const std::string& transport_name) const;
  std::optional<int32_t> GetDtlsRole(const std::string& mid) const;
  RTCError AddRemoteCandidates(const std::string& transport_name,
                               const std::vector<Candidate>& candidates);
  RTCError RemoveRemoteCandidates(const std::vector<Candidate>& candidates);
  bool GetStats(const std::string& transport_name, TransportStats* stats);
  void SetActiveResetSrtpParams(bool active_reset_srtp_params);
  void set_rtp_transport_config(bool first, bool second);
  void SetTransportsEnabled(bool enabled);
  void SetConnId(const std::string& conn_id);
  void SetMediaTransportFactory(pc::MediaTransportFactory* factory);
  void MarkAllIceRestartNeeded();
  bool IsIceRestartNeeded(const std::string& transport_name) const;
  std::shared_ptr<nbr::NBRReliableMessageObserver> GetReliableMessageObserver()
      const;
  void DestroyAllTransports();

  // Switching the media path: what a DTLS transport's switch request and
  // path notification run (the P2P session drives both).
  void OnSwitchDtlsTransport(
      DtlsTransportInternal* old_transport,
      std::shared_ptr<DtlsTransportInternal> new_transport);
  // Kind 1: the direct peer path; any other: the server path.
  void OnRtpTransportSwitched(int32_t kind);
  // A DTLS transport is going away.
  void OnDtlsTransportDestroyed(DtlsTransportInternal* transport);
  // ICE transport notifications not raised as signals by every ICE
  // transport.
  void OnIceCandidateGathered(IceTransportInternal* ice,
                              const Candidate& candidate);
  void OnIceCandidatesRemoved(IceTransportInternal* ice,
                              const std::vector<Candidate>& candidates);
  void OnIceUnreliableWithMedia(IceTransportInternal* ice,
                                int code,
                                int64_t ms_since_last_data);

  // The demux requests of every RTP-level transport, passed on to the
  // transport observer.
  void CreateReceiveStreams(
      const std::vector<ReceiveStreamInfo>& streams) override;
  void OnPacketActiveStream(uint32_t ssrc) override;

  // Held state, for the peer connection and tests.
  int32_t ice_role() const { return ice_role_; }
  uint64_t ice_tiebreaker() const { return ice_tiebreaker_; }
  std::optional<bool> initial_offerer() const { return initial_offerer_; }
  const ContentGroup* bundle_group() const {
    return bundle_group_ ? &*bundle_group_ : nullptr;
  }
  bool p2p_mode() const { return p2p_mode_; }
  const AggregateStates& aggregate_states() const { return states_; }
  const Config& config() const { return config_; }
  // Transport names in order.
  std::vector<std::string> transport_names() const;
  JsepTransport* GetJsepTransportByName(const std::string& name) const;
  JsepTransport* GetJsepTransportForMid(const std::string& mid) const;

  // Events; all but the last two are posted to the signaling thread.
  rtc::Signal<int32_t> IceConnectionStateChanged;
  rtc::Signal<int32_t> ConnectionStateChanged;
  rtc::Signal<int32_t> StandardIceConnectionStateChanged;
  rtc::Signal<int32_t> IceGatheringStateChanged;
  rtc::Signal<int, int64_t> IceMediaStateChanged;
  rtc::Signal<const std::string&, const std::vector<Candidate>&>
      IceCandidatesGathered;
  rtc::Signal<const std::vector<Candidate>&> IceCandidatesRemoved;
  rtc::Signal<bool> RtpTransportSwitched;
  rtc::Signal<int> DtlsHandshakeError;
  rtc::Signal<> MediaTransportStateChanged;

 private:
  RTCError ApplyDescription_n(bool local,
                              SdpType type,
                              const SessionDescription* description);
  RTCError ValidateAndMaybeUpdateBundleGroup(
      bool local,
      SdpType type,
      const SessionDescription* description);
  std::vector<int> GetEncryptedHeaderExtensionIds(
      const SessionContent& content) const;
  int GetRtpAbsSendTimeHeaderExtensionId(const SessionContent& content) const;
  RTCError MaybeCreateJsepTransport(bool local, const SessionContent& content);
  std::unique_ptr<pc::MediaTransport> MaybeCreateMediaTransport(
      bool local,
      const SessionContent& content,
      IceTransportInternal* ice_transport);
  std::unique_ptr<IceTransportInternal> CreateIceTransport(
      const std::string& name,
      int component);
  std::shared_ptr<DtlsTransportInternal> CreateDtlsTransport(
      std::unique_ptr<IceTransportInternal> ice_transport);
  // Under an answer that moved the BUNDLE tag off a rejected section, the
  // transport of the old tag is kept under the new one (network thread).
  RTCError MoveTransportToNewBundleTag(
      const std::optional<std::string>& previous_tag,
      bool local,
      SdpType type,
      const SessionDescription* description);
  void HandleRejectedContent(const SessionContent& content);
  bool HandleBundledContent(const SessionContent& content);
  bool SetTransportForMid(const std::string& mid, JsepTransport* transport);
  void RemoveTransportForMid(const std::string& mid);
  void MaybeDestroyJsepTransport(const std::string& name);
  int32_t DetermineIceRole(JsepTransport* transport,
                           const TransportDescription& transport_info,
                           SdpType type,
                           bool local) const;
  void SetIceRoleOnAll(int32_t role);
  std::vector<DtlsTransportInternal*> GetDtlsTransports() const;
  void ConnectDtlsTransport(DtlsTransportInternal* dtls);
  void DisconnectDtlsTransport(DtlsTransportInternal* dtls);
  void OnDtlsSrtpStateChange();
  void DestroyAllTransports_n();
  static RTCError VerifyCandidates(const std::vector<Candidate>& candidates);

  // Signal handlers.
  void OnDtlsWritableState(PacketTransport* transport);
  void OnDtlsReceivingState(PacketTransport* transport);
  void OnDtlsHandshakeError(int error);
  void OnIceGatheringState(IceTransportInternal* ice);
  void OnIceRoleConflict(IceTransportInternal* ice);
  void OnIceStateChanged(IceTransportInternal* ice);
  void OnRtcpMuxActivated();
  void OnJsepMediaTransportState();
  void UpdateAggregateStates_n();

  rtc::Thread* const signaling_thread_;
  rtc::Thread* const network_thread_;
  PortAllocator* const port_allocator_;
  AsyncResolverFactory* const async_resolver_factory_;
  Config config_;

  std::map<std::string, std::unique_ptr<JsepTransport>>
      jsep_transports_by_name_;
  std::map<std::string, JsepTransport*> mid_to_transport_;
  const SessionDescription* local_desc_ = nullptr;
  const SessionDescription* remote_desc_ = nullptr;
  std::optional<ContentGroup> bundle_group_;
  IceConfig ice_config_;
  int32_t ice_role_ = ICEROLE_CONTROLLING;
  uint64_t ice_tiebreaker_;
  std::optional<bool> initial_offerer_;
  rtc::scoped_refptr<rtc::RTCCertificate> certificate_;
  std::shared_ptr<nbr::NBRReliableMessageObserver> reliable_message_observer_;
  AggregateStates states_;
  bool p2p_mode_ = false;
  // Declared last: destroyed first, so no posted event outlives the rest.
  rtc::AsyncInvoker invoker_;
};

}  // namespace vexo

#endif  // PC_TRANSPORT_JSEP_TRANSPORT_CONTROLLER_H_
