#include "room/facade/room_message_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/base64.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/signaling/signaling_request.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "stats/dc_message_stats.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {

namespace room_message_module_test {

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module takes the engine's statistics when it is built.
    SetDcMessageStatsReader([this](const EngineContextRef&) {
      return std::weak_ptr<DcMessageStats>(stats_);
    });
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
    MessageBus::Subscribe(
        0x1001e,
        [this](const BusMessage& m) {
          auto request = std::static_pointer_cast<P2pRequest>(
              BusMessage::GetParam(m, "request_obj"));
          std::lock_guard<std::mutex> lock(mutex_);
          user_requests_.push_back(request);
        },
        "MessageTest", env_.engine());
  }
  void TearDown() override {
    MessageBus::Unsubscribe(0x1001e, "MessageTest", env_.engine());
    if (room_)
      room_->destroy();
    SetDcMessageStatsReader(nullptr);
  }
  std::shared_ptr<RTCRoom> core() { return room_->room_core(); }
  void JoinAndAck() {
    env_.OnWorker([this] {
      core()->SetSdpOfferStatus(0, "v=0");
      core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    env_.Ack(kAckJoinRoom, env_.RequestsNamed("joinRoom").back(),
             R"({"code":200})");
    ASSERT_EQ(core()->room_state(), 3);
    env_.ClearRecords();
    env_.signaling()->ClearRequests();
  }
  std::vector<int32_t> Errors(int32_t callback_id) {
    std::vector<int32_t> out;
    for (const BusMessage& m : env_.RecordsOf(callback_id)) {
      auto error =
          std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, "error"));
      out.push_back(error ? *error : -99);
    }
    return out;
  }
  std::vector<std::shared_ptr<P2pRequest>> UserRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return user_requests_;
  }
  std::string P2pBody(const std::string& fields) {
    return "{\"room\":\"room-1\"," + fields + "}";
  }

  std::shared_ptr<DcMessageStats> stats_ = std::make_shared<DcMessageStats>();
  room_test::RoomTestEngine env_;
  RTCRoomImpl* room_ = nullptr;
  std::mutex mutex_;
  std::vector<std::shared_ptr<P2pRequest>> user_requests_;
};

}  // namespace room_message_module_test

using room_message_module_test::MessageTest;

TEST_F(MessageTest, UserMessageLimitsAndRefusalOrder) {
  const std::string at_limit(65536, 'a');
  const std::string over_limit(65537, 'a');
  room_->sendUserMessage("", over_limit.c_str(), vexortc::MessageConfig());
  room_->sendUserMessage("peer", "hi", vexortc::MessageConfig());
  env_.Drain();
  EXPECT_EQ(Errors(46), (std::vector<int32_t>{104, 100}));
  JoinAndAck();
  room_->sendUserMessage("peer", at_limit.c_str(), vexortc::MessageConfig());
  room_->sendUserMessage("peer", over_limit.c_str(), vexortc::MessageConfig());
  env_.Drain();
  EXPECT_EQ(Errors(46), (std::vector<int32_t>{103}));
  auto requests = UserRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->msg.size(), 65536u);
  EXPECT_EQ(requests[0]->ver, 2);
  EXPECT_EQ(requests[0]->from, "me");
  EXPECT_EQ(requests[0]->to, "peer");
  EXPECT_EQ(requests[0]->app, "app");
  EXPECT_EQ(requests[0]->message_length, 65536);
}

TEST_F(MessageTest, RoomMessagesAndTheirAcknowledgements) {
  room_->sendRoomMessage("early");
  env_.Drain();
  EXPECT_EQ(Errors(49), (std::vector<int32_t>{100}));
  JoinAndAck();
  room_->sendRoomMessage("");
  const uint8_t kBinary[] = {0, 1, 2, 250};
  room_->sendRoomBinaryMessage(4, kBinary);
  env_.Drain();
  auto requests = env_.RequestsNamed("customMessage");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]->ToJson()["message"].asString(), "");
  EXPECT_EQ(requests[1]->ToJson()["message"].asString(), "AAEC+g==");
  EXPECT_TRUE(requests[1]->ToJson()["binary"].asBool());
  EXPECT_EQ(requests[1]->eventSessionId.size(), 32u);
  env_.Ack(kAckCustomMessage, requests[0], R"({"code":200})");
  env_.Ack(kAckCustomMessage, requests[1], R"({"code":403})");
  auto stale = std::make_shared<CustomMessageRequest>();
  stale->roomId = "room-1";
  stale->sessionId = "earlier";
  env_.Ack(kAckCustomMessage, stale, R"({"code":200})");
  EXPECT_EQ(Errors(49), (std::vector<int32_t>{200, 403}));
}

