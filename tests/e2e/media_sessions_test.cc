// Publish and subscribe through the room signaling with the media side
// answering: the answers as the client's SDP reader reads them, the
// SSRCs a subscriber is told, the stream events of the other members and
// the errors of bad requests. Driven with decoded frames, no sockets.
#include "tools/test_service/media_sessions.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "room/access/access_json.h"
#include "tests/e2e/media_client.h"
#include "tests/e2e/signaling_requests.h"
#include "tools/test_service/service_log.h"
#include "tools/test_service/signaling_rooms.h"
#include "tools/test_service/test_ca.h"

namespace e2e {
namespace media_sessions_test {

using corvane_test_service::MediaSessions;
using corvane_test_service::SignalingRooms;
using signaling_requests::JoinBody;
using signaling_requests::StreamBody;

constexpr uint16_t kNodePort = 40000;

struct Sent {
  uint64_t leg;
  vexo::SignalingFrameMessage frame;
  Json::Value body;
};

const corvane_test_service::TestCertificates& Certificates() {
  static const corvane_test_service::TestCertificates certs = [] {
    corvane_test_service::TestCertificates c;
    std::string error;
    corvane_test_service::MakeTestCertificates(&c, &error);
    return c;
  }();
  return certs;
}

class MediaSessionsTest : public ::testing::Test {
 protected:
  MediaSessionsTest()
      : media_(Certificates().cert_pem,
               Certificates().key_pem,
               kNodePort,
               [](const sockaddr_in&, const char*, size_t) {}),
        rooms_("s3cret",
               [this](uint64_t leg, const vexo::SignalingFrameMessage& f) {
                 Sent sent{leg, f, Json::Value()};
                 vexo::access_json::ParseObject(f.body, &sent.body);
                 sent_.push_back(sent);
               }) {
    corvane_test_service::ServiceLog::SetQuiet(true);
    rooms_.set_media(&media_);
  }

  void SetUp() override {
    ASSERT_TRUE(media_.valid());
    Join(1, "alice");
    Join(2, "bob");
  }

  void Join(uint64_t leg, const std::string& user) {
    Send(leg, "joinRoom", JoinBody(user));
  }
  // Sends a request of `user` on `leg` and returns its acknowledgement.
  Json::Value Send(uint64_t leg, const std::string& name, Json::Value body) {
    sent_.clear();
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = ++next_id_;
    frame.body = vexo::access_json::WriteSorted(body);
    rooms_.OnFrame(leg, frame);
    for (const Sent& s : sent_) {
      if (s.leg == leg && s.frame.has_id && s.frame.id == frame.id)
        return s.body;
    }
    ADD_FAILURE() << "no acknowledgement of " << name;
    return Json::Value();
  }
  Json::Value Publish(const std::string& msid) {
    Json::Value body = StreamBody("alice", "", alice_.Make(msid));
    body["sdpInfo"]["msid"] = msid;
    body["initStreamId"] = msid;
    return Send(1, "publish", body);
  }
  std::vector<Sent> PushesTo(uint64_t leg, const std::string& name) {
    std::vector<Sent> out;
    for (const Sent& s : sent_) {
      if (s.leg == leg && s.frame.name == name && !s.frame.has_id)
        out.push_back(s);
    }
    return out;
  }

