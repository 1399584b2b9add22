// The transport of one m-section or one BUNDLE group: its DTLS components,
// the one RTP transport that carries its packets (plain, SDES-keyed or
// DTLS-SRTP-keyed), the RTCP-mux and SDES negotiation state and the
// transport parts of the last applied local and remote descriptions.
// Created, used and destroyed by the transport controller on its network
// thread; no locks.
#ifndef PC_JSEP_TRANSPORT_H_
#define PC_JSEP_TRANSPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "pc/dtls_srtp_transport.h"
#include "pc/dtls_transport.h"
#include "pc/dtls_transport_object.h"
#include "pc/media_transport.h"
#include "pc/rtcp_mux_filter.h"
#include "pc/rtp_transport.h"
#include "pc/session_description.h"
#include "pc/srtp_filter.h"
#include "pc/srtp_transport.h"
#include "pc/transport_description.h"

namespace vexo {

// The transport-relevant digest of one m-section. A value.
struct JsepTransportDescription {
  JsepTransportDescription();
  JsepTransportDescription(
      bool rtcp_mux_enabled,
      const std::vector<CryptoAttribute>& cryptos,
      const std::vector<int>& encrypted_header_extension_ids,
      int rtp_abs_sendtime_extension_id,
      const TransportDescription& transport_description);
  JsepTransportDescription(const JsepTransportDescription& from);
  JsepTransportDescription& operator=(const JsepTransportDescription& from);
  ~JsepTransportDescription();

  bool rtcp_mux_enabled = true;
  std::vector<CryptoAttribute> cryptos;
  std::vector<int> encrypted_header_extension_ids;
  int rtp_abs_sendtime_extension_id = -1;
  TransportDescription transport_description;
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
                std::shared_ptr<DtlsTransport> rtp_dtls_transport,
                std::shared_ptr<DtlsTransport> rtcp_dtls_transport,
                std::unique_ptr<pc::MediaTransport> media_transport);
  ~JsepTransport() override;
  JsepTransport(const JsepTransport&) = delete;
  JsepTransport& operator=(const JsepTransport&) = delete;

  // Stores the code first, then emits media_transport_state_signal.
  void OnStateChanged(int32_t state) override;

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
  DtlsTransportObject* rtp_dtls_transport() const {
    return rtp_dtls_transport_;
  }
  DtlsTransportObject* rtcp_dtls_transport() const {
    return rtcp_dtls_transport_;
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
  std::string mid_;
  bool needs_ice_restart_ = false;
  rtc::scoped_refptr<rtc::RTCCertificate> local_certificate_;
  std::unique_ptr<JsepTransportDescription> local_description_;
  std::unique_ptr<JsepTransportDescription> remote_description_;
  std::unique_ptr<RtpTransport> unencrypted_rtp_transport_;
  std::unique_ptr<SrtpTransport> sdes_transport_;
  std::unique_ptr<DtlsSrtpTransport> dtls_srtp_transport_;
  // One reference each, released in the destructor.
  DtlsTransportObject* rtp_dtls_transport_ = nullptr;
  DtlsTransportObject* rtcp_dtls_transport_ = nullptr;
  SrtpFilter srtp_filter_;
  RtcpMuxFilter rtcp_mux_filter_;
  std::optional<std::vector<int>> send_extension_ids_;
  std::optional<std::vector<int>> recv_extension_ids_;
  std::unique_ptr<pc::MediaTransport> media_transport_;
  int32_t media_transport_state_ = 0;
};

}  // namespace vexo

#endif  // PC_JSEP_TRANSPORT_H_
