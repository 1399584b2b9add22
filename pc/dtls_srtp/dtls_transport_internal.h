// What sits between an ICE transport and the RTP-level transports: the
// tests that pick DTLS records out of an ICE transport's packets, the
// per-message-type count of received handshake records with the once-only
// network events it reports, the DTLS state names, and
// DtlsTransportInternal, the interface of every DTLS transport (a packet
// transport plus the DTLS operations and five DTLS events). Lives on the
// network thread.
#ifndef PC_DTLS_SRTP_DTLS_TRANSPORT_INTERNAL_H_
#define PC_DTLS_SRTP_DTLS_TRANSPORT_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/ssl_certificate.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/transport/packet_transport.h"
#include "pc/ice/ice_transport_internal.h"

namespace vexo {

// DTLS states: 0 new, 1 connecting, 2 connected, 3 closed, 4 failed.
enum DtlsTransportState : int32_t {
  kDtlsNew = 0,
  kDtlsConnecting = 1,
  kDtlsConnected = 2,
  kDtlsClosed = 3,
  kDtlsFailed = 4,
};

// Packet-read and send flag: an SRTP packet that bypasses DTLS.
constexpr int kPacketFlagSrtpBypass = 1;

// The name of a DTLS state ("new" ... "failed"), or null for another value.
const char* DtlsTransportStateName(int32_t state);

// Counters of received DTLS records by the handshake message type in their
// first body octet, and which first occurrences were reported already.
struct DtlsHandshakeStats {
  enum Counter {
    kHelloRequest = 0,        // type 0
    kClientHello = 1,         // type 1
    kServerHello = 2,         // type 2
    kHelloVerifyRequest = 3,  // type 3
    kCertificate = 4,         // type 11
    kServerKeyExchange = 5,   // type 12
    kCertificateRequest = 6,  // type 13
    kServerHelloDone = 7,     // type 14
    kCertificateVerify = 8,   // type 15
    kClientKeyExchange = 9,   // type 16
    kFinished = 10,           // type 20
    kNewSessionTicket = 11,   // type 4
    kOtherType = 12,          // any other first body octet
    kLengthOverrun = 13,      // a record longer than what remains
    kShortTail = 14,          // fewer than 13 octets left
    kCounterCount = 15,
  };

  int32_t counters[kCounterCount] = {};
  bool client_hello_reported = false;
  bool server_hello_reported = false;
  bool client_key_exchange_reported = false;
  bool session_ticket_reported = false;
};

// At least 13 octets (a record header) and a first octet in 20..63, the
// content types DTLS uses (RFC 7983 demultiplexing).
bool IsDtlsPacket(const char* data, size_t len);
// A handshake record (22) whose message is a ClientHello (octet 13 is 1).
bool IsDtlsClientHelloPacket(const char* data, size_t len);

// Walks the records of one datagram and counts each by octet 13. True when
// the datagram ends exactly at a record boundary; false (and counted as a
// short tail or an overrun) when a header or a record runs past the end.
// Never reads outside [data, data + len).
bool CountDtlsHandshakeRecords(const char* data,
                               size_t len,
                               DtlsHandshakeStats* stats);

// The network event of the first client hello (20), server hello done
// (21), client key exchange (22) or new session ticket (24), each once, in
// that order of precedence; 0 when there is nothing new to report.
int PickDtlsHandshakeEvent(DtlsHandshakeStats* stats);

// The DTLS transport interface. The packet-transport part comes from
// PacketTransport; the operations below follow it.
class DtlsTransportInternal : public PacketTransport {
 public:
  ~DtlsTransportInternal() override;

  // Packet transport operations beyond PacketTransport's.
  virtual bool receiving() const = 0;
  // Octets sent, or a negative value. Flag kPacketFlagSrtpBypass sends an
  // SRTP packet around DTLS.
  virtual int SendPacket(const char* data,
                         size_t len,
                         const rtc::PacketOptions& options,
                         int flags) = 0;
  virtual int SetOption(rtc::Socket::Option opt, int value) = 0;
  virtual bool GetOption(rtc::Socket::Option opt, int* value) = 0;
  virtual int GetError() = 0;
  DtlsTransportInternal* internal() { return this; }

  virtual const CryptoOptions& crypto_options() const = 0;
  virtual int32_t dtls_state() const = 0;
  virtual bool strong_writable() const = 0;
  virtual int component() const = 0;
  virtual bool IsDtlsActive() const = 0;
  virtual bool GetDtlsRole(int32_t* role) const = 0;
  virtual bool SetDtlsRole(int32_t role) = 0;
  virtual bool GetSrtpCryptoSuite(int* cipher) = 0;
  virtual bool GetSslCipherSuite(int* cipher) = 0;
  virtual rtc::scoped_refptr<rtc::RTCCertificate> GetLocalCertificate()
      const = 0;
  virtual bool SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) = 0;
  virtual std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain() const = 0;
  virtual bool ExportKeyingMaterial(const std::string& label,
                                    const uint8_t* context,
                                    size_t context_len,
                                    bool use_context,
                                    uint8_t* result,
                                    size_t result_len) = 0;
  // An empty algorithm says the peer does no DTLS.
  virtual bool SetRemoteFingerprint(const std::string& digest_alg,
                                    const uint8_t* digest,
                                    size_t digest_len) = 0;
  virtual bool SetSslMaxProtocolVersion(int32_t version) = 0;
  virtual IceTransportInternal* ice_transport() = 0;
  virtual int32_t client_hello_count() const = 0;
  virtual int32_t server_hello_count() const = 0;
  virtual int32_t client_key_exchange_count() const = 0;
  virtual int32_t server_key_exchange_count() const = 0;
  virtual int32_t session_ticket_count() const = 0;
  // SRTP keys supplied from outside in place of the handshake's.
  virtual void EnableExternalSrtpKeys(bool enable) = 0;
  virtual bool HasExternalSrtpKeys() const = 0;
  virtual void SetExternalSrtpKeys(int32_t suite,
                                   const std::vector<uint8_t>& send_key,
                                   const std::vector<uint8_t>& receive_key) = 0;
  virtual bool GetExternalSrtpKeys(int32_t* suite,
                                   std::vector<uint8_t>* send_key,
                                   std::vector<uint8_t>* receive_key) const = 0;
  // Moving a JSEP transport between DTLS transports (kind 1: toward the
  // direct peer path, 2: toward the server).
  virtual void RequestDtlsTransportSwitch(
      std::shared_ptr<DtlsTransportInternal> new_transport) = 0;
  virtual void NotifyRtpTransportSwitched(int32_t kind) = 0;
  virtual void SetInUse(bool in_use) = 0;
  virtual bool in_use() const = 0;

  rtc::Signal<PacketTransport*> SignalReceivingState;
  // (transport, new state)
  rtc::Signal<DtlsTransportInternal*, int32_t> SignalDtlsState;
  // (error code)
  rtc::Signal<int> SignalDtlsHandshakeError;
  // (transport, the transport to switch to)
  rtc::Signal<DtlsTransportInternal*, std::shared_ptr<DtlsTransportInternal>>
      SignalSwitchRequested;
  // (kind)
  rtc::Signal<int32_t> SignalPathSwitched;
  // (transport)
  rtc::Signal<DtlsTransportInternal*> SignalDestroyed;

 protected:
  DtlsTransportInternal();
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_DTLS_TRANSPORT_INTERNAL_H_