  MediaSessions media_;
  SignalingRooms rooms_;
  std::vector<Sent> sent_;
  uint64_t next_id_ = 0;
  OfferMaker alice_;
  OfferMaker bob_;
};

TEST_F(MediaSessionsTest, PublishIsAnsweredAndTheOthersHearTheStream) {
  const Json::Value ack = Publish("alice-main");
  ASSERT_EQ(200, ack["code"].asInt()) << ack.toStyledString();
  EXPECT_EQ("alice-main", ack["streamId"].asString());
  EXPECT_EQ("127.0.0.1", ack["msIP"].asString());
  const Json::Value& relay = ack["relayMessage"];
  EXPECT_EQ("answer", relay["type"].asString());
  EXPECT_EQ("pc-alice", relay["peerConnectionId"].asString());
  EXPECT_EQ(1, relay["sequenceId"].asInt());

  std::unique_ptr<vexo::JsepSessionDescription> answer =
      ParseAnswer(relay["sdp"].asString());
  ASSERT_TRUE(answer) << relay["sdp"].asString();
  const vexo::SessionDescription* desc = answer->description();
  ASSERT_EQ(2u, desc->contents().size());
  for (const vexo::SessionContent& content : desc->contents()) {
    EXPECT_FALSE(content.rejected);
    // The node only receives from a publisher that subscribed nothing.
    EXPECT_EQ(vexo::MD_RECVONLY, content.media_description()->direction);
    EXPECT_TRUE(content.media_description()->streams.empty());
  }
  const vexo::TransportDescription& transport =
      desc->transports()[0].description;
  EXPECT_EQ(vexo::ICEMODE_LITE, transport.ice_mode);
  EXPECT_EQ(vexo::CONNECTIONROLE_ACTIVE, transport.connection_role);
  ASSERT_TRUE(transport.identity_fingerprint);
  ASSERT_GE(answer->candidates(0)->count(), 1u);
  const vexo::Candidate& host = answer->candidates(0)->at(0)->candidate();
  EXPECT_EQ("127.0.0.1", host.address().ipaddr().ToString());
  EXPECT_EQ(kNodePort, host.address().port());
  // The fragment leads back to this peer connection.
  MediaSessions::PeerId peer = 0;
  std::string pwd;
  std::string remote;
  ASSERT_TRUE(media_.FindIce(transport.ice_ufrag, &peer, &pwd, &remote));
  EXPECT_EQ(transport.ice_pwd, pwd);
  EXPECT_EQ(alice_.ufrag, remote);

  std::vector<uint32_t> ssrcs = media_.StreamSsrcs("alice-main");
  std::vector<uint32_t> offered = alice_.ssrcs;
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, ssrcs);

  const std::vector<Sent> added = PushesTo(2, "onAddStream");
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ("alice-main", added[0].body["streamId"].asString());
  EXPECT_EQ("alice", added[0].body["clientId"].asString());
  EXPECT_TRUE(added[0].body["video"].asBool());
  EXPECT_TRUE(PushesTo(1, "onAddStream").empty());
  EXPECT_EQ(std::vector<std::string>{"alice-main"}, rooms_.Streams("r"));
  EXPECT_EQ(std::vector<std::string>{"alice-main"},
            rooms_.StreamsOf("r", "alice"));
  EXPECT_TRUE(rooms_.StreamsOf("r", "bob").empty());
  EXPECT_TRUE(rooms_.StreamsOf("other", "alice").empty());
}

TEST_F(MediaSessionsTest, SubscriberIsToldThePublishersSsrcs) {
  ASSERT_EQ(200, Publish("alice-main")["code"].asInt());
  const Json::Value ack =
      Send(2, "subscribe", StreamBody("bob", "alice-main", bob_.Make("")));
  ASSERT_EQ(200, ack["code"].asInt()) << ack.toStyledString();
  std::unique_ptr<vexo::JsepSessionDescription> answer =
      ParseAnswer(ack["relayMessage"]["sdp"].asString());
  ASSERT_TRUE(answer);
  std::vector<uint32_t> told;
  for (const vexo::SessionContent& content :
       answer->description()->contents()) {
    const vexo::MediaDescription* media = content.media_description();
    EXPECT_EQ(vexo::MD_SENDONLY, media->direction);
    ASSERT_EQ(1u, media->streams.size());
    EXPECT_EQ("alice-main", media->streams[0].first_stream_id());
    told.insert(told.end(), media->streams[0].ssrcs.begin(),
                media->streams[0].ssrcs.end());
  }
  std::sort(told.begin(), told.end());
  EXPECT_EQ(media_.StreamSsrcs("alice-main"), told);

  // A second offer on the same peer connection is answered with the next
  // sequence id and the same ICE credentials.
  const Json::Value again =
      Send(2, "subscribe", StreamBody("bob", "alice-main", bob_.Make("")));
  ASSERT_EQ(200, again["code"].asInt());
  EXPECT_EQ(2, again["relayMessage"]["sequenceId"].asInt());
  std::unique_ptr<vexo::JsepSessionDescription> second =
      ParseAnswer(again["relayMessage"]["sdp"].asString());
  ASSERT_TRUE(second);
  EXPECT_EQ(answer->description()->transports()[0].description.ice_ufrag,
            second->description()->transports()[0].description.ice_ufrag);

  // Alice offers again (new SSRCs): bob stays subscribed and his next
  // answer names the new SSRCs.
  OfferMaker again_alice;
  Json::Value republish =
      StreamBody("alice", "alice-main", again_alice.Make("alice-main"));
  republish["sdpInfo"]["msid"] = "alice-main";
  ASSERT_EQ(200, Send(1, "publish", republish)["code"].asInt());
  std::vector<uint32_t> renewed = again_alice.ssrcs;
  std::sort(renewed.begin(), renewed.end());
  EXPECT_EQ(renewed, media_.StreamSsrcs("alice-main"));
  const Json::Value third =
      Send(2, "subscribe", StreamBody("bob", "alice-main", bob_.Make("")));
  std::unique_ptr<vexo::JsepSessionDescription> renewed_answer =
      ParseAnswer(third["relayMessage"]["sdp"].asString());
  ASSERT_TRUE(renewed_answer);
  std::vector<uint32_t> told_again;
  for (const vexo::SessionContent& content :
       renewed_answer->description()->contents()) {
    for (const vexo::StreamParams& p : content.media_description()->streams)
      told_again.insert(told_again.end(), p.ssrcs.begin(), p.ssrcs.end());
  }
  std::sort(told_again.begin(), told_again.end());
  EXPECT_EQ(renewed, told_again);
}

// An offer whose transport lines were left out (as an engine's session mux
// sends it: its media runs over the signaling connection) is answered, and
// its peer is the one that rides its signaling leg until that leg's SRTP
// keys are given to it; an offer with ICE credentials of its own gets a
// leg of its own and rides nothing.
TEST_F(MediaSessionsTest, OfferWithoutIceCredentialsRidesItsSignalingLeg) {
  std::string stripped;
  {
    std::istringstream lines(alice_.Make("alice-main"));
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("a=ice-ufrag") == std::string::npos &&
          line.find("a=ice-pwd") == std::string::npos &&
          line.find("a=candidate") == std::string::npos)
        stripped += line + "\n";
    }
  }
  Json::Value body = StreamBody("alice", "alice-main", stripped);
  body["sdpInfo"]["msid"] = "alice-main";
  ASSERT_EQ(200, Send(1, "publish", body)["code"].asInt());
  const MediaSessions::PeerId peer = media_.SignalingLegPeer(1);
  ASSERT_NE(0u, peer);
  EXPECT_EQ(std::vector<MediaSessions::PeerId>{peer},
            media_.SignalingLegPeersWithoutKeys(1));
  const std::vector<uint8_t> key(30, 7);  // AES-CM-128 key and salt.
  ASSERT_TRUE(media_.SetSrtpKeys(peer, 1, key, key));
  EXPECT_TRUE(media_.SignalingLegPeersWithoutKeys(1).empty());

  ASSERT_EQ(200,
            Send(2, "publish",
                 StreamBody("bob", "bob-main", bob_.Make("bob-main")))["code"]
                .asInt());
  EXPECT_EQ(0u, media_.SignalingLegPeer(2));
  EXPECT_TRUE(media_.SignalingLegPeersWithoutKeys(2).empty());
}

