#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "room/connection/signaling_manager.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "tests/room/connection/signaling_manager_test_support.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace signaling_manager_requests_test {

using signaling_test::Seen;
using signaling_test::SignalingTestEngine;

// The connectivity check of each connection takes message id 0.
constexpr uint64_t kFirstRequestId = 1;

Json::Value BodyOf(const SignalingFrameMessage& frame) {
  Json::Value root;
  EXPECT_TRUE(ParseJsonObject(frame.body.data(), frame.body.size(), &root))
      << frame.body;
  return root;
}

std::shared_ptr<JoinRoomRequest> MakeJoin() {
  auto join = std::make_shared<JoinRoomRequest>();
  join->roomId = "room1";
  join->sessionId = "sess1";
  join->eventSessionId = "ev1";
  join->Authorization = "Bearer join-secret";
  join->sdpInfo.sdp =
      "v=0\r\na=ice-pwd:icepass123\r\n"
      "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KEYKEYKEY|2^20\r\n";
  join->sdpInfo.type = "offer";
  return join;
}

class SignalingRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.StartAndConnect();
    env_.node()->ClearSent();
    env_.ClearSeen();
  }
  SignalingTestEngine env_;
};

TEST_F(SignalingRequestsTest, JoinGoesOutAndItsAcknowledgementComesBackOnce) {
  auto join = MakeJoin();
  env_.PostRequest(join);
  std::vector<SignalingFrameMessage> frames = env_.SentFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].name, "joinRoom");
  EXPECT_EQ(frames[0].category, 1);
  EXPECT_TRUE(frames[0].ack_wanted);
  EXPECT_TRUE(frames[0].compressed);
  // The connectivity check of the connection took id 0.
  EXPECT_EQ(frames[0].id, 1u);
  Json::Value body = BodyOf(frames[0]);
  // Half the round trip: the channel double has no transport to measure.
  EXPECT_EQ(body["elapse"].asInt(), 0);
  EXPECT_EQ(join->elapse, 0);
  EXPECT_EQ(body["roomId"].asString(), "room1");

  env_.timer().Advance(250, env_.manager()->GetSignalingQueue().get());
  env_.ServerAck(frames[0].id, "joinRoom",
                 R"({"code":403,"roomId":"room1","sessionId":"sess1",)"
                 R"("eventSessionId":"ev1","clientId":"c9"})");
  std::vector<Seen> acks = env_.SeenOf(0x1000d);
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].ParamName(0), "ack_name");
  EXPECT_EQ(acks[0].ParamName(1), "request_obj");
  const SignalingAck* ack = acks[0].Value<SignalingAck>(0);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->Kind(), kAckJoinRoom);
  // An error code is delivered like any other acknowledgement.
  EXPECT_EQ(ack->code, 403);
  EXPECT_EQ(static_cast<const JoinRoomAck*>(ack)->clientId, "c9");
  EXPECT_EQ(acks[0].Value<SignalingRequest>(1), join.get());
  // The ack line carries the elapsed time on the injected clock.
  EXPECT_TRUE(env_.log().AnyContains(
      "Signaling message ack, type: joinRoom, message: "));
  EXPECT_TRUE(env_.log().AnyContains(", elapse: 250"));

  // The same id again: nothing.
  env_.ServerAck(frames[0].id, "joinRoom",
                 R"({"code":0,"eventSessionId":"ev1"})");
  EXPECT_EQ(env_.SeenOf(0x1000d).size(), 1u);
}

