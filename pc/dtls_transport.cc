#include "pc/dtls_transport.h"

#include <utility>

#include "base/engine/not_available.h"

namespace vexo {

DtlsTransport::DtlsTransport(std::unique_ptr<P2PTransportChannel> ice_transport)
    : ice_transport_(std::move(ice_transport)) {}

DtlsTransport::~DtlsTransport() = default;

bool DtlsTransport::SetDtlsRole(int32_t role) {
  dtls_role_ = role;
  return true;
}

bool DtlsTransport::SetLocalCertificate(
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
  certificate_ = certificate;
  return certificate_ != nullptr;
}

bool DtlsTransport::SetRemoteFingerprint(const std::string& algorithm,
                                         const uint8_t* digest,
                                         size_t length) {
  fingerprint_algorithm_ = algorithm;
  fingerprint_.assign(digest, digest + (digest ? length : 0));
  fingerprint_set_ = true;
  return true;
}

void DtlsTransport::UsePresetSrtpKeys() {
  preset_keys_ = true;
}

bool DtlsTransport::SetSrtpPresetKeys(int32_t profile,
                                      const std::vector<uint8_t>& send_key,
                                      const std::vector<uint8_t>& receive_key) {
  srtp_profile_ = profile;
  send_key_ = send_key;
  receive_key_ = receive_key;
  return true;
}

int DtlsTransport::SendPacket(const char* data,
                              size_t len,
                              const rtc::PacketOptions& options,
                              int flags) {
  (void)data;
  (void)len;
  (void)options;
  (void)flags;
  return NotAvailable<int>("DtlsTransport", "SendPacket");
}

}  // namespace vexo
