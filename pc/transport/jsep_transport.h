// The transport of one m-section or one BUNDLE group: its DTLS components,
// the one RTP transport that carries its packets (plain, SDES-keyed or
// DTLS-SRTP-keyed), the RTCP-mux and SDES negotiation state and the
// transport parts of the last applied local and remote descriptions.
// Created, used and destroyed by the transport controller on its network
// thread; no locks.
#ifndef PC_TRANSPORT_JSEP_TRANSPORT_H_
#define PC_TRANSPORT_JSEP_TRANSPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "media_engine/session/media_types.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/session/session_description.h"
#include "media_engine/session/transport_description.h"
#include "media_engine/transport/rtp_transport.h"
#include "pc/dtls_srtp/dtls_srtp_transport.h"
#include "pc/dtls_srtp/dtls_transport_handle.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/dtls_srtp/rtcp_mux_filter.h"
#include "pc/dtls_srtp/srtp_filter.h"
#include "pc/dtls_srtp/srtp_transport.h"
#include "pc/ice/candidate.h"
#include "pc/ice/connection_info.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ice/port_allocator.h"
#include "pc/transport/media_transport.h"

namespace vexo {

// The transport-relevant digest of one m-section. A value.
struct JsepTransportDescription {
  JsepTransportDescription();
  JsepTransportDescription(
      bool rtcp_mux_enabled,
      const std::vector<CryptoParams>& cryptos,
      const std::vector<int>& encrypted_header_extension_ids,
      int rtp_abs_sendtime_extension_id,
      const TransportDescription& transport_description);
  JsepTransportDescription(const JsepTransportDescription& from);
  JsepTransportDescription& operator=(const JsepTransportDescription& from);
  ~JsepTransportDescription();

  bool rtcp_mux_enabled = true;
  std::vector<CryptoParams> cryptos;
  std::vector<int> encrypted_header_extension_ids;
  int rtp_abs_sendtime_extension_id = -1;
  TransportDescription transport_description;
};

// One DTLS component's figures: component (1 RTP, 2 RTCP), the negotiated
// SRTP and TLS cipher suites, the DTLS state, the received handshake record
// counts (client hello, server hello, client key exchange, server key
// exchange, session ticket) and the ICE transport's statistics.
struct TransportChannelStats {
  int component = 0;
  int32_t srtp_crypto_suite = 0;
  int32_t ssl_cipher_suite = 0;
  int32_t dtls_state = 0;
  std::vector<int32_t> handshake_counters;
  std::vector<CandidateStats> candidate_stats;
  std::vector<ConnectionInfo> connection_infos;
};

struct TransportStats {
  std::string transport_name;
  std::vector<TransportChannelStats> channel_stats;
};

class JsepTransport : public rtc::SignalReceiver,
                      public pc::MediaTransportStateObserver {
 public:
  // Takes exactly one RTP transport: the unencrypted one when given, else
  // the SDES one, else the DTLS-SRTP one; the others stay with the caller.
  JsepTransport(const std::string& mid,
                const rtc::scoped_refptr<rtc::RTCCertificate>& certificate,
                std::unique_ptr<RtpTransport>* unencrypted_rtp_transport,
                std::unique_ptr<SrtpTransport>* sdes_transport,
                std::unique_ptr<DtlsSrtpTransport>* dtls_srtp_transport,
                std::shared_ptr<DtlsTransportInternal> rtp_dtls_transport,
                std::shared_ptr<DtlsTransportInternal> rtcp_dtls_transport,
                std::unique_ptr<pc::MediaTransport> media_transport);
  ~JsepTransport() override;
  JsepTransport(const JsepTransport&) = delete;
  JsepTransport& operator=(const JsepTransport&) = delete;

  // Checks, stores and applies one side's transport parameters: ICE
  // credentials and mode, RTCP multiplexing, SDES keys or the DTLS role and
  // remote fingerprint. Errors are INVALID_PARAMETER or INVALID_STATE; what
  // stays stored after a failure depends on the step that failed.
  RTCError SetLocalTransportParams(const JsepTransportDescription& description,
                                   SdpType type);
  RTCError SetRemoteTransportParams(const JsepTransportDescription& description,
                                    SdpType type);
  // Component 1 goes to the RTP component, any other to the RTCP one.
  // Candidates before a failing one stay added.
  RTCError AddRemoteCandidates(const std::vector<Candidate>& candidates);

  void MarkIceRestartNeeded();
  bool IsIceRestartNeeded() const { return needs_ice_restart_; }
  // 0 client, 1 server; none before the RTP component has a role.
  std::optional<int32_t> GetDtlsRole() const;
  // True when every present component gave its record.
  bool GetStats(TransportStats* stats);
  void SetActiveResetSrtpParams(bool active_reset_srtp_params);

  // The media transport's state callback: stores the state first, then
  // emits media_transport_state_signal.
  void OnStateChanged(int32_t state) override;
  void OnMediaTransportState(int32_t state) { OnStateChanged(state); }

  // The DTLS-SRTP transport, else the SDES transport, else the unencrypted
  // one.
  RtpTransport* rtp_transport() const;
  DtlsTransportInternal* rtp_internal_dtls() const {
    return rtp_dtls_transport_ ? rtp_dtls_transport_->internal() : nullptr;
  }
  DtlsTransportInternal* rtcp_internal_dtls() const {
    return rtcp_dtls_transport_ ? rtcp_dtls_transport_->internal() : nullptr;
  }
  void SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
    local_certificate_ = certificate;
  }
  const std::optional<std::vector<int>>& send_extension_ids() const {
    return send_extension_ids_;
  }
  const std::optional<std::vector<int>>& recv_extension_ids() const {
    return recv_extension_ids_;
  }