TEST_F(SignalingRequestsTest, KindsWithoutAcknowledgementUseNoMessageId) {
  struct Case {
    std::shared_ptr<SignalingRequest> request;
    const char* name;
    int32_t category;
  };
  const Case cases[] = {
      {std::make_shared<P2pRequest>(), "p2p", 2},
      {std::make_shared<ReportMessageRequest>(), "reportMessage", 1},
      {std::make_shared<InternalCustomMessageRequest>(),
       "internalCustomMessage", 1},
      {std::make_shared<StartNetworkProbeRequest>(), "startNetworkProbe", 3},
      {std::make_shared<StopNetworkProbeRequest>(), "stopNetworkProbe", 3},
  };
  for (const Case& c : cases)
    env_.PostRequest(c.request);
  // Then two requests that want an answer: the ids follow the connectivity
  // check's 0.
  env_.PostRequest(std::make_shared<LeaveRoomRequest>());
  env_.PostRequest(std::make_shared<LoginRequest>());
  std::vector<SignalingFrameMessage> frames = env_.SentFrames();
  ASSERT_EQ(frames.size(), 7u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(frames[i].name, cases[i].name);
    EXPECT_EQ(frames[i].category, cases[i].category) << cases[i].name;
    EXPECT_FALSE(frames[i].ack_wanted) << cases[i].name;
    EXPECT_FALSE(frames[i].has_id) << cases[i].name;
  }
  EXPECT_EQ(frames[5].name, "leaveRoom");
  EXPECT_TRUE(frames[5].ack_wanted);
  EXPECT_EQ(frames[5].id, 1u);
  EXPECT_EQ(frames[6].name, "login");
  EXPECT_EQ(frames[6].category, 5);
  EXPECT_EQ(frames[6].id, 2u);
}

TEST_F(SignalingRequestsTest, ConnectionIdMustMatchTheCurrentConnection) {
  struct Case {
    const char* connection_id;
    bool sent;
  };
  const std::string current = env_.node()->last_channel();
  const Case cases[] = {{"", true}, {current.c_str(), true}, {"conn-9", false}};
  for (const Case& c : cases) {
    env_.node()->ClearSent();
    env_.log().Clear();
    auto request = std::make_shared<LeaveRoomRequest>();
    request->connectionId = c.connection_id;
    env_.PostRequest(request);
    EXPECT_EQ(env_.SentFrames().size(), c.sent ? 1u : 0u) << c.connection_id;
    EXPECT_EQ(env_.log().AnyContains("Signaling message send error"), !c.sent)
        << c.connection_id;
  }
  EXPECT_TRUE(env_.log().AnyContains(
      "Signaling message send error, message: message connection id: "
      "conn-9, current connection id: " +
      current));
  std::vector<TelemetryCall> events = env_.Telemetry("RtcInvokeStatusMessage");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ArgText(events[0], 2), "SendSignalingMessageImpl");
  EXPECT_EQ(ArgText(events[0], 0),
            "message connection id: conn-9, current connection id: " + current);
}

TEST_F(SignalingRequestsTest,
       RequestWithConnectionIdWhileDisconnectedIsDropped) {
  const std::string lost = env_.node()->last_channel();
  env_.node()->DeliverClosed();
  env_.Flush();
  env_.node()->ClearSent();  // The failure report to the node.
  auto request = std::make_shared<LeaveRoomRequest>();
  request->connectionId = lost;
  env_.PostRequest(request);
  EXPECT_TRUE(env_.node()->sent().empty());
  EXPECT_TRUE(env_.log().AnyContains("message connection id: " + lost +
                                     ", current connection id: "));
}

TEST_F(SignalingRequestsTest, RefusedWhenNotStartedAndAfterStop) {
  env_.manager()->Stop();
  auto request = std::make_shared<LeaveRoomRequest>();
  EXPECT_EQ(env_.manager()->SendSignalingMessageImpl(request, 0), -1);
  env_.PostRequest(request);
  env_.Flush();
  EXPECT_TRUE(env_.node()->sent().empty());
  // The intake still saw it.
  EXPECT_EQ(env_.manager()->requests().back(), request);
}

