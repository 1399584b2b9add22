// The SRTP transport whose keys come from a DTLS handshake (DTLS-SRTP, RFC
// 5764). It watches the DTLS transports of its RTP and RTCP components; once
// they are connected and writable it exports the keying material, splits it
// into the client and server keys and salts (RFC 5764 4.2) and installs them,
// and it drops the keys whenever a DTLS transport leaves the connected state
// or another RTP DTLS transport is handed over. Every RTP key installation is
// reported to the network event sink as "dtls_handshake_done".
//
// Keying material lives only in wiped buffers and never reaches a log line.
// Lives on the network thread of its DTLS transports; no locks.
#ifndef PC_DTLS_SRTP_DTLS_SRTP_TRANSPORT_H_
#define PC_DTLS_SRTP_DTLS_SRTP_TRANSPORT_H_

#include <optional>
#include <vector>

#include "base/rtc/sigslot.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/dtls_srtp/srtp_transport.h"
#include "pc/dtls_srtp/wiped_key_buffer.h"

namespace vexo {

class DtlsSrtpTransport : public SrtpTransport {
 public:
  explicit DtlsSrtpTransport(bool rtcp_mux_enabled);
  ~DtlsSrtpTransport() override;

  // Keys come from DTLS only: both fail with UNSUPPORTED_OPERATION.
  RTCError SetSrtpSendKey(const CryptoParams& params) override;
  RTCError SetSrtpReceiveKey(const CryptoParams& params) override;
  void SetRtcpMuxEnabled(bool enable) override;

  // Either may be null. A different RTP DTLS transport (or the same one
  // with active reset) drops the current keys first.
  void SetDtlsTransports(DtlsTransportInternal* rtp_dtls_transport,
                         DtlsTransportInternal* rtcp_dtls_transport);
  // Store the ids; a change after the handshake installs the keys again.
  void UpdateSendEncryptedHeaderExtensionIds(
      const std::vector<int>& send_extension_ids);
  void UpdateRecvEncryptedHeaderExtensionIds(
      const std::vector<int>& recv_extension_ids);
  void SetActiveResetSrtpParams(bool active_reset_srtp_params) {
    active_reset_srtp_params_ = active_reset_srtp_params;
  }

  bool IsDtlsActive();
  bool IsDtlsConnected();
  bool IsDtlsWritable();
  bool DtlsHandshakeCompleted();

  DtlsTransportInternal* rtp_dtls_transport() const {
    return rtp_dtls_transport_;
  }
  DtlsTransportInternal* rtcp_dtls_transport() const {
    return rtcp_dtls_transport_;
  }

  // (this transport, is RTCP): keys could not be installed.
  rtc::Signal<DtlsSrtpTransport*, bool> SignalDtlsSrtpSetupFailure;
  // Any DTLS state change of either DTLS transport.
  rtc::Signal<> SignalDtlsStateChange;

 protected:
  void OnWritableState(PacketTransport* transport) override;

 private:
  void MaybeSetupDtlsSrtp();
  void SetupRtpDtlsSrtp();
  void SetupRtcpDtlsSrtp();
  bool ExtractParams(DtlsTransportInternal* dtls_transport,
                     int* selected_crypto_suite,
                     WipedKeyBuffer* send_key,
                     WipedKeyBuffer* recv_key);
  void SetDtlsTransport(DtlsTransportInternal* new_dtls_transport,
                        DtlsTransportInternal** old_dtls_transport);
  void SetRtpDtlsTransport(DtlsTransportInternal* rtp_dtls_transport);
  void SetRtcpDtlsTransport(DtlsTransportInternal* rtcp_dtls_transport);
  void OnDtlsState(DtlsTransportInternal* transport, int32_t state);
  void OnDtlsTransportDestroyed(DtlsTransportInternal* transport);
  // The RTCP DTLS transport when it takes part (RTCP not multiplexed).
  DtlsTransportInternal* ActiveRtcpDtlsTransport() const;

  DtlsTransportInternal* rtp_dtls_transport_ = nullptr;
  DtlsTransportInternal* rtcp_dtls_transport_ = nullptr;
  std::optional<std::vector<int>> send_extension_ids_;
  std::optional<std::vector<int>> recv_extension_ids_;
  bool active_reset_srtp_params_ = false;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_DTLS_SRTP_TRANSPORT_H_
