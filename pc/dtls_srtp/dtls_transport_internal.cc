#include "pc/dtls_srtp/dtls_transport_internal.h"

#include "base/rtc/net_event_sink.h"

namespace vexo {

namespace dtls_transport_internal {

// DTLS record header: type (1), version (2), epoch (2), sequence (6),
// length (2). The first octet of the body follows at offset 13.
constexpr size_t kRecordHeaderLen = 13;

int CounterOfMessageType(uint8_t type) {
  switch (type) {
    case 0:
      return DtlsHandshakeStats::kHelloRequest;
    case 1:
      return DtlsHandshakeStats::kClientHello;
    case 2:
      return DtlsHandshakeStats::kServerHello;
    case 3:
      return DtlsHandshakeStats::kHelloVerifyRequest;
    case 4:
      return DtlsHandshakeStats::kNewSessionTicket;
    case 11:
      return DtlsHandshakeStats::kCertificate;
    case 12:
      return DtlsHandshakeStats::kServerKeyExchange;
    case 13:
      return DtlsHandshakeStats::kCertificateRequest;
    case 14:
      return DtlsHandshakeStats::kServerHelloDone;
    case 15:
      return DtlsHandshakeStats::kCertificateVerify;
    case 16:
      return DtlsHandshakeStats::kClientKeyExchange;
    case 20:
      return DtlsHandshakeStats::kFinished;
    default:
      return DtlsHandshakeStats::kOtherType;
  }
}

}  // namespace dtls_transport_internal

const char* DtlsTransportStateName(int32_t state) {
  switch (state) {
    case kDtlsNew:
      return "new";
    case kDtlsConnecting:
      return "connecting";
    case kDtlsConnected:
      return "connected";
    case kDtlsClosed:
      return "closed";
    case kDtlsFailed:
      return "failed";
    default:
      return nullptr;
  }
}

bool IsDtlsPacket(const char* data, size_t len) {
  if (!data || len < dtls_transport_internal::kRecordHeaderLen)
    return false;
  const uint8_t first = static_cast<uint8_t>(data[0]);
  return first >= 20 && first <= 63;
}

bool IsDtlsClientHelloPacket(const char* data, size_t len) {
  if (!data || len < 18)
    return false;
  return static_cast<uint8_t>(data[0]) == 22 &&
         static_cast<uint8_t>(data[13]) == 1;
}

bool CountDtlsHandshakeRecords(const char* data,
                               size_t len,
                               DtlsHandshakeStats* stats) {
  using dtls_transport_internal::kRecordHeaderLen;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
  size_t left = data ? len : 0;
  while (left > 0) {
    if (left < kRecordHeaderLen) {
      ++stats->counters[DtlsHandshakeStats::kShortTail];
      return false;
    }
    // Octet 13 is the first body octet; a header that ends the datagram
    // has none, and is counted as another type rather than read past.
    const int counter =
        left > kRecordHeaderLen
            ? dtls_transport_internal::CounterOfMessageType(p[13])
            : DtlsHandshakeStats::kOtherType;
    ++stats->counters[counter];
    const size_t record_len =
        kRecordHeaderLen + ((static_cast<size_t>(p[11]) << 8) | p[12]);
    if (record_len > left) {
      ++stats->counters[DtlsHandshakeStats::kLengthOverrun];
      return false;
    }
    p += record_len;
    left -= record_len;
  }
  return true;
}

int PickDtlsHandshakeEvent(DtlsHandshakeStats* stats) {
  const int32_t* c = stats->counters;
  if (c[DtlsHandshakeStats::kClientHello] == 1 &&
      !stats->client_hello_reported) {
    stats->client_hello_reported = true;
    return rtc::NET_EVENT_DTLS_CLIENT_HELLO;
  }
  if (c[DtlsHandshakeStats::kServerHelloDone] == 1 &&
      !stats->server_hello_reported) {
    stats->server_hello_reported = true;
    return rtc::NET_EVENT_DTLS_SERVER_HELLO;
  }
  if (c[DtlsHandshakeStats::kClientKeyExchange] == 1 &&
      !stats->client_key_exchange_reported) {
    stats->client_key_exchange_reported = true;
    return rtc::NET_EVENT_DTLS_CKEY_EXCHANGE;
  }
  if (c[DtlsHandshakeStats::kNewSessionTicket] == 1 &&
      !stats->session_ticket_reported) {
    stats->session_ticket_reported = true;
    return rtc::NET_EVENT_DTLS_SESSION_TICKET;
  }
  return 0;
}

DtlsTransportInternal::DtlsTransportInternal() = default;

DtlsTransportInternal::~DtlsTransportInternal() = default;

}  // namespace vexo
