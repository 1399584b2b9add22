// The service's RTCP routing among three peers: alice publishes, bob and
// carol subscribe to her, bob also publishes a stream carol subscribes to.
// A receiver's report or feedback about alice's stream reaches alice alone;
// sender reports and packets about no stream the sender receives keep the
// wide routing (the other side of every publication and subscription).
// Driven with protected datagrams, no sockets.
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/rtc/srtp_crypto_suites.h"
#include "pc/dtls_srtp/srtp_session.h"
#include "room/access/access_json.h"
#include "tests/e2e/media_client.h"
#include "tests/e2e/signaling_requests.h"
#include "tools/test_service/media_sessions.h"
#include "tools/test_service/service_log.h"
#include "tools/test_service/signaling_rooms.h"
#include "tools/test_service/test_ca.h"

namespace e2e {
namespace media_sessions_rtcp_test {

using corvane_test_service::MediaSessions;
using corvane_test_service::SignalingRooms;
using signaling_requests::JoinBody;
using signaling_requests::StreamBody;

std::vector<uint8_t> RtcpKey(uint8_t seed) {
  std::vector<uint8_t> key(30);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(seed + i * 5);
  return key;
}

sockaddr_in PortAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

constexpr uint16_t kAlicePort = 6001;
constexpr uint16_t kBobPort = 6002;
constexpr uint16_t kCarolPort = 6003;

class MediaSessionsRtcpTest : public ::testing::Test {
 protected:
  MediaSessionsRtcpTest()
      : media_(certificates_.cert_pem,
               certificates_.key_pem,
               40000,
               [this](const sockaddr_in& to, const char*, size_t) {
                 ++sent_to_[ntohs(to.sin_port)];
               }),
        rooms_("", [](uint64_t, const vexo::SignalingFrameMessage&) {}) {
    corvane_test_service::ServiceLog::SetQuiet(true);
    rooms_.set_media(&media_);
  }

  void SetUp() override {
    ASSERT_TRUE(media_.valid());
    Request(1, "joinRoom", JoinBody("alice"));
    Request(2, "joinRoom", JoinBody("bob"));
    Request(3, "joinRoom", JoinBody("carol"));
    Json::Value publish = StreamBody("alice", "", alice_.Make("alice-main"));
    publish["sdpInfo"]["msid"] = "alice-main";
    publish["initStreamId"] = "alice-main";
    Request(1, "publish", publish);
    Request(2, "subscribe", StreamBody("bob", "alice-main", bob_.Make("")));
    Request(3, "subscribe", StreamBody("carol", "alice-main", carol_.Make("")));
    Json::Value bob_publish = StreamBody("bob", "", bob_.Make("bob-main"));
    bob_publish["sdpInfo"]["msid"] = "bob-main";
    bob_publish["initStreamId"] = "bob-main";
    Request(2, "publish", bob_publish);
    Request(3, "subscribe", StreamBody("carol", "bob-main", carol_.Make("")));
    // Peers in the order their first offers came: alice 1, bob 2, carol 3.
    for (uint64_t peer = 1; peer <= 3; ++peer) {
      ASSERT_TRUE(media_.HasPeer(peer));
      ASSERT_TRUE(
          media_.SetSrtpKeys(peer, rtc::kSrtpAes128CmSha1_80,
                             RtcpKey(static_cast<uint8_t>(10 * peer)),
                             RtcpKey(static_cast<uint8_t>(10 * peer + 1))));
    }
    media_.SetAddress(1, PortAddress(kAlicePort));
    media_.SetAddress(2, PortAddress(kBobPort));
    media_.SetAddress(3, PortAddress(kCarolPort));
    for (uint64_t peer = 1; peer <= 3; ++peer) {
      // Each peer's side sends with the key the service receives with.
      std::vector<uint8_t> key = RtcpKey(static_cast<uint8_t>(10 * peer + 1));
      ASSERT_TRUE(senders_[peer].SetSend(rtc::kSrtpAes128CmSha1_80, key.data(),
                                         key.size(), {}));
    }
    alice_ssrcs_ = media_.StreamSsrcs("alice-main");
    bob_ssrcs_ = media_.StreamSsrcs("bob-main");
    ASSERT_FALSE(alice_ssrcs_.empty());
    ASSERT_FALSE(bob_ssrcs_.empty());
  }