  const std::string& mid() const { return mid_; }
  bool needs_ice_restart() const { return needs_ice_restart_; }
  const rtc::scoped_refptr<rtc::RTCCertificate>& local_certificate() const {
    return local_certificate_;
  }
  RtpTransport* unencrypted_rtp_transport() const {
    return unencrypted_rtp_transport_.get();
  }
  SrtpTransport* sdes_transport() const { return sdes_transport_.get(); }
  DtlsSrtpTransport* dtls_srtp_transport() const {
    return dtls_srtp_transport_.get();
  }
  DtlsTransportHandle* rtp_dtls_transport() const {
    return rtp_dtls_transport_.get();
  }
  DtlsTransportHandle* rtcp_dtls_transport() const {
    return rtcp_dtls_transport_.get();
  }
  const SrtpFilter& srtp_filter() const { return srtp_filter_; }
  SrtpFilter* mutable_srtp_filter() { return &srtp_filter_; }
  const RtcpMuxFilter& rtcp_mux_filter() const { return rtcp_mux_filter_; }
  pc::MediaTransport* media_transport() const { return media_transport_.get(); }
  int32_t media_transport_state() const { return media_transport_state_; }
  const JsepTransportDescription* local_description() const {
    return local_description_.get();
  }
  const JsepTransportDescription* remote_description() const {
    return remote_description_.get();
  }

  rtc::Signal<> rtcp_mux_active_signal;
  rtc::Signal<> media_transport_state_signal;

 private:
  bool SetRtcpMux(bool enable, SdpType type, ContentSource source);
  void ActivateRtcpMux();
  bool SetSdes(const std::vector<CryptoParams>& cryptos,
               const std::vector<int>& encrypted_extension_ids,
               SdpType type,
               ContentSource source);
  RTCError SetNegotiatedDtlsParameters(SdpType local_type);
  RTCError NegotiateDtlsRole(SdpType local_type,
                             ConnectionRole local_role,
                             ConnectionRole remote_role,
                             std::optional<int32_t>* negotiated_role) const;
  void SetIceParameters(DtlsTransportInternal* dtls,
                        const TransportDescription& description,
                        ContentSource source);
  bool GetChannelStats(DtlsTransportInternal* dtls,
                       int component,
                       TransportStats* stats);

  std::string mid_;
  bool needs_ice_restart_ = false;
  rtc::scoped_refptr<rtc::RTCCertificate> local_certificate_;
  std::unique_ptr<JsepTransportDescription> local_description_;
  std::unique_ptr<JsepTransportDescription> remote_description_;
  std::unique_ptr<RtpTransport> unencrypted_rtp_transport_;
  std::unique_ptr<SrtpTransport> sdes_transport_;
  std::unique_ptr<DtlsSrtpTransport> dtls_srtp_transport_;
  rtc::scoped_refptr<DtlsTransportHandle> rtp_dtls_transport_;
  rtc::scoped_refptr<DtlsTransportHandle> rtcp_dtls_transport_;
  SrtpFilter srtp_filter_;
  RtcpMuxFilter rtcp_mux_filter_;
  std::optional<std::vector<int>> send_extension_ids_;
  std::optional<std::vector<int>> recv_extension_ids_;
  std::unique_ptr<pc::MediaTransport> media_transport_;
  int32_t media_transport_state_ = 0;
};

}  // namespace vexo

#endif  // PC_TRANSPORT_JSEP_TRANSPORT_H_
