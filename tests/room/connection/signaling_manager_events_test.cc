#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/connection/signaling_manager.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_message.h"
#include "tests/room/connection/signaling_manager_test_support.h"

namespace vexo {
namespace signaling_manager_events_test {

using signaling_test::Seen;
using signaling_test::SignalingTestEngine;

void RegisterPushName(const EngineContextRef& engine, const std::string& name) {
  BusMessage reg(0x20002, SourceLocation("test", __LINE__));
  reg.AddParam("register_type",
               std::make_shared<BusParam>(std::make_shared<std::string>(name),
                                          std::make_shared<std::string>(name)));
  reg.Post(engine);
}

class SignalingEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.StartAndConnect();
    env_.node()->ClearSent();
    env_.ClearSeen();
    env_.log().Clear();
  }
  SignalingTestEngine env_;
};

TEST_F(SignalingEventsTest, PushedMessagesBecomeEventsOfTheirKind) {
  struct Case {
    const char* name;
    const char* body;
    int32_t kind;  // -1: nothing published.
    bool error_line;
    bool receive_line;
  };
  const Case cases[] = {
      {"onStreamPushedByOther", R"({"streamId":"s1"})", 32, false, true},
      {"onPushStream", "{}", 9, false, true},
      {"userDisconnection", R"({"clientId":"u2"})", 3, false, true},
      {"onPushClientConfig", "{}", 33, false, true},
      {"onCustomMessage", "{}", 21, false, false},
      {"p2p", R"({"msg":"hi"})", 22, false, false},
      // Letter case matters; unknown names are logged and dropped.
      {"OnPushStream", "{}", -1, false, true},
      {"gameServerMessage", "{}", -1, false, true},
  };
  for (const Case& c : cases) {
    env_.ClearSeen();
    env_.log().Clear();
    env_.ServerPush(c.name, c.body);
    std::vector<Seen> events = env_.SeenOf(0x1000f);
    if (c.kind < 0) {
      EXPECT_TRUE(events.empty()) << c.name;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.name;
      EXPECT_EQ(events[0].ParamName(0), "push_name");
      EXPECT_EQ(events[0].ParamText(0), "Obj");
      EXPECT_EQ(events[0].ParamName(1), "channel_type");
      EXPECT_EQ(*events[0].Value<int32_t>(1), 0);
      EXPECT_EQ(events[0].Value<SignalingEvent>(0)->Kind(), c.kind) << c.name;
    }
    EXPECT_EQ(env_.log().AnyContains(
                  std::string("Signaling message event receive, type: ") +
                  c.name + ", message: "),
              c.receive_line)
        << c.name;
  }
}

TEST_F(SignalingEventsTest, BodiesThatAreNoObjectPublishNothing) {
  // Called as the connection layer would, with bodies it would drop itself.
  for (const char* body : {"[]", "not json", "3"}) {
    env_.log().Clear();
    env_.RunOnQueue([this, body] {
      env_.manager()->OnDataChannelMessage("onAddStream", body, 0);
    });
    EXPECT_TRUE(env_.SeenOf(0x1000f).empty()) << body;
    std::vector<signaling_test::LogLine> errors = env_.log().Containing(
        std::string("Signaling message receive invalid event, message: ") +
        body);
    ASSERT_EQ(errors.size(), 1u) << body;
    EXPECT_EQ(errors[0].severity, 4);
  }
}

TEST_F(SignalingEventsTest, RegisteredNamesAreCopiedOnceBeforeTheEvent) {
  RegisterPushName(env_.engine(), "userConnection");
  RegisterPushName(env_.engine(), "userConnection");
  const std::string body = R"({"roomId":"r","clientId":"c"})";
  env_.ServerPush("userConnection", body);
  env_.ServerPush("onAddStream", "{}");
  std::vector<Seen> seen = env_.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].type, 0x20004);
  EXPECT_EQ(seen[0].ParamText(0), "userConnection");
  EXPECT_EQ(seen[0].ParamText(1), body);
  EXPECT_EQ(seen[1].type, 0x1000f);
  EXPECT_EQ(seen[2].type, 0x1000f);
}