TEST_F(MessageTest, ReceivedMessagesAndBrokenBase64) {
  JoinAndAck();
  const std::string session = room_->session_id();
  env_.Push(kEventCustomMessage,
            R"({"roomId":"room-1","sessionId":")" + session +
                R"(","clientId":"u","binary":true,"message":"AAEC+g=="})");
  // Not strict Base64: dropped, nothing delivered half-decoded.
  env_.Push(kEventCustomMessage,
            R"({"roomId":"room-1","sessionId":")" + session +
                R"(","clientId":"u","binary":true,"message":"AAEC+g"})");
  env_.Push(kEventCustomMessage,
            R"({"roomId":"room-1","sessionId":"old","clientId":"u",)"
            R"("message":"stale"})");
  env_.Push(kEventP2p, P2pBody(R"("from":"u","to":"me","msg":"hello")"));
  env_.Push(kEventP2p, P2pBody(R"("from":"u","msg":"to all")"));
  env_.Push(kEventP2p, P2pBody(R"("from":"u","to":"other","msg":"x")"));
  env_.Push(kEventP2p, P2pBody(R"("from":"u","to":"me","binary":true,)"
                               R"("msg":"!!!")"));
  env_.Push(kEventP2p,
            R"({"room":"room-2","from":"u","to":"me","msg":"elsewhere"})");
  auto binary = env_.RecordsOf(48);
  ASSERT_EQ(binary.size(), 1u);
  auto size = std::static_pointer_cast<int32_t>(
      BusMessage::GetParam(binary[0], "size"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(*size, 4);
  EXPECT_EQ(env_.RecordsOf(44).size(), 1u);  // User message to me.
  EXPECT_EQ(env_.RecordsOf(47).size(), 1u);  // "p2p" without "to".
  EXPECT_EQ(env_.RecordsOf(45).size(), 0u);  // Broken binary dropped.
}

TEST_F(MessageTest, FeedbackOnlyForOwnMessages) {
  JoinAndAck();
  env_.Push(kEventP2p,
            P2pBody(R"("dir":1,"from":"someone","to":"p","id":7,"err":0)"));
  env_.Push(kEventP2p,
            P2pBody(R"("dir":1,"from":"me","to":"p","id":8,"err":3)"));
  EXPECT_EQ(Errors(46), (std::vector<int32_t>{3}));
}

TEST_F(MessageTest, MessagesCountInTheEngineStatistics) {
  // The room core was made with the engine's statistics and hands them on.
  EXPECT_TRUE(core()->message_statistics().alive());
  JoinAndAck();
  room_->sendRoomMessage("hello");
  room_->sendRoomMessage("refused");
  env_.Drain();
  auto requests = env_.RequestsNamed("customMessage");
  ASSERT_EQ(requests.size(), 2u);
  // Results are filed under the acknowledgement's room id.
  env_.Ack(kAckCustomMessage, requests[0], R"({"code":200,"roomId":"room-1"})");
  env_.Ack(kAckCustomMessage, requests[1], R"({"code":102,"roomId":"room-1"})");
  env_.Push(kEventP2p, P2pBody(R"("from":"u","to":"me","msg":"hey")"));
  env_.Push(kEventP2p, P2pBody(R"("dir":1,"from":"me","to":"p","id":8,)"
                               R"("err":3,"channelType":1)"));
  env_.Push(kEventP2p,
            P2pBody(R"("dir":1,"from":"me","to":"p","id":9,"err":0)"));
  env_.Drain();

  std::vector<DcUserMessageEntry> users;
  std::vector<DcRoomMessageEntry> rooms;
  stats_->GetDocObject(&users, &rooms);
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(*rooms[0].room_id, "room-1");
  EXPECT_EQ(*rooms[0].user_id, "me");
  EXPECT_EQ(*rooms[0].sent, 2);
  EXPECT_EQ(*rooms[0].acknowledged, 1);
  EXPECT_EQ(*rooms[0].failed, 1);
  EXPECT_EQ(*rooms[0].failed_code102, 1);
  EXPECT_EQ(*rooms[0].sent_octets, 12);
  // "u" received (channel 0), "p" acknowledged (channel 0); the failure on
  // channel 1 alone makes no entry.
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(*users[0].peer_user_id, "p");
  EXPECT_EQ(*users[0].acknowledged, 1);
  EXPECT_EQ(*users[0].kind, kDcMessageInRoom);
  EXPECT_EQ(*users[1].peer_user_id, "u");
  EXPECT_EQ(*users[1].received, 1);
  EXPECT_EQ(*users[1].received_octets, 3);
  EXPECT_EQ(*users[1].room_id, "room-1");
}

}  // namespace vexo

