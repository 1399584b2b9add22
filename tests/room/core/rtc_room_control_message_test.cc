// The engine control message the signaling server pushes to a joined room
// reaches the engine's peer connection factory as its configuration
// message "engineControlMessage".
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace rtc_room_control_message_test {

Json::Value Parsed(const std::string& text) {
  Json::Value value;
  std::string errors;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// Keeps the configuration messages it is handed.
class ConfigFactory : public PeerConnectionFactoryInterface {
 public:
  void OnConfigMessage(const ConfigMessage& message) override {
    messages.push_back(message);
  }
  std::vector<ConfigMessage> messages;
};

class RtcRoomControlMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = new rtc::RefCountedObject<ConfigFactory>();
    CreatePCFactoryWrapperComponent(env_.engine());
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
  }
  void TearDown() override {
    if (room_)
      room_->destroy();
    if (auto wrapper = GetPCFactoryWrapper(env_.engine()).lock())
      wrapper->SetFactory(nullptr);
  }
  void JoinAndAck() {
    env_.OnWorker([this] {
      room_->room_core()->SetSdpOfferStatus(0, "v=0\r\n");
      room_->room_core()->OnConnected("conn-1");
    });
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room_->joinRoom("tok", info, config), 0);
    env_.Drain();
    auto joins = env_.RequestsNamed("joinRoom");
    ASSERT_FALSE(joins.empty());
    env_.Ack(kAckJoinRoom, joins.back(), R"({"code":200})");
  }
  std::string ControlBody(const std::string& message) {
    return "{\"roomId\":\"room-1\",\"sessionId\":\"" + room_->session_id() +
           "\",\"message\":" + message + "}";
  }

  room_test::RoomTestEngine env_;
  rtc::scoped_refptr<ConfigFactory> factory_;
  RTCRoomImpl* room_ = nullptr;
};

TEST_F(RtcRoomControlMessageTest, ReachesTheFactoryAsConfiguration) {
  GetPCFactoryWrapper(env_.engine()).lock()->SetFactory(factory_.get());
  ASSERT_NO_FATAL_FAILURE(JoinAndAck());
  factory_->messages.clear();
  const std::string body =
      ControlBody(R"({"type":"changeCodec","media":"audio"})");
  env_.Push(kEventEngineControlMessage, body);
  ASSERT_EQ(1u, factory_->messages.size());
  const ConfigMessage& message = factory_->messages[0];
  EXPECT_EQ("engineControlMessage", message.name);
  // The event's text as the room has it: the same JSON.
  EXPECT_EQ(Parsed(body), Parsed(message.body));
  EXPECT_EQ("application/json", message.content_type);
  EXPECT_EQ("signalserver", message.source);
}

TEST_F(RtcRoomControlMessageTest, WithoutAFactoryNothingHappens) {
  ASSERT_NO_FATAL_FAILURE(JoinAndAck());
  env_.Push(kEventEngineControlMessage, ControlBody("{}"));
  EXPECT_TRUE(factory_->messages.empty());
  EXPECT_EQ(3, room_->room_core()->room_state());
}

}  // namespace rtc_room_control_message_test
}  // namespace vexo
