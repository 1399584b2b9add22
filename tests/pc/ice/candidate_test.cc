#include "pc/ice/candidate.h"

#include <gtest/gtest.h>

#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace {

TEST(CandidateTest, ComparisonsAndPriority) {
  Candidate a, b;
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.IsEquivalent(b));
  b = a;
  b.set_network_cost(5);
  b.set_url("turn:x");
  EXPECT_EQ(a, b);
  Candidate c(1, "udp", rtc::SocketAddress("192.0.2.1", 1), 0, "", "", "local",
              0, "f");
  EXPECT_EQ(2113937151u, c.GetPriority(126, 0, 0));
}

TEST(CandidateTest, SanitizedCopyAndText) {
  // A literal address without host text (as ports make them).
  Candidate c(1, "udp", rtc::SocketAddress(0xC0A80107u, 5000), 7, "uf",
              "secretpw", "stun", 3, "f");
  c.set_related_address(rtc::SocketAddress("10.1.2.3", 6000));
  Candidate s = c.ToSanitizedCopy(true, true);
  EXPECT_TRUE(s.address().ipaddr().IsNil());
  EXPECT_EQ(5000, s.address().port());
  // A literal host text sets the IP again.
  Candidate named = c;
  named.set_address(rtc::SocketAddress("192.168.1.7", 5000));
  EXPECT_FALSE(named.ToSanitizedCopy(true, false).address().ipaddr().IsNil());
  const std::string sensitive = c.ToSensitiveString();
  EXPECT_NE(std::string::npos, sensitive.find("192.168.1.x"));
  EXPECT_NE(std::string::npos, sensitive.find("10.1.2.3:6000"));
  EXPECT_EQ(std::string::npos, c.ToString().find("secretpw"));
  EXPECT_EQ(0u, c.ToString().find("Cand[:f:1:udp:7:"));
}

struct LineCase {
  const char* text;
  bool raw;
  const char* error;  // empty: accepted
};

TEST(CandidateLinesTest, ParseTable) {
  const LineCase cases[] = {
      // RFC 8839 section 5.1 style host and srflx candidates.
      {"candidate:1 1 UDP 2130706431 203.0.113.141 8998 typ host", true, ""},
      {"a=candidate:2 1 udp 1694498815 192.0.2.3 45664 typ srflx raddr "
       "203.0.113.141 rport 8998 generation 0\r\n",
       true, ""},
      {"candidate:1 1 udp 1 1.2.3.4 5 typ host\r\nx", true,
       "Expect one line only"},
      {"candidat:1 1 udp 1 1.2.3.4 5 typ host", true,
       "Expect line: candidate:<candidate-str>"},
      {"a=candidat:1 1 udp 1 1.2.3.4 5 typ host", false,
       "Expect line: a=candidate"},
      {"candidate:1 1 udp 1 1.2.3.4 5 typx host", true,
       "Expects at least 8 fields."},
      {"candidate:1 1 udp 1 1.2.3.4 70000 typ host", true,
       "Invalid port number."},
      {"candidate:1 1 udp -1 1.2.3.4 5 typ host", true, "Invalid value: -1."},
      {"candidate:1 1 tls 1 1.2.3.4 5 typ host", true,
       "Unsupported transport type."},
      {"candidate:1 1 udp 1 1.2.3.4 5 typ local", true,
       "Unsupported candidate type."},
      {"candidate:1 1 udp 1 1.2.3.4 5 typ host tcptype passive", true,
       "Invalid non-TCP candidate"},
      {"candidate:1 1 tcp 1 1.2.3.4 5 typ host tcptype closed", true,
       "Invalid TCP candidate type."},
      {"candidate:1 1 tcp 1 1.2.3.4 9 typ host tcptype active", true, ""},
      {"candidate:1 1 udp 1 1.2.3.4 5 typ host network-id 70000", true,
       "Invalid value: 70000."},
      {"candidate:1 1 udp 1 1.2.3.4 5 typ srflx raddr", true, ""},
  };
  for (const auto& c : cases) {
    Candidate candidate;
    SdpParseError error;
    const bool ok = ParseCandidate(c.text, &candidate, &error, c.raw);
    EXPECT_EQ(std::string(c.error).empty(), ok) << c.text;
    EXPECT_EQ(c.error, error.description) << c.text;
  }
}

TEST(CandidateLinesTest, RoundTripAndCost) {
  Candidate parsed;
  SdpParseError error;
  ASSERT_TRUE(ParseCandidate(
      "candidate:2 1 UDP 1694498815 192.0.2.3 45664 typ srflx raddr "
      "203.0.113.141 rport 8998 generation 4 ufrag u network-id 3 "
      "network-cost 5000",
      &parsed, &error, true));
  EXPECT_EQ("udp", parsed.protocol());
  EXPECT_EQ("stun", parsed.type());
  EXPECT_EQ(999, parsed.network_cost());
  EXPECT_EQ(8998, parsed.related_address().port());
  const std::string text = SdpSerializeCandidate(parsed);
  EXPECT_EQ(
      "candidate:2 1 udp 1694498815 192.0.2.3 45664 typ srflx raddr "
      "203.0.113.141 rport 8998 generation 4 ufrag u network-id 3 "
      "network-cost 999",
      text);
  Candidate again;
  ASSERT_TRUE(ParseCandidate(text, &again, &error, true));
  EXPECT_TRUE(again.IsEquivalent(parsed));

  Candidate unknown_type = parsed;
  unknown_type.set_type("weird");
  EXPECT_EQ("", SdpSerializeCandidate(unknown_type));
  Candidate hostname(1, "udp", rtc::SocketAddress("peer.local", 9), 1, "", "",
                     "local", 0, "f");
  EXPECT_NE(std::string::npos,
            SdpSerializeCandidate(hostname).find(" peer.local 9 typ host"));
}

}  // namespace
}  // namespace vexo
