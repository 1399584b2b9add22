// The calls that the JSEP transport and its controller make on the layers
// below them (ICE transport, DTLS transport, DTLS transport handle and the
// RTP-level transports), gathered in one place. Each call goes to the layer
// when the layer offers the operation; an operation the layer does not offer
// yet is answered through the not-available helper (logged once, failure
// value), never as a success. Network thread only; no state.
#ifndef PC_JSEP_TRANSPORT_LAYERS_H_
#define PC_JSEP_TRANSPORT_LAYERS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/rtc/ssl_certificate.h"
#include "pc/candidate.h"
#include "pc/connection_info.h"
#include "pc/dtls_srtp_transport.h"
#include "pc/dtls_transport.h"
#include "pc/dtls_transport_object.h"
#include "pc/p2p_transport_channel.h"
#include "pc/packet_transport.h"
#include "pc/port_allocator.h"
#include "pc/rtp_parameters.h"
#include "pc/rtp_transport.h"
#include "pc/srtp_transport.h"

namespace vexo {
namespace jsep_layers {

// Published ICE transport states: new 0, checking 1, connected 2,
// completed 3, failed 4, disconnected 5, closed 6.
enum StandardIceState : int32_t {
  kStandardIceNew = 0,
  kStandardIceChecking = 1,
  kStandardIceConnected = 2,
  kStandardIceCompleted = 3,
  kStandardIceFailed = 4,
  kStandardIceDisconnected = 5,
  kStandardIceClosed = 6,
};

// ICE transport.
void SetRemoteIceMode(P2PTransportChannel* ice, int32_t mode);
void AddRemoteCandidate(P2PTransportChannel* ice, const Candidate& candidate);
void RemoveRemoteCandidate(P2PTransportChannel* ice,
                           const Candidate& candidate);
// False when the ICE transport delivers no statistics.
bool GetIceStats(P2PTransportChannel* ice,
                 std::vector<CandidateStats>* candidate_stats,
                 std::vector<ConnectionInfo>* connection_infos);
// The published state, derived from the channel state while the ICE
// transport reports only that: init -> new, connecting -> checking,
// completed -> completed, failed -> failed.
int32_t GetStandardIceState(P2PTransportChannel* ice);

// DTLS transport.
bool HasExternalSrtpKeys(DtlsTransport* dtls);
// The suite and both keys; false (outputs untouched) without external keys.
bool GetExternalSrtpKeys(DtlsTransport* dtls,
                         int32_t* suite,
                         std::vector<uint8_t>* send_key,
                         std::vector<uint8_t>* receive_key);
// The role the transport acts in (0 client, 1 server), none before one is
// set.
std::optional<int32_t> GetDtlsRole(DtlsTransport* dtls);
bool StrongWritable(DtlsTransport* dtls);
void SetInUse(DtlsTransport* dtls, bool in_use);
bool SetSslMaxProtocolVersion(DtlsTransport* dtls, int version);
std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(DtlsTransport* dtls);
int32_t GetSrtpCryptoSuite(DtlsTransport* dtls);
int32_t GetSslCipherSuite(DtlsTransport* dtls);
// client hello, server hello, client key exchange, server key exchange and
// session ticket counts.
std::vector<int32_t> HandshakeCounters(DtlsTransport* dtls);
// The DTLS transport as the packet transport under an RTP-level transport;
// null when it cannot serve as one.
PacketTransport* AsPacketTransport(DtlsTransport* dtls);

// The DTLS transport that does no DTLS (media transport in use); null while
// none can be made.
std::shared_ptr<DtlsTransport> CreatePassThroughDtlsTransport(
    std::unique_ptr<P2PTransportChannel> ice,
    const CryptoOptions& crypto_options);

// DTLS transport handle.
void ReplaceDtlsTransportInternal(DtlsTransportObject* handle,
                                  const std::shared_ptr<DtlsTransport>& dtls);

// RTP-level transports.
bool SetRtpParams(SrtpTransport* transport,
                  int32_t send_suite,
                  const uint8_t* send_key,
                  size_t send_key_len,
                  const std::vector<int>& send_extension_ids,
                  int32_t recv_suite,
                  const uint8_t* recv_key,
                  size_t recv_key_len,
                  const std::vector<int>& recv_extension_ids);
void ResetParams(SrtpTransport* transport);
void ResetParamsWithoutNotify(SrtpTransport* transport);
void SetRtpAbsSendTimeExtensionId(SrtpTransport* transport, int id);
void EnableExternalAuth(SrtpTransport* transport);
void UpdateRecvEncryptedHeaderExtensionIds(DtlsSrtpTransport* transport,
                                           const std::vector<int>& ids);
void UpdateSendEncryptedHeaderExtensionIds(DtlsSrtpTransport* transport,
                                           const std::vector<int>& ids);
void SetActiveResetSrtpParams(DtlsSrtpTransport* transport, bool value);
void SetRtpTransportFlags(RtpTransport* transport,
                          bool first,
                          bool second,
                          bool third);
void SetTransportsEnabled(RtpTransport* transport, bool enabled);

}  // namespace jsep_layers
}  // namespace vexo

#endif  // PC_JSEP_TRANSPORT_LAYERS_H_