  void Request(uint64_t leg, const std::string& name, const Json::Value& body) {
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = ++next_id_;
    frame.body = vexo::access_json::WriteSorted(body);
    rooms_.OnFrame(leg, frame);
  }

  // One RTCP packet of `type` (first octet `first`) from `peer`, sender
  // SSRC 0x01020304, naming `subject` in its second word, `words` 32-bit
  // words long; protected by the peer's side and handed to the service.
  // Returns the datagrams the service sent, by port.
  std::map<uint16_t, int> Send(uint64_t peer,
                               uint8_t first,
                               uint8_t type,
                               uint32_t subject,
                               int words) {
    std::vector<char> packet(4 * words + 64, 0);
    packet[0] = static_cast<char>(first);
    packet[1] = static_cast<char>(type);
    packet[3] = static_cast<char>(words - 1);
    const uint32_t sender = 0x01020304u;
    for (int i = 0; i < 4; ++i) {
      packet[4 + i] = static_cast<char>(sender >> (24 - 8 * i));
      packet[8 + i] = static_cast<char>(subject >> (24 - 8 * i));
    }
    int length = 0;
    EXPECT_TRUE(senders_[peer].ProtectRtcp(
        packet.data(), 4 * words, static_cast<int>(packet.size()), &length));
    sent_to_.clear();
    media_.OnMedia(peer, packet.data(), static_cast<size_t>(length));
    return sent_to_;
  }

  corvane_test_service::TestCertificates certificates_ = [] {
    corvane_test_service::TestCertificates c;
    std::string error;
    corvane_test_service::MakeTestCertificates(&c, &error);
    return c;
  }();
  MediaSessions media_;
  SignalingRooms rooms_;
  uint64_t next_id_ = 0;
  OfferMaker alice_;
  OfferMaker bob_;
  OfferMaker carol_;
  std::map<uint64_t, vexo::SrtpSession> senders_;
  std::vector<uint32_t> alice_ssrcs_;
  std::vector<uint32_t> bob_ssrcs_;
  std::map<uint16_t, int> sent_to_;
};

TEST_F(MediaSessionsRtcpTest, ReportsGoWhereTheirStreamsCameFrom) {
  const uint32_t alice = alice_ssrcs_[0];
  const uint32_t bob = bob_ssrcs_[0];
  const uint32_t unknown = 0x0BADF00Du;
  struct Case {
    const char* what;
    uint64_t from;
    uint8_t first;
    uint8_t type;
    uint32_t subject;
    int words;
    std::map<uint16_t, int> to;
  };
  const Case cases[] = {
      // Bob's report and feedback about alice's stream: alice alone, not
      // carol, who subscribes to bob.
      {"receiver report", 2, 0x81, 201, alice, 8, {{kAlicePort, 1}}},
      {"transport feedback", 2, 0x8F, 205, alice, 5, {{kAlicePort, 1}}},
      {"picture loss", 2, 0x81, 206, alice, 3, {{kAlicePort, 1}}},
      // Carol's feedback about each stream goes to its own publisher.
      {"feedback to bob", 3, 0x81, 206, bob, 3, {{kBobPort, 1}}},
      {"report to alice", 3, 0x81, 201, alice, 8, {{kAlicePort, 1}}},
      // Alice's sender report reaches both of her subscribers.
      {"sender report",
       1,
       0x80,
       200,
       alice,
       7,
       {{kBobPort, 1}, {kCarolPort, 1}}},
      // Bob's sender report: his subscriber and the publisher he receives.
      {"bob's sender report",
       2,
       0x80,
       200,
       bob,
       7,
       {{kAlicePort, 1}, {kCarolPort, 1}}},
      // Nothing known to be about: the wide routing.
      {"report of no stream",
       2,
       0x81,
       201,
       unknown,
       8,
       {{kAlicePort, 1}, {kCarolPort, 1}}},
      {"empty receiver report",
       2,
       0x80,
       201,
       alice,
       2,
       {{kAlicePort, 1}, {kCarolPort, 1}}},
      // About the sender's own stream (a stream it does not receive).
      {"feedback on its own stream",
       2,
       0x81,
       206,
       bob,
       3,
       {{kAlicePort, 1}, {kCarolPort, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.to, Send(c.from, c.first, c.type, c.subject, c.words))
        << c.what;
  }
}

}  // namespace media_sessions_rtcp_test
}  // namespace e2e
