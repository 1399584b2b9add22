// The room manager's event sender as the engine's components hear of the
// rooms: the first room to start joining, the last room to leave and the
// local main publisher of a room being made and ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "room/manager/rtc_media_bridge.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace room_lifecycle_notices_test {

class NoticeRecorder : public RoomLifecycleObserver {
 public:
  void OnLastRoomLeave() override { notices.push_back("last-leave"); }
  void OnLocalPublisherCreate(const std::string& text) override {
    notices.push_back("create " + text);
  }
  void OnLocalPublisherDestroy() override { notices.push_back("destroy"); }
  std::vector<std::string> notices;
};

// Only the first-join moment reaches the room observer through the lookup.
class FirstJoinRecorder : public RoomObserver {
 public:
  void OnFirstRoomJoin() override { ++first_joins; }
  void OnFirstRoomJoinSuccess(const RoomJoinConfig&,
                              const std::string&) override {}
  void OnLastRoomLeave() override {}
  void OnLocalPublisherDestroy() override {}
  void OnLocalPublisherCreate(const std::string&) override {}
  void OnSceneConfigUpdated() override {}
  void OnClientConfigUpdated(int32_t, const std::string&) override {}
  int first_joins = 0;
};

TEST(RoomLifecycleNotices, RoomIdSetAndObservers) {
  EngineContextRef engine;
  RTCRoomEventSender sender(engine, "", "");
  NoticeRecorder first;
  NoticeRecorder second;
  sender.AddObserver(&first);
  sender.AddObserver(&first);  // Present already: still told once.
  sender.AddObserver(&second);
  sender.AddObserver(nullptr);

  // (operation, room id, whether AddRoomId reports the first room)
  EXPECT_TRUE(sender.AddRoomId("a"));
  EXPECT_FALSE(sender.AddRoomId("b"));
  EXPECT_FALSE(sender.AddRoomId("a"));  // Already in: the set keeps 2.
  EXPECT_EQ(sender.room_id_count(), 2u);
  sender.RemoveRoomId("a");
  EXPECT_TRUE(first.notices.empty());
  sender.RemoveRoomId("zz");  // Not in the set.
  EXPECT_TRUE(first.notices.empty());
  sender.RemoveRoomId("b");
  EXPECT_EQ(first.notices, std::vector<std::string>{"last-leave"});
  EXPECT_EQ(second.notices, std::vector<std::string>{"last-leave"});
  // An empty set with an absent id: nothing left, nobody told again.
  sender.RemoveRoomId("b");
  EXPECT_EQ(first.notices.size(), 1u);
  EXPECT_TRUE(sender.AddRoomId("b"));

  sender.NotifyLocalPublisherCreate("b");
  sender.NotifyLocalPublisherDestroy();
  EXPECT_EQ(second.notices,
            (std::vector<std::string>{"last-leave", "create b", "destroy"}));
  sender.RemoveObserver(&second);
  sender.RemoveObserver(&second);  // Absent: no change.
  sender.RemoveRoomId("b");
  EXPECT_EQ(second.notices.size(), 3u);
  EXPECT_EQ(first.notices, (std::vector<std::string>{"last-leave", "create b",
                                                     "destroy", "last-leave"}));
}

class RoomLifecycleRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sender_ = env_.rooms()->GetRoomEventSender().lock();
    ASSERT_NE(sender_, nullptr);
    sender_->AddObserver(&recorder_);
    SetRoomObserverLookup([this](const EngineContextRef& engine)
                              -> std::shared_ptr<RoomObserver> {
      if (engine.engine_id() != env_.engine().engine_id())
        return nullptr;
      return first_join_;
    });
    for (const char* id : {"room-1", "room-2"}) {
      RTCRoomImpl* room =
          env_.rooms()->CreateRoom(env_.engine(), id, true, true);
      ASSERT_NE(room, nullptr);
      rooms_.push_back(room);
    }
    env_.OnWorker([this] {
      for (RTCRoomImpl* room : rooms_) {
        room->room_core()->SetSdpOfferStatus(0, "v=0");
        room->room_core()->OnConnected("conn-1");
      }
    });
  }
  void TearDown() override {
    for (RTCRoomImpl* room : rooms_)
      room->destroy();
    env_.Drain();
    SetRoomObserverLookup(nullptr);
    sender_->RemoveObserver(&recorder_);
  }
  void Join(RTCRoomImpl* room) {
    vexortc::UserInfo info{"me", ""};
    vexortc::RoomConfig config;
    config.is_auto_publish = false;
    ASSERT_EQ(room->joinRoom("tok", info, config), 0);
    env_.Drain();
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<RTCRoomEventSender> sender_;
  NoticeRecorder recorder_;
  std::shared_ptr<FirstJoinRecorder> first_join_ =
      std::make_shared<FirstJoinRecorder>();
  std::vector<RTCRoomImpl*> rooms_;
};

// Two rooms: one first join, the publisher's two moments with the room's id
// (a leave ends the publisher first), one last leave after both left; a
// join after that is the first again.
TEST_F(RoomLifecycleRoomTest, RoomsTellTheEngineSender) {
  Join(rooms_[0]);
  EXPECT_EQ(first_join_->first_joins, 1);
  Join(rooms_[1]);
  EXPECT_EQ(first_join_->first_joins, 1);
  EXPECT_EQ(sender_->room_id_count(), 2u);

  std::shared_ptr<RTCRoom> core = rooms_[1]->room_core();
  env_.OnWorker([&] { core->CreateMainPublisher(); });
  ASSERT_NE(core->main_publisher(), nullptr);
  EXPECT_EQ(recorder_.notices, std::vector<std::string>{"create room-2"});

  rooms_[1]->leaveRoom();
  env_.Drain();
  EXPECT_EQ(recorder_.notices,
            (std::vector<std::string>{"create room-2", "destroy"}));
  rooms_[0]->leaveRoom();
  env_.Drain();
  EXPECT_EQ(recorder_.notices, (std::vector<std::string>{
                                   "create room-2", "destroy", "last-leave"}));
  EXPECT_EQ(sender_->room_id_count(), 0u);
  Join(rooms_[0]);
  EXPECT_EQ(first_join_->first_joins, 2);
}

}  // namespace room_lifecycle_notices_test
}  // namespace vexo
