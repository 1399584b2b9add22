#include "pc/jsep_transport_layers.h"

#include "base/engine/not_available.h"

namespace vexo {
namespace jsep_layers {

void SetRemoteIceMode(P2PTransportChannel* ice, int32_t mode) {
  (void)ice;
  (void)mode;
  NotAvailableVoid("P2PTransportChannel", "SetRemoteIceMode");
}

void AddRemoteCandidate(P2PTransportChannel* ice, const Candidate& candidate) {
  (void)ice;
  (void)candidate;
  NotAvailableVoid("P2PTransportChannel", "AddRemoteCandidate");
}

void RemoveRemoteCandidate(P2PTransportChannel* ice,
                           const Candidate& candidate) {
  (void)ice;
  (void)candidate;
  NotAvailableVoid("P2PTransportChannel", "RemoveRemoteCandidate");
}

bool GetIceStats(P2PTransportChannel* ice,
                 std::vector<CandidateStats>* candidate_stats,
                 std::vector<ConnectionInfo>* connection_infos) {
  (void)ice;
  (void)candidate_stats;
  (void)connection_infos;
  return NotAvailable<bool>("P2PTransportChannel", "GetStats");
}

int32_t GetStandardIceState(P2PTransportChannel* ice) {
  if (!ice)
    return kStandardIceNew;
  switch (ice->state()) {
    case kIceTransportConnecting:
      return kStandardIceChecking;
    case kIceTransportCompleted:
      return kStandardIceCompleted;
    case kIceTransportFailed:
      return kStandardIceFailed;
    default:
      return kStandardIceNew;
  }
}

bool HasExternalSrtpKeys(DtlsTransport* dtls) {
  return dtls && dtls->preset_keys();
}

bool GetExternalSrtpKeys(DtlsTransport* dtls,
                         int32_t* suite,
                         std::vector<uint8_t>* send_key,
                         std::vector<uint8_t>* receive_key) {
  if (!HasExternalSrtpKeys(dtls))
    return false;
  *suite = dtls->srtp_profile();
  *send_key = dtls->send_key();
  *receive_key = dtls->receive_key();
  return true;
}

std::optional<int32_t> GetDtlsRole(DtlsTransport* dtls) {
  if (!dtls || dtls->dtls_role() < 0)
    return std::nullopt;
  return dtls->dtls_role();
}

bool StrongWritable(DtlsTransport* dtls) {
  // The ICE transport does not report strong writability on its own yet;
  // writable DTLS implies a writable selected pair.
  return dtls && dtls->writable();
}

void SetInUse(DtlsTransport* dtls, bool in_use) {
  (void)dtls;
  (void)in_use;
  NotAvailableVoid("DtlsTransport", "SetInUse");
}

bool SetSslMaxProtocolVersion(DtlsTransport* dtls, int version) {
  (void)dtls;
  (void)version;
  return NotAvailable<bool>("DtlsTransport", "SetSslMaxProtocolVersion");
}

std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(DtlsTransport* dtls) {
  (void)dtls;
  ReportNotAvailable("DtlsTransport", "GetRemoteSSLCertChain");
  return nullptr;
}

int32_t GetSrtpCryptoSuite(DtlsTransport* dtls) {
  (void)dtls;
  return 0;
}

int32_t GetSslCipherSuite(DtlsTransport* dtls) {
  (void)dtls;
  return 0;
}

std::vector<int32_t> HandshakeCounters(DtlsTransport* dtls) {
  (void)dtls;
  return std::vector<int32_t>(5, 0);
}

PacketTransport* AsPacketTransport(DtlsTransport* dtls) {
  return dynamic_cast<PacketTransport*>(dtls);
}

std::shared_ptr<DtlsTransport> CreatePassThroughDtlsTransport(
    std::unique_ptr<P2PTransportChannel> ice,
    const CryptoOptions& crypto_options) {
  (void)ice;
  (void)crypto_options;
  ReportNotAvailable("DtlsTransport", "CreatePassThroughDtlsTransport");
  return nullptr;
}

void ReplaceDtlsTransportInternal(DtlsTransportObject* handle,
                                  const std::shared_ptr<DtlsTransport>& dtls) {
  (void)handle;
  (void)dtls;
  NotAvailableVoid("DtlsTransportHandle", "ReplaceDtlsTransportInternal");
}

bool SetRtpParams(SrtpTransport* transport,
                  int32_t send_suite,
                  const uint8_t* send_key,
                  size_t send_key_len,
                  const std::vector<int>& send_extension_ids,
                  int32_t recv_suite,
                  const uint8_t* recv_key,
                  size_t recv_key_len,
                  const std::vector<int>& recv_extension_ids) {
  (void)transport;
  (void)send_suite;
  (void)send_key;
  (void)send_key_len;
  (void)send_extension_ids;
  (void)recv_suite;
  (void)recv_key;
  (void)recv_key_len;
  (void)recv_extension_ids;
  return NotAvailable<bool>("SrtpTransport", "SetRtpParams");
}

void ResetParams(SrtpTransport* transport) {
  (void)transport;
  NotAvailableVoid("SrtpTransport", "ResetParams");
}

void ResetParamsWithoutNotify(SrtpTransport* transport) {
  (void)transport;
  NotAvailableVoid("SrtpTransport", "ResetParamsWithoutNotify");
}

void SetRtpAbsSendTimeExtensionId(SrtpTransport* transport, int id) {
  (void)transport;
  (void)id;
  NotAvailableVoid("SrtpTransport", "SetRtpAbsSendTimeExtensionId");
}

void EnableExternalAuth(SrtpTransport* transport) {
  (void)transport;
  NotAvailableVoid("SrtpTransport", "EnableExternalAuth");
}

void UpdateRecvEncryptedHeaderExtensionIds(DtlsSrtpTransport* transport,
                                           const std::vector<int>& ids) {
  (void)transport;
  (void)ids;
  NotAvailableVoid("DtlsSrtpTransport",
                   "UpdateRecvEncryptedHeaderExtensionIds");
}

void UpdateSendEncryptedHeaderExtensionIds(DtlsSrtpTransport* transport,
                                           const std::vector<int>& ids) {
  (void)transport;
  (void)ids;
  NotAvailableVoid("DtlsSrtpTransport",
                   "UpdateSendEncryptedHeaderExtensionIds");
}

void SetActiveResetSrtpParams(DtlsSrtpTransport* transport, bool value) {
  (void)transport;
  (void)value;
  NotAvailableVoid("DtlsSrtpTransport", "SetActiveResetSrtpParams");
}

void SetRtpTransportFlags(RtpTransport* transport,
                          bool first,
                          bool second,
                          bool third) {
  if (transport)
    transport->SetRtpTransportConfig(first, second, third);
}

void SetTransportsEnabled(RtpTransport* transport, bool enabled) {
  if (transport)
    transport->set_transport_enabled(enabled);
}

}  // namespace jsep_layers
}  // namespace vexo
