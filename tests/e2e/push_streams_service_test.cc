// The server node's streams outside rooms, driven with decoded frames:
// "startPushStream" publishes the connection's media under the stream id
// and answers the offer, "startPullStream" plays a published stream,
// "stopPushStream" and "stopPullStream" end them; token checks, a push
// taken over by another connection, and bad requests.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "pc/sdp/jsep_session_description.h"
#include "room/access/access_json.h"
#include "tests/e2e/media_client.h"
#include "tools/test_service/media_sessions.h"
#include "tools/test_service/service_log.h"
#include "tools/test_service/signaling_rooms.h"
#include "tools/test_service/test_ca.h"

namespace e2e {
namespace push_streams_service_test {

using corvane_test_service::MediaSessions;
using corvane_test_service::SignalingRooms;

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

// The Basic authorization of a client without a token.
std::string Basic(const std::string& stream_id) {
  return "Basic " + rtc::Base64::Encode("app::" + stream_id);
}

class PushStreamsServiceTest : public ::testing::Test {
 protected:
  PushStreamsServiceTest()
      : media_(Certificates().cert_pem,
               Certificates().key_pem,
               40000,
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
  void SetUp() override { ASSERT_TRUE(media_.valid()); }

  // Sends a request on `leg` and returns its acknowledgement.
  Json::Value Send(uint64_t leg, const std::string& name, Json::Value body) {
    sent_.clear();
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = ++next_id_;
    frame.body = vexo::access_json::WriteSorted(body);
    rooms_.OnFrame(leg, frame);
    for (const Sent& s : sent_) {
      if (s.leg == leg && s.frame.has_id && s.frame.id == frame.id) {
        EXPECT_EQ(name + "-res", s.frame.name);
        return s.body;
      }
    }
    ADD_FAILURE() << "no acknowledgement of " << name;
    return Json::Value();
  }
  // A start request as the engine's stream objects send it.
  static Json::Value StartBody(const std::string& stream_id,
                               const std::string& authorization,
                               const std::string& sdp) {
    Json::Value body(Json::objectValue);
    body["appId"] = "app";
    body["streamId"] = stream_id;
    body["eventSessionId"] = "ev-" + stream_id;
    body["Authorization"] = authorization;
    body["sdpInfo"]["sdp"] = sdp;
    body["sdpInfo"]["type"] = "offer";
    body["sdpInfo"]["mode"] = 1;
    return body;
  }
  static Json::Value StopBody(const std::string& stream_id) {
    Json::Value body(Json::objectValue);
    body["appId"] = "app";
    body["streamId"] = stream_id;
    return body;
  }
  Json::Value Push(uint64_t leg, const std::string& stream_id) {
    return Send(
        leg, "startPushStream",
        StartBody(stream_id, Basic(stream_id), pusher_.Make(stream_id)));
  }
  Json::Value Pull(uint64_t leg, const std::string& stream_id) {
    return Send(leg, "startPullStream",
                StartBody(stream_id, Basic(stream_id), player_.Make("")));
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
  OfferMaker pusher_;
  OfferMaker player_;
};

TEST_F(PushStreamsServiceTest, PushIsAnsweredAndItsStreamCanBePulled) {
  const Json::Value ack = Push(1, "push-a");
  ASSERT_EQ(200, ack["code"].asInt()) << ack.toStyledString();
  EXPECT_EQ("push-a", ack["streamId"].asString());
  EXPECT_EQ("ev-push-a", ack["eventSessionId"].asString());
  const Json::Value& relay = ack["relayMessage"];
  EXPECT_EQ("answer", relay["type"].asString());
  EXPECT_GE(relay["sequenceId"].asInt(), 1);
  // The answer is one the client's SDP reader takes.
  std::unique_ptr<vexo::SessionDescriptionInterface> answer =
      vexo::CreateSessionDescription(vexo::SdpType::kAnswer,
                                     relay["sdp"].asString(), nullptr);
  ASSERT_TRUE(answer) << relay["sdp"].asString();
  EXPECT_TRUE(media_.HasStream("push-a"));
  EXPECT_EQ(2u, media_.StreamSsrcs("push-a").size());
  EXPECT_EQ(std::vector<std::string>{"push-a"}, rooms_.PushedStreams());

  // Another connection plays it: its answer sends the pushed SSRCs.
  const Json::Value pull = Pull(2, "push-a");
  ASSERT_EQ(200, pull["code"].asInt()) << pull.toStyledString();
  const std::string pulled = pull["relayMessage"]["sdp"].asString();
  for (uint32_t ssrc : media_.StreamSsrcs("push-a"))
    EXPECT_NE(std::string::npos,
              pulled.find("a=ssrc:" + std::to_string(ssrc) + " msid:push-a"))
        << pulled;
  EXPECT_EQ(std::vector<std::string>{"push-a"}, rooms_.PulledStreams(2));
  EXPECT_EQ(200,
            Send(2, "updatePullStream", StopBody("push-a"))["code"].asInt());

  EXPECT_EQ(200, Send(2, "stopPullStream", StopBody("push-a"))["code"].asInt());
  EXPECT_TRUE(rooms_.PulledStreams(2).empty());
  EXPECT_EQ(200, Send(1, "stopPushStream", StopBody("push-a"))["code"].asInt());
  EXPECT_FALSE(media_.HasStream("push-a"));
  EXPECT_TRUE(rooms_.PushedStreams().empty());
  // Nothing is left to stop or play.
  EXPECT_EQ(404, Send(1, "stopPushStream", StopBody("push-a"))["code"].asInt());
  EXPECT_EQ(404, Pull(2, "push-a")["code"].asInt());
}

TEST_F(PushStreamsServiceTest, RequestsWithBadTokensOrFieldsAreRefused) {
  const std::string key =
      SignalingRooms::TokenFor("s3cret", "app", "", "push-t");
  struct Case {
    const char* name;
    std::string request;
    std::string stream_id;
    std::string authorization;
    int32_t code;
  } cases[] = {
      {"push with the Basic text", "startPushStream", "push-t", Basic("push-t"),
       200},
      {"push with the service's token", "startPushStream", "push-u",
       "Bearer " + SignalingRooms::TokenFor("s3cret", "app", "", "push-u"),
       200},
      {"push with another stream's Basic text", "startPushStream", "push-v",
       Basic("push-t"), 700},
      {"push with a room's token", "startPushStream", "push-w",
       "Bearer " + SignalingRooms::TokenFor("s3cret", "app", "r", "push-w"),
       700},
      {"push without a stream id", "startPushStream", "", Basic(""), 400},
      {"pull of the pushed stream", "startPullStream", "push-t",
       Basic("push-t"), 200},
      {"pull with a token of its own", "startPullStream", "push-t",
       "Bearer " + key, 200},
      {"pull without authorization", "startPullStream", "push-t", "", 700},
      {"pull of an unknown stream", "startPullStream", "nobody",
       Basic("nobody"), 404},
  };
  uint64_t leg = 10;
  for (const Case& c : cases) {
    const bool pull = std::string(c.request) == "startPullStream";
    const Json::Value ack =
        Send(++leg, c.request,
             StartBody(c.stream_id, c.authorization,
                       pull ? player_.Make("") : pusher_.Make(c.stream_id)));
    EXPECT_EQ(c.code, ack["code"].asInt())
        << c.name << ": " << ack.toStyledString();
  }
  // Only the accepted pushes are there.
  EXPECT_EQ((std::vector<std::string>{"push-t", "push-u"}),
            rooms_.PushedStreams());
  // Stopping or updating what a connection does not do.
  EXPECT_EQ(404,
            Send(99, "stopPushStream", StopBody("push-t"))["code"].asInt());
  EXPECT_EQ(404,
            Send(99, "stopPullStream", StopBody("push-t"))["code"].asInt());
  EXPECT_EQ(404,
            Send(99, "updatePullStream", StopBody("push-t"))["code"].asInt());
  EXPECT_TRUE(media_.HasStream("push-t"));
}

TEST_F(PushStreamsServiceTest, APushOfAnotherConnectionTakesTheStreamOver) {
  ASSERT_EQ(200, Push(1, "push-o")["code"].asInt());
  const std::vector<uint32_t> first = media_.StreamSsrcs("push-o");
  OfferMaker other;
  const Json::Value ack =
      Send(2, "startPushStream",
           StartBody("push-o", Basic("push-o"), other.Make("push-o")));
  ASSERT_EQ(200, ack["code"].asInt());
  // The first pusher hears it; the stream is the second one's now.
  std::vector<Sent> told = PushesTo(1, "onStreamPushedByOther");
  ASSERT_EQ(1u, told.size());
  EXPECT_EQ("push-o", told[0].body["streamId"].asString());
  EXPECT_TRUE(PushesTo(2, "onStreamPushedByOther").empty());
  EXPECT_NE(first, media_.StreamSsrcs("push-o"));
  EXPECT_EQ(404, Send(1, "stopPushStream", StopBody("push-o"))["code"].asInt());
  // A push again on the same connection keeps the stream there, untold.
  ASSERT_EQ(200, Send(2, "startPushStream",
                      StartBody("push-o", Basic("push-o"),
                                other.Make("push-o")))["code"]
                     .asInt());
  EXPECT_TRUE(PushesTo(1, "onStreamPushedByOther").empty());
  // The connection's end ends its push.
  rooms_.OnLegClosed(2);
  EXPECT_TRUE(rooms_.PushedStreams().empty());
  EXPECT_FALSE(media_.HasStream("push-o"));
}

TEST(PushStreamsNoMediaTest, WithoutAMediaSideStartsAreNotAvailable) {
  corvane_test_service::ServiceLog::SetQuiet(true);
  std::vector<Json::Value> acks;
  SignalingRooms rooms("", [&](uint64_t, const vexo::SignalingFrameMessage& f) {
    Json::Value body;
    vexo::access_json::ParseObject(f.body, &body);
    acks.push_back(body);
  });
  for (const char* name : {"startPushStream", "startPullStream"}) {
    Json::Value body(Json::objectValue);
    body["appId"] = "app";
    body["streamId"] = "s";
    body["Authorization"] = Basic("s");
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = 1;
    frame.body = vexo::access_json::WriteSorted(body);
    acks.clear();
    rooms.OnFrame(1, frame);
    ASSERT_EQ(1u, acks.size()) << name;
    EXPECT_EQ(503, acks[0]["code"].asInt()) << name;
  }
}

}  // namespace push_streams_service_test
}  // namespace e2e