TEST_F(MediaSessionsTest, JoiningMemberFindsTheRoomsStreams) {
  ASSERT_EQ(200, Publish("alice-main")["code"].asInt());
  Json::Value body(Json::objectValue);
  body["roomId"] = "r";
  body["sessionId"] = "session-carol";
  body["Authorization"] = "Basic " + rtc::Base64::Encode("app:r:carol");
  body["params"]["appId"] = "app";
  body["params"]["userId"] = "carol";
  const Json::Value joined = Send(3, "joinRoom", body);
  ASSERT_EQ(1u, joined["streams"].size());
  EXPECT_EQ("alice-main", joined["streams"][0]["streamId"].asString());
  EXPECT_EQ("alice", joined["streams"][0]["clientId"].asString());
}

TEST_F(MediaSessionsTest, UnpublishAndLeavingRemoveTheStream) {
  ASSERT_EQ(200, Publish("alice-main")["code"].asInt());
  Json::Value body = StreamBody("alice", "alice-main", "");
  // Only the publisher may take its stream down.
  Json::Value by_bob = StreamBody("bob", "alice-main", "");
  EXPECT_EQ(404, Send(2, "unpublish", by_bob)["code"].asInt());
  EXPECT_EQ(200, Send(1, "unpublish", body)["code"].asInt());
  std::vector<Sent> removed = PushesTo(2, "onRemoveStream");
  ASSERT_EQ(1u, removed.size());
  EXPECT_EQ("alice-main", removed[0].body["streamId"].asString());
  EXPECT_EQ("alice", removed[0].body["clientId"].asString());
  EXPECT_FALSE(media_.HasStream("alice-main"));
  EXPECT_TRUE(media_.StreamSsrcs("alice-main").empty());

  // Published again, then alice's connection goes.
  ASSERT_EQ(200, Publish("alice-main")["code"].asInt());
  sent_.clear();
  rooms_.OnLegClosed(1);
  ASSERT_EQ(1u, PushesTo(2, "onRemoveStream").size());
  ASSERT_EQ(1u, PushesTo(2, "userDisconnection").size());
  EXPECT_TRUE(rooms_.Streams("r").empty());
  EXPECT_FALSE(media_.HasStream("alice-main"));
}