TEST_F(SignalingEventsTest, PeerPathEventsCarryChannelTypeOne) {
  env_.RunOnQueue([this] {
    env_.manager()->OnDataChannelMessage("p2p", R"({"msg":"x"})", 1);
  });
  auto event =
      std::static_pointer_cast<P2pEvent>(MakeSignalingEvent(kEventP2p));
  env_.manager()->OnPushMessage(event);
  std::vector<Seen> events = env_.SeenOf(0x1000f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*events[0].Value<int32_t>(1), 1);
  EXPECT_EQ(*events[1].Value<int32_t>(1), 1);
  EXPECT_EQ(events[1].Value<SignalingEvent>(0), event.get());
  // An event object built elsewhere goes out the same way, as the same
  // object; none publishes nothing.
  std::shared_ptr<SignalingEvent> parsed = MakeSignalingEvent(kEventP2p);
  env_.manager()->OnParsedSignalingEvent(parsed);
  events = env_.SeenOf(0x1000f);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(*events[2].Value<int32_t>(1), 1);
  EXPECT_EQ(events[2].Value<SignalingEvent>(0), parsed.get());
  env_.manager()->OnParsedSignalingEvent(nullptr);
  EXPECT_EQ(env_.SeenOf(0x1000f).size(), 3u);
}

TEST_F(SignalingEventsTest, PushAskingForAnAcknowledgementIsAnswered) {
  SignalingFrameMessage push;
  push.category = 1;
  push.ack_wanted = true;
  push.id = 41;
  push.name = "onAddStream";
  push.body = R"({"messageId":"m7","roomId":"r1","sessionId":"s1","x":1})";
  env_.ServerSend(push);
  ASSERT_EQ(env_.SeenOf(0x1000f).size(), 1u);
  std::vector<SignalingFrameMessage> sent = env_.SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "onAddStream-res");
  EXPECT_TRUE(sent[0].has_id);
  EXPECT_FALSE(sent[0].ack_wanted);
  EXPECT_EQ(sent[0].id, 41u);
  EXPECT_TRUE(sent[0].compressed);
  EXPECT_EQ(sent[0].body,
            R"({"messageId":"m7","roomId":"r1","sessionId":"s1"})");
}

TEST(SignalingMediaMessageTest, CallbackIsTakenOnlyWhileStarted) {
  SignalingTestEngine env;
  std::vector<std::string> received;
  std::mutex mutex;
  auto on_func = [&](const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex);
    received.push_back(body);
  };
  env.manager()->SetMediaMsgCallback(on_func);
  EXPECT_TRUE(env.log().AnyContains(
      "SignalingManager::SetMediaMsgCallback. onFunc is not nullptr"));
  env.StartAndConnect();
  env.ServerPush("NBRMediaMsg", R"({"m":1})");
  EXPECT_TRUE(env.log().AnyContains(
      "OnDataChannelMessage. nbr_media_msg_callback_ not set"));
  env.manager()->SetMediaMsgCallback(on_func);
  RegisterPushName(env.engine(), "NBRMediaMsg");
  env.ServerPush("NBRMediaMsg", R"({"m":2})");
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], R"({"m":2})");
  }
  // Copied to observers, never turned into an event.
  EXPECT_EQ(env.SeenOf(0x20004).size(), 1u);
  EXPECT_TRUE(env.SeenOf(0x1000f).empty());
}

TEST(SignalingMediaMessageTest, SendGoesOutWithAckWhileStartedOnly) {
  SignalingTestEngine env;
  env.StartAndConnect();
  std::vector<std::string> acks;
  std::mutex mutex;
  env.manager()->SendMediaMsg(R"({"q":1})", [&](const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex);
    acks.push_back(body);
  });
  env.Flush();
  std::vector<SignalingFrameMessage> sent = env.SentFrames();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "NBRMediaMsg");
  EXPECT_EQ(sent[0].category, 3);
  EXPECT_FALSE(sent[0].compressed);
  EXPECT_TRUE(sent[0].ack_wanted);
  env.ServerAck(sent[0].id, "NBRMediaMsg", R"({"ok":1})", 3);
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0], R"({"ok":1})");
  }
  env.manager()->Stop();
  env.node()->ClearSent();
  env.manager()->SendMediaMsg("{}", [&](const std::string&) {
    ADD_FAILURE() << "no answer after stop";
  });
  env.Flush();
  EXPECT_TRUE(env.node()->sent().empty());
}

}  // namespace signaling_manager_events_test
}  // namespace vexo
