#include "pc/dtls_srtp/dtls_transport_internal.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/rtc/net_event_sink.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

// One DTLS record: content type, version, epoch and sequence, the length,
// then a body whose first octet is |message_type|.
std::string DtlsRecordForCount(uint8_t content_type,
                               uint8_t message_type,
                               size_t body_len) {
  std::string r(13, '\0');
  r[0] = static_cast<char>(content_type);
  r[1] = static_cast<char>(0xFE);
  r[2] = static_cast<char>(0xFD);
  r[11] = static_cast<char>(body_len >> 8);
  r[12] = static_cast<char>(body_len & 0xFF);
  std::string body(body_len, 'x');
  if (body_len)
    body[0] = static_cast<char>(message_type);
  return r + body;
}

TEST(DtlsPacketTest, RecognisesDtlsAndClientHello) {
  struct Case {
    const char* what;
    std::string packet;
    bool dtls;
    bool client_hello;
  } cases[] = {
      {"12 octets of handshake", std::string(12, '\x16'), false, false},
      {"13 octets of handshake", std::string(13, '\x16'), true, false},
      {"first octet 19", std::string(20, '\x13'), false, false},
      {"first octet 20", std::string(20, '\x14'), true, false},
      {"first octet 63", std::string(20, '\x3F'), true, false},
      {"first octet 64", std::string(20, '\x40'), false, false},
      {"RTP", std::string(20, '\x80'), false, false},
      {"client hello", DtlsRecordForCount(22, 1, 5), true, true},
      {"client hello cut to 17", DtlsRecordForCount(22, 1, 5).substr(0, 17),
       true, false},
      {"server hello", DtlsRecordForCount(22, 2, 5), true, false},
      {"alert with octet 13 at 1", DtlsRecordForCount(21, 1, 5), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dtls, IsDtlsPacket(c.packet.data(), c.packet.size())) << c.what;
    EXPECT_EQ(c.client_hello,
              IsDtlsClientHelloPacket(c.packet.data(), c.packet.size()))
        << c.what;
  }
  EXPECT_FALSE(IsDtlsPacket(nullptr, 20));
}

TEST(DtlsPacketTest, CountsRecordsOfADatagram) {
  using S = DtlsHandshakeStats;
  struct Case {
    const char* what;
    std::string datagram;
    bool whole;
    std::vector<int> counters;  // Indices increased by one each.
  } cases[] = {
      {"one client hello",
       DtlsRecordForCount(22, 1, 40),
       true,
       {S::kClientHello}},
      {"server flight",
       DtlsRecordForCount(22, 2, 30) + DtlsRecordForCount(22, 11, 100) +
           DtlsRecordForCount(22, 12, 50) + DtlsRecordForCount(22, 13, 4) +
           DtlsRecordForCount(22, 14, 0 + 1),
       true,
       {S::kServerHello, S::kCertificate, S::kServerKeyExchange,
        S::kCertificateRequest, S::kServerHelloDone}},
      {"two records and 5 stray octets",
       DtlsRecordForCount(22, 16, 20) + DtlsRecordForCount(22, 15, 20) +
           "abcde",
       false,
       {S::kClientKeyExchange, S::kCertificateVerify, S::kShortTail}},
      {"length past the end",
       DtlsRecordForCount(22, 1, 40).substr(0, 30),
       false,
       {S::kClientHello, S::kLengthOverrun}},
      {"every type is counted by octet 13, whatever the content type",
       DtlsRecordForCount(23, 20, 8) + DtlsRecordForCount(20, 4, 1) +
           DtlsRecordForCount(22, 0, 3) + DtlsRecordForCount(22, 3, 3) +
           DtlsRecordForCount(22, 99, 3),
       true,
       {S::kFinished, S::kNewSessionTicket, S::kHelloRequest,
        S::kHelloVerifyRequest, S::kOtherType}},
      // A header that ends the datagram has no body octet to read.
      {"empty record at the end",
       DtlsRecordForCount(22, 1, 4) + DtlsRecordForCount(23, 0, 0),
       true,
       {S::kClientHello, S::kOtherType}},
      {"header-only record claiming a body",
       DtlsRecordForCount(23, 0, 0).replace(12, 1, "\x05"),
       false,
       {S::kOtherType, S::kLengthOverrun}},
      {"empty datagram", "", true, {}},
  };
  for (const Case& c : cases) {
    DtlsHandshakeStats stats;
    EXPECT_EQ(c.whole, CountDtlsHandshakeRecords(c.datagram.data(),
                                                 c.datagram.size(), &stats))
        << c.what;
    int expected[S::kCounterCount] = {};
    for (int i : c.counters)
      ++expected[i];
    for (int i = 0; i < S::kCounterCount; ++i)
      EXPECT_EQ(expected[i], stats.counters[i]) << c.what << " counter " << i;
  }
}

TEST(DtlsPacketTest, HandshakeEventsAreReportedOnceInOrder) {
  DtlsHandshakeStats stats;
  EXPECT_EQ(0, PickDtlsHandshakeEvent(&stats));

  const std::string hello = DtlsRecordForCount(22, 1, 10);
  ASSERT_TRUE(CountDtlsHandshakeRecords(hello.data(), hello.size(), &stats));
  EXPECT_EQ(rtc::NET_EVENT_DTLS_CLIENT_HELLO, PickDtlsHandshakeEvent(&stats));
  EXPECT_EQ(0, PickDtlsHandshakeEvent(&stats));
  // A retransmitted client hello makes the count 2: no second event.
  ASSERT_TRUE(CountDtlsHandshakeRecords(hello.data(), hello.size(), &stats));
  EXPECT_EQ(0, PickDtlsHandshakeEvent(&stats));

  // Several first occurrences at once come out one per call, in order.
  const std::string flight = DtlsRecordForCount(22, 4, 3) +
                             DtlsRecordForCount(22, 16, 3) +
                             DtlsRecordForCount(22, 14, 3);
  ASSERT_TRUE(CountDtlsHandshakeRecords(flight.data(), flight.size(), &stats));
  EXPECT_EQ(rtc::NET_EVENT_DTLS_SERVER_HELLO, PickDtlsHandshakeEvent(&stats));
  EXPECT_EQ(rtc::NET_EVENT_DTLS_CKEY_EXCHANGE, PickDtlsHandshakeEvent(&stats));
  EXPECT_EQ(rtc::NET_EVENT_DTLS_SESSION_TICKET, PickDtlsHandshakeEvent(&stats));
  EXPECT_EQ(0, PickDtlsHandshakeEvent(&stats));
}

TEST(DtlsPacketTest, StateNames) {
  const char* names[] = {"new", "connecting", "connected", "closed", "failed"};
  for (int i = 0; i < 5; ++i)
    EXPECT_STREQ(names[i], DtlsTransportStateName(i));
  EXPECT_EQ(nullptr, DtlsTransportStateName(5));
  EXPECT_EQ(nullptr, DtlsTransportStateName(-1));
}

}  // namespace
}  // namespace vexo
