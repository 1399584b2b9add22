// The service's media forwarding of packets a publisher sends again: a
// publisher without a negotiated RTX stream answers a NACK by sending the
// packet once more with its own sequence number, which the service's SRTP
// session already took. The repeat is forwarded (a bounded number of times),
// a forged one is not, and the forwarded packets are counted per publisher.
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
namespace media_sessions_resend_test {

using corvane_test_service::MediaSessions;
using corvane_test_service::SignalingRooms;
using signaling_requests::JoinBody;
using signaling_requests::StreamBody;

// Master key and salt of one SRTP direction (30 octets for the suite used).
std::vector<uint8_t> Key(uint8_t seed) {
  std::vector<uint8_t> key(30);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(seed + i * 7);
  return key;
}

sockaddr_in Address(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

class MediaSessionsResendTest : public ::testing::Test {
 protected:
  MediaSessionsResendTest()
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
    Json::Value publish = StreamBody("alice", "", alice_.Make("alice-main"));
    publish["sdpInfo"]["msid"] = "alice-main";
    publish["initStreamId"] = "alice-main";
    Request(1, "publish", publish);
    Request(2, "subscribe", StreamBody("bob", "alice-main", bob_.Make("")));
    // The publish made alice's peer (1), the subscribe bob's (2).
    ASSERT_TRUE(media_.HasPeer(1));
    ASSERT_TRUE(media_.HasPeer(2));
    ASSERT_TRUE(
        media_.SetSrtpKeys(1, rtc::kSrtpAes128CmSha1_80, Key(1), Key(2)));
    ASSERT_TRUE(
        media_.SetSrtpKeys(2, rtc::kSrtpAes128CmSha1_80, Key(3), Key(4)));
    media_.SetAddress(1, Address(5001));
    media_.SetAddress(2, Address(5002));
    // Alice's side of her leg sends with the key the service receives with.
    std::vector<uint8_t> key = Key(2);
    ASSERT_TRUE(alice_srtp_.SetSend(rtc::kSrtpAes128CmSha1_80, key.data(),
                                    key.size(), {}));
    ssrcs_ = media_.StreamSsrcs("alice-main");
    ASSERT_FALSE(ssrcs_.empty());
  }

  void Request(uint64_t leg, const std::string& name, const Json::Value& body) {
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = ++next_id_;
    frame.body = vexo::access_json::WriteSorted(body);
    rooms_.OnFrame(leg, frame);
  }

  // One RTP packet of alice's, protected by her side of the leg.
  std::vector<char> AlicePacket(uint32_t ssrc, uint16_t sequence) {
    std::vector<char> packet(12 + 40 + 64, 0);
    packet[0] = static_cast<char>(0x80);
    packet[1] = 111;
    packet[2] = static_cast<char>(sequence >> 8);
    packet[3] = static_cast<char>(sequence & 0xFF);
    packet[4] = static_cast<char>(sequence);  // Timestamp follows the number.
    for (int i = 0; i < 4; ++i)
      packet[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
    int length = 0;
    EXPECT_TRUE(alice_srtp_.ProtectRtp(
        packet.data(), 52, static_cast<int>(packet.size()), &length));
    packet.resize(static_cast<size_t>(length));
    return packet;
  }
  void FromAlice(const std::vector<char>& packet) {
    media_.OnMedia(1, packet.data(), packet.size());
  }
  int ToBob() { return sent_to_[5002]; }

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
  vexo::SrtpSession alice_srtp_;
  std::vector<uint32_t> ssrcs_;
  std::map<uint16_t, int> sent_to_;
};

// A packet alice sends again reaches bob again, up to the limit of 15
// repeats of one packet; packets sent again out of order still pass, and
// the forwarded packets are counted as alice's.
TEST_F(MediaSessionsResendTest, RepeatedPacketsAreForwardedWithinALimit) {
  const std::vector<char> first = AlicePacket(ssrcs_[0], 100);
  const std::vector<char> second = AlicePacket(ssrcs_[0], 101);
  FromAlice(first);
  FromAlice(second);
  ASSERT_EQ(2, ToBob());
  FromAlice(first);  // Resent after a NACK.
  EXPECT_EQ(3, ToBob());
  for (int i = 0; i < 20; ++i)
    FromAlice(second);
  EXPECT_EQ(3 + 15, ToBob());
  FromAlice(first);
  EXPECT_EQ(3 + 15 + 1, ToBob());
  const auto forwarded = media_.forwarded();
  ASSERT_EQ(1u, forwarded.count("alice"));
  EXPECT_EQ(19u, forwarded.at("alice").audio + forwarded.at("alice").video);
  // Alice's own leg never gets her packets back.
  EXPECT_EQ(0, sent_to_[5001]);
}

// A repeat that does not authenticate, or one of an SSRC alice does not
// publish, goes nowhere.
TEST_F(MediaSessionsResendTest, ForgedOrForeignRepeatsAreDropped) {
  std::vector<char> packet = AlicePacket(ssrcs_[0], 7);
  FromAlice(packet);
  ASSERT_EQ(1, ToBob());
  std::vector<char> forged = packet;
  forged.back() = static_cast<char>(forged.back() ^ 0x01);
  FromAlice(forged);
  EXPECT_EQ(1, ToBob());
  const std::vector<char> foreign = AlicePacket(0x12345678u, 7);
  FromAlice(foreign);
  FromAlice(foreign);
  EXPECT_EQ(1, ToBob());
  const uint64_t before = media_.counters().dropped;
  FromAlice(forged);
  EXPECT_EQ(before + 1, media_.counters().dropped);
}

}  // namespace media_sessions_resend_test
}  // namespace e2e
