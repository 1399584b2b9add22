// DTLS over one owned ICE transport, for one component of one transport
// name. A local certificate turns DTLS on; the remote fingerprint starts the
// handshake through the TLS/DTLS stream adapter. Handshake records go to the
// adapter, SRTP packets bypass it in both directions (flag 1), and the
// negotiated SRTP suite and the keying-material export serve the DTLS-SRTP
// transport. States are reported to listeners and, with the per-type record
// counters, to the network event sink. It also carries SRTP keys supplied
// from outside, the in-use mark and the notifications that move a JSEP
// transport between DTLS transports.
//
// Lives on the network thread that owns the ICE transport; nothing locks
// except the one-packet queue under the adapter. Failures are false or -1
// results, a log line and, where it matters, the failed state. No key or
// keying material is ever logged.
#ifndef PC_DTLS_SRTP_DTLS_TRANSPORT_H_
#define PC_DTLS_SRTP_DTLS_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/buffer_queue.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/ssl_stream_adapter.h"
#include "base/rtc/stream.h"
#include "media_engine/session/rtp_parameters.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/ice/ice_transport_internal.h"

namespace vexo {

class RtcEventLog;

// The stream under the DTLS adapter: writes go out on the ICE transport as
// message packets, received DTLS packets wait in a one-packet queue until
// the adapter, woken by the read event, takes them.
class StreamInterfaceChannel : public rtc::StreamInterface {
 public:
  explicit StreamInterfaceChannel(IceTransportInternal* ice_transport);
  ~StreamInterfaceChannel() override;

  // Queues one received packet and raises the read event; false when the
  // queue is full or the packet is larger than a queue slot.
  bool OnPacketReceived(const char* data, size_t size);

  rtc::StreamState GetState() const override;
  void Close() override;
  rtc::StreamResult Read(void* buffer,
                         size_t buffer_len,
                         size_t* read,
                         int* error) override;
  rtc::StreamResult Write(const void* data,
                          size_t data_len,
                          size_t* written,
                          int* error) override;

 private:
  IceTransportInternal* const ice_transport_;
  rtc::StreamState state_ = rtc::SS_OPEN;
  rtc::BufferQueue packets_;
};

class DtlsTransport : public DtlsTransportInternal {
 public:
  // Largest packet taken from or given to the adapter.
  static constexpr size_t kMaxDtlsPacketLen = 2048;

  // Takes the ICE transport (a null one leaves the transport without a
  // packet path).
  DtlsTransport(std::unique_ptr<IceTransportInternal> ice_transport,
                const CryptoOptions& crypto_options = CryptoOptions(),
                RtcEventLog* event_log = nullptr);

  ~DtlsTransport() override;

  // Text form for logs: "DtlsTransport[name|component|RW]".
  std::string ToString() const;

  // Packet transport.
  const std::string& transport_name() const override;
  bool writable() const override;
  bool receiving() const override;
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& options,
                 int flags) override;
  int SetOption(rtc::Socket::Option opt, int value) override;
  bool GetOption(rtc::Socket::Option opt, int* value) override;
  int GetError() override;
  std::optional<NetworkRoute> network_route() const override;