TEST_F(MediaSessionsTest, BadRequestsGetTheirErrorCodes) {
  ASSERT_EQ(200, Publish("alice-main")["code"].asInt());
  const std::string good_offer = bob_.Make("bob-main");
  struct Case {
    const char* name;
    uint64_t leg;
    const char* request;
    Json::Value body;
    int code;
  } cases[] = {
      {"offer that does not parse", 2, "publish",
       StreamBody("bob", "bob-main", "v=0\r\nnot sdp"), 400},
      {"empty offer", 2, "publish", StreamBody("bob", "bob-main", ""), 400},
      {"stream id of another user", 2, "publish",
       StreamBody("bob", "alice-main", good_offer), 400},
      {"publisher not in the room", 7, "publish",
       StreamBody("bob", "bob-main", good_offer), 404},
      {"unknown stream", 2, "subscribe",
       StreamBody("bob", "nobody-main", bob_.Make("")), 404},
      {"subscribe with a bad offer", 2, "subscribe",
       StreamBody("bob", "alice-main", "garbage"), 400},
      {"unsubscribe outside the room", 7, "unsubscribe",
       StreamBody("bob", "alice-main", ""), 404},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, Send(c.leg, c.request, c.body)["code"].asInt()) << c.name;
  }
  // Nothing of the failed requests stayed behind.
  EXPECT_EQ(std::vector<std::string>{"alice-main"}, rooms_.Streams("r"));
  EXPECT_FALSE(media_.HasStream("bob-main"));
}

TEST_F(MediaSessionsTest, PeerConnectionsOfOneLegAreBounded) {
  for (size_t i = 0; i < MediaSessions::kMaxPeersPerLeg; ++i) {
    Json::Value body =
        StreamBody("alice", "s" + std::to_string(i), alice_.Make("m"));
    body["peerConnectionId"] = "pc-" + std::to_string(i);
    ASSERT_EQ(200, Send(1, "publish", body)["code"].asInt()) << i;
  }
  Json::Value more = StreamBody("alice", "one-more", alice_.Make("m"));
  more["peerConnectionId"] = "pc-new";
  const Json::Value refused = Send(1, "publish", more);
  EXPECT_EQ(400, refused["code"].asInt());
  EXPECT_EQ("too many peer connections", refused["message"].asString());
  // An existing peer connection still negotiates, and other legs are
  // not affected.
  Json::Value known = StreamBody("alice", "s0", alice_.Make("m"));
  known["peerConnectionId"] = "pc-0";
  EXPECT_EQ(200, Send(1, "publish", known)["code"].asInt());
  EXPECT_EQ(200,
            Send(2, "subscribe", StreamBody("bob", "s0", bob_.Make("")))["code"]
                .asInt());
}

TEST(MediaSessionsNoMediaTest, PublishWithoutMediaSideIsNotAvailable) {
  corvane_test_service::ServiceLog::SetQuiet(true);
  std::vector<Json::Value> acks;
  SignalingRooms rooms("", [&](uint64_t, const vexo::SignalingFrameMessage& f) {
    Json::Value body;
    vexo::access_json::ParseObject(f.body, &body);
    if (f.has_id)
      acks.push_back(body);
  });
  vexo::SignalingFrameMessage join;
  join.name = "joinRoom";
  join.ack_wanted = true;
  join.id = 1;
  join.body =
      "{\"roomId\":\"r\",\"sessionId\":\"s\",\"Authorization\":\"Basic "
      "YTpyOnU=\",\"params\":{\"appId\":\"a\",\"userId\":\"u\"}}";
  rooms.OnFrame(1, join);
  vexo::SignalingFrameMessage publish;
  publish.name = "publish";
  publish.ack_wanted = true;
  publish.id = 2;
  publish.body = "{\"roomId\":\"r\",\"sessionId\":\"s\",\"streamId\":\"x\"}";
  rooms.OnFrame(1, publish);
  ASSERT_EQ(2u, acks.size());
  EXPECT_EQ(corvane_test_service::kSignalingNotAvailable,
            acks[1]["code"].asInt());
}

}  // namespace media_sessions_test
}  // namespace e2e
