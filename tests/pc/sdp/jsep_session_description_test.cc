#include "pc/sdp/jsep_session_description.h"

#include <gtest/gtest.h>

#include "pc/sdp/webrtc_sdp.h"

namespace vexo {
namespace {

std::unique_ptr<JsepSessionDescription> TwoSections() {
  auto desc = std::make_unique<SessionDescription>();
  for (const char* name : {"0", "1"}) {
    auto audio = std::make_unique<AudioMediaDescription>();
    audio->protocol = "UDP/TLS/RTP/SAVPF";
    desc->AddContent(name, CONTENT_PROTOCOL_RTP, std::move(audio));
  }
  desc->AddTransport(ContentTransport("0", TransportDescription("uf0", "pw0")));
  desc->AddTransport(ContentTransport("1", TransportDescription("", "pw1")));
  return std::make_unique<JsepSessionDescription>(SdpType::kOffer,
                                                  std::move(desc), "1", "1");
}

Candidate MakeCandidate(const char* ip,
                        int port,
                        const char* type,
                        const char* protocol = "udp",
                        int component = 1) {
  return Candidate(component, protocol, rtc::SocketAddress(ip, port), 1, "", "",
                   type, 0, "f");
}

const rtc::SocketAddress& AddressOf(const JsepSessionDescription& j, size_t i) {
  return j.description()->contents()[i].description->connection_address;
}

TEST(JsepSessionDescriptionTest, CandidateSectionByMid) {
  auto j = TwoSections();
  JsepIceCandidate by_mid("1", 0, MakeCandidate("10.0.0.1", 1, "local"));
  EXPECT_TRUE(j->AddCandidate(&by_mid));
  EXPECT_EQ(0u, j->candidates(0)->count());
  ASSERT_EQ(1u, j->candidates(1)->count());
  EXPECT_EQ(1, j->candidates(1)->at(0)->sdp_mline_index());
  // The password comes from the transport, the ufrag stays empty there.
  EXPECT_EQ("pw1", j->candidates(1)->at(0)->candidate().password());
  JsepIceCandidate unknown("9", 0, MakeCandidate("10.0.0.1", 1, "local"));
  EXPECT_FALSE(j->AddCandidate(&unknown));
  JsepIceCandidate negative("", -1, MakeCandidate("10.0.0.1", 1, "local"));
  EXPECT_FALSE(j->AddCandidate(&negative));
  JsepIceCandidate beyond("", 2, MakeCandidate("10.0.0.1", 1, "local"));
  EXPECT_FALSE(j->AddCandidate(&beyond));
  // The same candidate twice: one entry, still true.
  EXPECT_TRUE(j->AddCandidate(&by_mid));
  EXPECT_EQ(1u, j->candidates(1)->count());
}

TEST(JsepSessionDescriptionTest, ConnectionAddressRefresh) {
  auto j = TwoSections();
  auto add = [&](Candidate c) {
    JsepIceCandidate jc("0", 0, c);
    EXPECT_TRUE(j->AddCandidate(&jc));
  };
  add(MakeCandidate("192.168.1.2", 1000, "local"));
  EXPECT_EQ("192.168.1.2", AddressOf(*j, 0).ipaddr().ToString());
  add(MakeCandidate("203.0.113.5", 2000, "relay"));
  EXPECT_EQ("203.0.113.5", AddressOf(*j, 0).ipaddr().ToString());
  EXPECT_EQ(2000, AddressOf(*j, 0).port());
  add(MakeCandidate("2001:db8::1", 3000, "relay"));
  add(MakeCandidate("198.51.100.1", 4000, "relay", "tcp"));
  add(MakeCandidate("198.51.100.2", 5000, "relay", "udp", 2));
  EXPECT_EQ("203.0.113.5", AddressOf(*j, 0).ipaddr().ToString());

  Candidate relay = MakeCandidate("203.0.113.5", 2000, "relay");
  relay.set_transport_name("0");
  Candidate host = MakeCandidate("192.168.1.2", 1000, "local");
  host.set_transport_name("0");
  EXPECT_EQ(1u, j->RemoveCandidates({relay}));
  EXPECT_EQ("192.168.1.2", AddressOf(*j, 0).ipaddr().ToString());
  std::vector<Candidate> rest;
  for (size_t i = 0; i < j->candidates(0)->count(); ++i) {
    Candidate c = j->candidates(0)->at(i)->candidate();
    c.set_transport_name("0");
    rest.push_back(c);
  }
  EXPECT_EQ(rest.size(), j->RemoveCandidates(rest));
  EXPECT_EQ("0.0.0.0", AddressOf(*j, 0).ipaddr().ToString());
  EXPECT_EQ(9, AddressOf(*j, 0).port());
}

TEST(JsepSessionDescriptionTest, TypesCredentialsAndStreams) {
  EXPECT_EQ("answer", JsepSessionDescription(SdpType::kAnswer).type());
  EXPECT_EQ("", JsepSessionDescription(static_cast<SdpType>(3)).type());
  EXPECT_EQ(SdpType::kOffer, JsepSessionDescription("rollback").GetType());
  EXPECT_FALSE(SdpTypeFromString("Offer"));
  EXPECT_FALSE(SdpTypeFromString("answer "));

  auto j = TwoSections();
  std::string ufrag, pwd;
  EXPECT_TRUE(j->GetIceCredentials(&ufrag, &pwd));
  EXPECT_EQ("uf0", ufrag);
  EXPECT_EQ("pw1", pwd);
  EXPECT_FALSE(j->GetIceCredentials(nullptr, &pwd));

  auto desc = std::make_unique<SessionDescription>();
  auto audio = std::make_unique<AudioMediaDescription>();
  StreamParams a, b, none;
  a.set_stream_ids({"s1"});
  b.set_stream_ids({"s2"});
  audio->streams = {a, b, none};
  audio->cryptos.emplace_back(1, "AES_CM_128_HMAC_SHA1_80", "inline:k", "");
  desc->AddContent("audio", CONTENT_PROTOCOL_RTP, std::move(audio));
  JsepSessionDescription named(SdpType::kOffer, std::move(desc), "", "");
  EXPECT_EQ((std::vector<std::string>{"s1", "s2", ""}),
            named.AudioStreamIds(false));
  named.RemoveStreamsByStreamId("");
  EXPECT_EQ((std::vector<std::string>{"s1", "s2"}),
            named.AudioStreamIds(false));
  EXPECT_EQ(
      (std::vector<std::string>{"a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:k"}),
      named.GetCryptoLines());
}

TEST(JsepSessionDescriptionTest, TextConversions) {
  SdpParseError error;
  EXPECT_EQ(nullptr, CreateSessionDescription("rollback", "v=0\r\n", &error));
  EXPECT_TRUE(error.description.empty());
  EXPECT_EQ(nullptr,
            CreateSessionDescription(SdpType::kOffer, "v=0\r\n", &error));
  EXPECT_EQ("Expect line: o=", error.description);

  JsepSessionDescription empty(SdpType::kOffer);
  std::string out = "unchanged";
  EXPECT_FALSE(empty.ToString(&out));
  EXPECT_EQ("unchanged", out);

  Candidate c(1, "udp", rtc::SocketAddress("192.0.2.3", 50000), 2122260223,
              "uf", "pw", "local", 0, "1");
  JsepIceCandidate jc("0", 0, c);
  std::string text;
  ASSERT_TRUE(jc.ToString(&text));
  EXPECT_EQ(
      "candidate:1 1 udp 2122260223 192.0.2.3 50000 typ host generation 0 "
      "ufrag uf",
      text);
  auto back = JsepIceCandidate::Create("0", 0, text, &error);
  ASSERT_TRUE(back);
  EXPECT_EQ("uf", back->candidate().username());
  EXPECT_EQ("", back->candidate().password());
  Candidate without_pwd = c;
  without_pwd.set_password("");
  EXPECT_TRUE(back->candidate().IsEquivalent(without_pwd));
}

}  // namespace
}  // namespace vexo