TEST_F(SignalingRequestsTest, SentBodyKeepsSecretsWhileLogLinesMaskThem) {
  auto join = MakeJoin();
  env_.PostRequest(join);
  auto params = std::make_shared<SetServerParamsRequest>();
  params->signature = "sig-secret";
  params->userId = "u1";
  env_.PostRequest(params);

  std::vector<SignalingFrameMessage> frames = env_.SentFrames();
  ASSERT_EQ(frames.size(), 2u);
  // What leaves is unchanged.
  EXPECT_NE(frames[0].body.find("Bearer join-secret"), std::string::npos);
  EXPECT_NE(frames[0].body.find("a=ice-pwd:icepass123"), std::string::npos);
  EXPECT_NE(frames[1].body.find("sig-secret"), std::string::npos);

  env_.ServerAck(kFirstRequestId, "joinRoom",
                 R"({"code":0,"eventSessionId":"ev1","token":"ack-token",)"
                 R"("sdp":"a=ice-pwd:answerpw\r\n"})");
  env_.ServerPush("userConnection",
                  R"({"roomId":"room1","Token":"push-token"})");
  // Every logged line: no secret, and the masks where they were.
  for (const signaling_test::LogLine& line : env_.log().lines()) {
    for (const char* secret :
         {"join-secret", "icepass123", "KEYKEYKEY", "sig-secret", "ack-token",
          "answerpw", "push-token"}) {
      EXPECT_EQ(line.text.find(secret), std::string::npos)
          << secret << " in: " << line.text;
    }
  }
  std::vector<signaling_test::LogLine> send =
      env_.log().Containing("Signaling message send, type: joinRoom");
  ASSERT_EQ(send.size(), 1u);
  EXPECT_EQ(send[0].function, "LogSendSignalingMsg");
  EXPECT_EQ(send[0].tag, "Signaling");
  EXPECT_NE(send[0].text.find("Bearer ******"), std::string::npos);
  EXPECT_NE(send[0].text.find("a=ice-pwd:******"), std::string::npos);
  EXPECT_NE(send[0].text.find("inline:******"), std::string::npos);
  EXPECT_TRUE(env_.log().AnyContains(R"("signature":"******")"));
  EXPECT_TRUE(env_.log().AnyContains(R"("token":"******")"));
  EXPECT_TRUE(env_.log().AnyContains(R"("Token":"******")"));
}

TEST(SignalingMaskTest, TextsThatAreNoJsonStillLoseTheirSecrets) {
  struct Case {
    std::string in;
    std::string secret;
  };
  const Case cases[] = {
      {R"({"token": "abc" broken)", "abc"},
      {R"(["x", {"dstToken":"d\"q"}])", "d\\\"q"},
      {"a=ice-pwd:pw1\r\na=crypto:1 X inline:k2", "pw1"},
      {"a=ice-pwd:pw1\r\na=crypto:1 X inline:k2", "k2"},
      {R"({"signature":"s1","nested":{"Authorization":"Basic zz"}})", "s1"},
      {R"({"signature":"s1","nested":{"Authorization":"Basic zz"}})", "zz"},
  };
  for (const Case& c : cases) {
    const std::string masked = MaskSignalingText(c.in);
    EXPECT_EQ(masked.find(c.secret), std::string::npos)
        << c.in << " -> " << masked;
    EXPECT_NE(masked.find("******"), std::string::npos) << masked;
  }
}

TEST_F(SignalingRequestsTest, CustomAndP2pRequestsAreNotLogged) {
  auto custom = std::make_shared<CustomMessageRequest>();
  env_.PostRequest(custom);
  env_.PostRequest(std::make_shared<P2pRequest>());
  env_.ServerAck(kFirstRequestId, "customMessage",
                 R"({"code":0,"eventSessionId":""})");
  EXPECT_EQ(env_.SeenOf(0x1000d).size(), 1u);
  EXPECT_FALSE(env_.log().AnyContains("type: customMessage"));
  EXPECT_FALSE(env_.log().AnyContains("type: p2p"));
}

TEST_F(SignalingRequestsTest, AckObserverGetsOneCopyPerAcknowledgement) {
  for (int i = 0; i < 2; ++i) {
    BusMessage reg(0x20001, SourceLocation("test", __LINE__));
    reg.AddParam("register_type", std::make_shared<BusParam>(
                                      std::make_shared<int32_t>(1),
                                      std::make_shared<std::string>("1")));
    reg.Post(env_.engine());
  }
  env_.PostRequest(MakeJoin());
  env_.PostRequest(std::make_shared<LeaveRoomRequest>());
  const std::string join_body = R"({"code":0,"eventSessionId":"ev1"})";
  env_.ServerAck(kFirstRequestId, "joinRoom", join_body);
  env_.ServerAck(kFirstRequestId + 1, "leaveRoom",
                 R"({"code":0,"eventSessionId":""})");
  EXPECT_EQ(env_.SeenOf(0x1000d).size(), 2u);
  std::vector<Seen> copies = env_.SeenOf(0x20003);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].ParamName(0), "sig_name");
  EXPECT_EQ(copies[0].ParamText(0), "1");
  EXPECT_EQ(copies[0].ParamText(1), join_body);
}