  // DTLS.
  const CryptoOptions& crypto_options() const override;
  int32_t dtls_state() const override;
  bool strong_writable() const override;
  int component() const override;
  bool IsDtlsActive() const override;
  bool GetDtlsRole(int32_t* role) const override;
  bool SetDtlsRole(int32_t role) override;
  bool GetSrtpCryptoSuite(int* cipher) override;
  bool GetSslCipherSuite(int* cipher) override;
  rtc::scoped_refptr<rtc::RTCCertificate> GetLocalCertificate() const override;
  bool SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) override;
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain() const override;
  bool ExportKeyingMaterial(const std::string& label,
                            const uint8_t* context,
                            size_t context_len,
                            bool use_context,
                            uint8_t* result,
                            size_t result_len) override;
  // An empty algorithm with DTLS active fails (state failed) unless the
  // plaintext fallback is allowed; see SetPlaintextFallbackAllowed.
  bool SetRemoteFingerprint(const std::string& digest_alg,
                            const uint8_t* digest,
                            size_t digest_len) override;
  bool SetSslMaxProtocolVersion(int32_t version) override;
  IceTransportInternal* ice_transport() override { return ice_.get(); }
  int32_t client_hello_count() const override;
  int32_t server_hello_count() const override;
  int32_t client_key_exchange_count() const override;
  int32_t server_key_exchange_count() const override;
  int32_t session_ticket_count() const override;
  void EnableExternalSrtpKeys(bool enable) override;
  bool HasExternalSrtpKeys() const override;
  void SetExternalSrtpKeys(int32_t suite,
                           const std::vector<uint8_t>& send_key,
                           const std::vector<uint8_t>& receive_key) override;
  bool GetExternalSrtpKeys(int32_t* suite,
                           std::vector<uint8_t>* send_key,
                           std::vector<uint8_t>* receive_key) const override;
  void RequestDtlsTransportSwitch(
      std::shared_ptr<DtlsTransportInternal> new_transport) override;
  void NotifyRtpTransportSwitched(int32_t kind) override;
  void SetInUse(bool in_use) override { in_use_ = in_use; }
  bool in_use() const override { return in_use_; }

  // Whether a peer that offers no fingerprint may turn DTLS off on a
  // transport that has a certificate (plaintext media). Off by default;
  // only an explicit setting allows it.
  void SetPlaintextFallbackAllowed(bool allowed) {
    plaintext_fallback_allowed_ = allowed;
  }
  bool plaintext_fallback_allowed() const {
    return plaintext_fallback_allowed_;
  }

  // Earlier names of the external-key operations, kept for their callers.
  void UsePresetSrtpKeys() { EnableExternalSrtpKeys(true); }
  bool SetSrtpPresetKeys(int32_t profile,
                         const std::vector<uint8_t>& send_key,
                         const std::vector<uint8_t>& receive_key);
  bool preset_keys() const { return external_srtp_keys_enabled_; }
  int32_t srtp_profile() const { return external_srtp_suite_; }
  const std::vector<uint8_t>& send_key() const { return external_send_key_; }
  const std::vector<uint8_t>& receive_key() const {
    return external_receive_key_;
  }
  // -1 while no role is set.
  int32_t dtls_role() const { return dtls_role_ ? *dtls_role_ : -1; }
  bool has_local_certificate() const { return local_certificate_ != nullptr; }
  const std::string& remote_fingerprint_algorithm() const {
    return remote_fingerprint_algorithm_;
  }
  const std::vector<uint8_t>& remote_fingerprint() const {
    return remote_fingerprint_value_;
  }
  bool remote_fingerprint_set() const {
    return !remote_fingerprint_algorithm_.empty();
  }
  const DtlsHandshakeStats& handshake_stats() const { return stats_; }

 private:
  bool SetupDtls();
  void MaybeStartDtls();
  void ConfigureHandshakeTimeout();
  bool HandleDtlsPacket(const char* data, size_t size);
  void set_dtls_state(int32_t state, const std::string& reason);
  void set_writable(bool writable);
  void set_receiving(bool receiving);
  // The common members of the network event bodies.
  void FillEventBody(Json::Value* body) const;

  void OnWritableState(PacketTransport* transport);
  void OnReadPacket(PacketTransport* transport,
                    const char* data,
                    size_t size,
                    int64_t packet_time_us,
                    int flags);
  void OnSentPacket(PacketTransport* transport, const rtc::SentPacket& sent);
  void OnReadyToSend(PacketTransport* transport);
  void OnReceivingState(PacketTransport* transport);
  void OnNetworkRouteChanged(std::optional<NetworkRoute> route);
  void OnDtlsEvent(rtc::StreamInterface* stream, int events, int error);
  void OnDtlsHandshakeError(rtc::HandshakeErrorKind kind, int reason);

  std::string transport_name_;
  int component_ = 0;
  int32_t dtls_state_ = kDtlsNew;
  std::unique_ptr<IceTransportInternal> ice_;
  std::unique_ptr<rtc::SSLStreamAdapter> dtls_;
  StreamInterfaceChannel* downward_ = nullptr;  // Owned by dtls_.
  std::vector<int> srtp_ciphers_;
  bool dtls_active_ = false;
  rtc::scoped_refptr<rtc::RTCCertificate> local_certificate_;
  std::optional<int32_t> dtls_role_;
  int32_t ssl_max_version_ = rtc::SSL_PROTOCOL_DTLS_12;
  CryptoOptions crypto_options_;
  std::vector<uint8_t> remote_fingerprint_value_;
  std::string remote_fingerprint_algorithm_;
  std::vector<uint8_t> cached_client_hello_;
  bool receiving_ = false;
  bool writable_ = false;
  RtcEventLog* event_log_ = nullptr;
  DtlsHandshakeStats stats_;
  bool external_srtp_keys_enabled_ = false;
  int32_t external_srtp_suite_ = 0;
  std::vector<uint8_t> external_send_key_;
  std::vector<uint8_t> external_receive_key_;
  bool in_use_ = false;
  bool writable_events_suppressed_ = false;
  bool plaintext_fallback_allowed_ = false;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_DTLS_TRANSPORT_H_
