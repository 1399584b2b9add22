// A DTLS-transport-shaped wrapper around an ICE transport that does no DTLS,
// for transports configured without it: it owns the ICE transport, follows
// its writable, ready-to-send, receiving and route events, answers the DTLS
// operations with fixed values (connected, no role, no keys) and neither
// sends nor passes on packets. Lives on the network thread.
#ifndef PC_DTLS_SRTP_PASS_THROUGH_DTLS_TRANSPORT_H_
#define PC_DTLS_SRTP_PASS_THROUGH_DTLS_TRANSPORT_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/dtls_srtp/dtls_transport_internal.h"

namespace vexo {

class PassThroughDtlsTransport : public DtlsTransportInternal {
 public:
  // Takes the ICE transport; the crypto options are not kept.
  PassThroughDtlsTransport(std::unique_ptr<IceTransportInternal> ice_transport,
                           const CryptoOptions& crypto_options);
  ~PassThroughDtlsTransport() override;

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
  bool SetRemoteFingerprint(const std::string& digest_alg,
                            const uint8_t* digest,
                            size_t digest_len) override;
  bool SetSslMaxProtocolVersion(int32_t version) override;
  IceTransportInternal* ice_transport() override;
  int32_t client_hello_count() const override { return 0; }
  int32_t server_hello_count() const override { return 0; }
  int32_t client_key_exchange_count() const override { return 0; }
  int32_t server_key_exchange_count() const override { return 0; }
  int32_t session_ticket_count() const override { return 0; }
  void EnableExternalSrtpKeys(bool) override {}
  bool HasExternalSrtpKeys() const override { return false; }
  void SetExternalSrtpKeys(int32_t,
                           const std::vector<uint8_t>&,
                           const std::vector<uint8_t>&) override {}
  bool GetExternalSrtpKeys(int32_t*,
                           std::vector<uint8_t>*,
                           std::vector<uint8_t>*) const override {
    return false;
  }
  void RequestDtlsTransportSwitch(
      std::shared_ptr<DtlsTransportInternal>) override {}
  void NotifyRtpTransportSwitched(int32_t) override {}
  void SetInUse(bool) override {}
  bool in_use() const override { return true; }

 private:
  void OnWritableState(PacketTransport* transport);
  void OnReadyToSend(PacketTransport* transport);
  void OnReceivingState(PacketTransport* transport);
  void OnNetworkRouteChanged(std::optional<NetworkRoute> route);

  std::unique_ptr<IceTransportInternal> ice_transport_;
  bool is_writable_ = false;
  CryptoOptions crypto_options_;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_PASS_THROUGH_DTLS_TRANSPORT_H_