TEST_F(SignalingRequestsTest, AcknowledgementWithoutEventSessionIdIsPosted) {
  env_.PostRequest(std::make_shared<LeaveRoomRequest>());
  env_.ServerAck(kFirstRequestId, "leaveRoom", R"({"code":0})");
  ASSERT_EQ(env_.SeenOf(0x1000d).size(), 1u);
  // A body that is no JSON object is dropped before any callback runs.
  env_.PostRequest(std::make_shared<LeaveRoomRequest>());
  env_.ServerAck(kFirstRequestId + 1, "leaveRoom", "[]");
  EXPECT_EQ(env_.SeenOf(0x1000d).size(), 1u);
}

TEST_F(SignalingRequestsTest, JoinSendOutcomeIsReportedWithItsMessageId) {
  struct Case {
    bool succeeds;
    const char* message;
  };
  const Case cases[] = {{true, "1|2|5|6|1"}, {false, "1|1|5|6|1"}};
  for (const Case& c : cases) {
    // Each start makes a new ICE connection manager, so each join has id 1
    // (after the connectivity check's 0).
    signaling_test::TestChannelSettings settings;
    settings.send_succeeds = c.succeeds;
    settings.send_value1 = 5;
    settings.send_value2 = 6;
    env_.node()->SetChannelSettings(settings);
    env_.manager()->Stop();
    env_.manager()->Startup();
    ASSERT_TRUE(env_.manager()->started());
    env_.node()->DeliverOpen();
    env_.Flush();
    env_.PostRequest(MakeJoin());
    env_.Flush();
    std::vector<TelemetryCall> events =
        env_.Telemetry("RtcSendSignalingMessage");
    ASSERT_FALSE(events.empty());
    std::string numbers;
    for (size_t i = 0; i < 5; ++i)
      numbers += (i ? "|" : "") + std::to_string(ArgInt(events.back(), i));
    EXPECT_EQ(numbers, c.message);
    EXPECT_EQ(events.back().room_key, "room1_sess1");
  }
}

TEST_F(SignalingRequestsTest, AcknowledgementAfterReconnectionIsIgnored) {
  env_.PostRequest(std::make_shared<LeaveRoomRequest>());
  const uint64_t id = env_.SentFrames().at(0).id;
  // The node moves the client; the new attempt stops the old connections.
  env_.node()->DeliverNodeChange();
  env_.Flush();
  env_.ice_timer().Advance(0, env_.manager()->GetSignalingQueue().get());
  ASSERT_EQ(env_.node()->channels().size(), 2u);
  env_.node()->DeliverOpen();
  env_.Flush();
  env_.ServerAck(id, "leaveRoom", R"({"code":0,"eventSessionId":""})");
  EXPECT_TRUE(env_.SeenOf(0x1000d).empty());
}

TEST_F(SignalingRequestsTest, MessagesOutsideRoomsAreTakenWithoutStart) {
  env_.manager()->Stop();
  BusMessage message(0x1001d, SourceLocation("test", __LINE__));
  message.AddParam("channel_type", std::make_shared<BusParam>(
                                       std::make_shared<int32_t>(0),
                                       std::make_shared<std::string>("0")));
  message.AddParam("p2p_peer_version", std::make_shared<BusParam>(
                                           std::make_shared<int32_t>(2),
                                           std::make_shared<std::string>("2")));
  message.AddParam("request_obj", std::make_shared<BusParam>(
                                      std::make_shared<LoginRequest>(),
                                      std::make_shared<std::string>("Obj")));
  message.Post(env_.engine());
  env_.Flush();
  // Nothing is sent while the connection is down, and nothing breaks.
  EXPECT_TRUE(env_.node()->sent().empty());
}

}  // namespace signaling_manager_requests_test
}  // namespace vexo