namespace vexo {
namespace room_message_module_test {

// A module made on its own, without a room core: it sends and checks
// sessions only by what it was told through its state notifications.
TEST(RoomMessageModuleObserverTest, FollowsStateUserAndSessionItIsTold) {
  room_test::RoomTestEngine env;
  auto sender =
      std::make_shared<RTCRoomEventSender>(env.engine(), "solo-room", "");
  std::shared_ptr<RoomMessageModule> module;
  env.OnWorker([&] {
    module = std::make_shared<RoomMessageModule>(
        env.engine(), "solo-room", "", 1, "s-1", sender, MessageStatistics());
  });
  auto send = [&](const std::string& text) {
    env.OnWorker([&] { module->SendRoomMessage(text, 1); });
    env.Drain();
  };

  send("while joining");  // State 1: refused.
  env.OnWorker([&] {
    module->OnStateChanged("ignored-room", "alice", 3);
    module->OnSessionChanged("ignored-room", "s-2");
  });
  send("in the room");
  auto requests = env.RequestsNamed("customMessage");
  ASSERT_EQ(requests.size(), 1u);
  auto request = std::static_pointer_cast<CustomMessageRequest>(requests[0]);
  EXPECT_EQ(request->roomId, "solo-room");
  EXPECT_EQ(request->sessionId, "s-2");

  // The room check uses the session it was told: an event of the old
  // session is dropped, one of the new session delivered.
  env.Push(kEventCustomMessage,
           R"({"roomId":"solo-room","sessionId":"s-1","clientId":"u",)"
           R"("message":"old"})");
  env.Push(kEventCustomMessage,
           R"({"roomId":"solo-room","sessionId":"s-2","clientId":"u",)"
           R"("message":"new"})");
  EXPECT_EQ(env.RecordsOf(47).size(), 1u);

  // The user id it was told decides which user messages are its own.
  env.Push(kEventP2p,
           R"({"room":"solo-room","from":"u","to":"alice","msg":"hi"})");
  env.Push(kEventP2p,
           R"({"room":"solo-room","from":"u","to":"bob","msg":"hi"})");
  EXPECT_EQ(env.RecordsOf(44).size(), 1u);

  env.OnWorker([&] { module->OnStateChanged("", "alice", 6); });
  send("after leaving");  // State 6: refused.
  std::vector<int32_t> errors;
  for (const BusMessage& m : env.RecordsOf(49)) {
    auto error =
        std::static_pointer_cast<int32_t>(BusMessage::GetParam(m, "error"));
    errors.push_back(error ? *error : -99);
  }
  EXPECT_EQ(errors, (std::vector<int32_t>{100, 100}));
  EXPECT_EQ(env.RequestsNamed("customMessage").size(), 1u);
  env.OnWorker([&] { module.reset(); });
}

}  // namespace room_message_module_test
}  // namespace vexo
