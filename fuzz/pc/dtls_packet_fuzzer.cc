// Datagrams from the network as the DTLS transport sees them: the DTLS record
// tests, the per-type record count with its once-only events, and the whole
// receive path of a DTLS transport (a server waiting for a handshake, and one
// that has not started yet and caches a ClientHello). The input is split into
// datagrams by a leading length octet each.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/ssl_identity.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "tests/pc/dtls_srtp/dtls_test_util.h"

namespace {

const rtc::scoped_refptr<rtc::RTCCertificate>& FuzzCertificate() {
  static const rtc::scoped_refptr<rtc::RTCCertificate> cert =
      rtc::RTCCertificate::Create(
          rtc::SSLIdentity::Create("fuzz", rtc::KT_ECDSA));
  return cert;
}

std::vector<std::string> SplitDatagrams(const uint8_t* data, size_t size) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < size) {
    size_t len = data[at++];
    if (len > size - at)
      len = size - at;
    out.emplace_back(reinterpret_cast<const char*>(data + at), len);
    at += len;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* octets = reinterpret_cast<const char*>(data);
  vexo::IsDtlsPacket(octets, size);
  vexo::IsDtlsClientHelloPacket(octets, size);
  vexo::DtlsHandshakeStats stats;
  vexo::CountDtlsHandshakeRecords(octets, size, &stats);
  while (vexo::PickDtlsHandshakeEvent(&stats) != 0) {
  }

  const std::vector<std::string> datagrams = SplitDatagrams(data, size);
  for (bool started : {true, false}) {
    auto ice = std::make_unique<vexo::dtls_test::QueuedIceTransport>();
    vexo::dtls_test::QueuedIceTransport* raw = ice.get();
    vexo::DtlsTransport transport(std::move(ice));
    transport.SetLocalCertificate(FuzzCertificate());
    if (started) {
      transport.SetDtlsRole(1);
      const uint8_t digest[32] = {1, 2, 3};
      transport.SetRemoteFingerprint("sha-256", digest, sizeof(digest));
      raw->SetWritable(true);
    }
    for (const std::string& d : datagrams)
      raw->Receive(d);
    raw->SetWritable(true);
  }
  return 0;
}
