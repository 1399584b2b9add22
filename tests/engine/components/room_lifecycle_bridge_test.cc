// The rooms of a whole engine tell its media side when the first of them
// starts joining and when the last one left: the room manager's event sender
// counts the joined rooms, the server configuration manager observes it and
// relays to its room observer (the media manager's bridge, here a recording
// double installed in its place that hands every call on to the bridge).
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"
#include "engine/engine_service_components.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "engine/media_manager/media_control_configer.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "room/vexo_rtc_room_event_sender.h"
#include "tests/engine/engine_test_util.h"
#include "vexortc/vexo_rtc_darevuro.h"

namespace vexo {
namespace room_lifecycle_bridge_test {

class LifecycleRecordingObserver : public RoomObserver {
 public:
  void OnFirstRoomJoin() override {
    log.Add("first-join");
    if (bridge)
      bridge->OnFirstRoomJoin();
  }
  void OnFirstRoomJoinSuccess(const RoomJoinConfig& config,
                              const std::string& room_id) override {
    log.Add("join-success " + room_id);
    if (bridge)
      bridge->OnFirstRoomJoinSuccess(config, room_id);
  }
  void OnLastRoomLeave() override {
    log.Add("last-leave");
    if (bridge)
      bridge->OnLastRoomLeave();
  }
  void OnLocalPublisherDestroy() override {
    log.Add("publisher-destroy");
    if (bridge)
      bridge->OnLocalPublisherDestroy();
  }
  void OnLocalPublisherCreate(const std::string& room_id) override {
    log.Add("publisher-create " + room_id);
    if (bridge)
      bridge->OnLocalPublisherCreate(room_id);
  }
  void OnSceneConfigUpdated() override {}
  void OnClientConfigUpdated(int32_t, const std::string&) override {}

  // The media manager's bridge; set before the rooms run.
  std::shared_ptr<RoomObserver> bridge;

  size_t Count(const std::string& event) {
    size_t count = 0;
    for (const std::string& e : log.events())
      count += e == event ? 1 : 0;
    return count;
  }
  test::EventLog log;
};

class LifecycleEngineHandler : public vexortc::IDAREvuroEventHandler {};

class RoomLifecycleBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
    ProcessParameterTable::Clear();
    persistentcache_clear();
    engine_ = createDAREvuro("app", &handler_, nullptr);
    ASSERT_NE(engine_, nullptr);
    context_ = *CurrentDAREvuro()->context();
    // The media manager installs its bridge at its start-up; the double
    // takes its place once the start-up ran.
    Flush();
    std::shared_ptr<RtcMediaManager> media = GetMediaManagerComponent(context_);
    ASSERT_NE(media, nullptr);
    ASSERT_TRUE(media->running());
    vpaas_ = GetVpaasManager(context_);
    ASSERT_NE(vpaas_, nullptr);
    ASSERT_EQ(vpaas_->room_observer(), media->GetMediaBridge());
    observer_->bridge = media->GetMediaBridge();
    video_ = media->GetVideoManager().lock();
    ASSERT_NE(video_, nullptr);
    vpaas_->SetRoomObserver(observer_);
  }
  void TearDown() override {
    if (vpaas_)
      vpaas_->SetRoomObserver(nullptr);
    vpaas_.reset();
    video_.reset();
    observer_->bridge.reset();
    destroyDAREvuro();
    ASSERT_TRUE(EngineFactory::WaitForPendingReleases(test::kWaitTimeout));
  }

  // Waits until the tasks posted to the worker queue so far have run.
  void Flush() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    ASSERT_NE(queue, nullptr);
    test::Latch ran;
    queue->PostTask(VEXO_FROM_HERE, [&ran] { ran.Open(); });
    ASSERT_TRUE(ran.Wait());
  }
  size_t JoinedRooms() {
    std::shared_ptr<RoomManager> rooms = GetRoomManager(context_).lock();
    std::shared_ptr<RTCRoomEventSender> sender =
        rooms ? rooms->GetRoomEventSender().lock() : nullptr;
    return sender ? sender->room_id_count() : 0;
  }

  LifecycleEngineHandler handler_;
  vexortc::IDAREvuro* engine_ = nullptr;
  // Refers to no context until the engine under test gives its own (a
  // default-made reference would register one of its own and leave it).
  EngineContextRef context_{0};
  std::shared_ptr<VpaasManager> vpaas_;
  std::shared_ptr<DarEvuroManager> video_;
  std::shared_ptr<LifecycleRecordingObserver> observer_ =
      std::make_shared<LifecycleRecordingObserver>();
};

// The first room to start joining is told once, a second room joining
// beside it is not; leaving one of two rooms tells nothing, leaving the
// last tells once. A room joining again after that is the first again.
TEST_F(RoomLifecycleBridgeTest, FirstJoinAndLastLeaveAreToldOnce) {
  vexortc::IRTCRoom* room_a = engine_->createRTCRoom("room-a");
  vexortc::IRTCRoom* room_b = engine_->createRTCRoom("room-b");
  ASSERT_TRUE(room_a && room_b);
  vexortc::UserInfo user{"alice", nullptr};

  ASSERT_EQ(room_a->joinRoom("t", user, vexortc::RoomConfig()), 0);
  Flush();
  EXPECT_EQ(JoinedRooms(), 1u);
  EXPECT_EQ(observer_->log.events(), std::vector<std::string>{"first-join"});

  ASSERT_EQ(room_b->joinRoom("t", user, vexortc::RoomConfig()), 0);
  Flush();
  EXPECT_EQ(JoinedRooms(), 2u);
  EXPECT_EQ(observer_->Count("first-join"), 1u);

  room_a->leaveRoom();
  Flush();
  EXPECT_EQ(JoinedRooms(), 1u);
  EXPECT_EQ(observer_->Count("last-leave"), 0u);

  room_b->leaveRoom();
  Flush();
  EXPECT_EQ(JoinedRooms(), 0u);
  EXPECT_EQ(observer_->log.events(),
            (std::vector<std::string>{"first-join", "last-leave"}));

  // Leaving again (nothing joined) tells nothing.
  room_b->leaveRoom();
  Flush();
  EXPECT_EQ(observer_->Count("last-leave"), 1u);

  ASSERT_EQ(room_a->joinRoom("t", user, vexortc::RoomConfig()), 0);
  Flush();
  EXPECT_EQ(observer_->Count("first-join"), 2u);
  // Destroying a joined room leaves it first.
  room_a->destroy();
  room_b->destroy();
  Flush();
  EXPECT_EQ(JoinedRooms(), 0u);
  EXPECT_EQ(observer_->Count("last-leave"), 2u);
  // The server configuration manager's "applied" flag went with the last
  // room as well.
  EXPECT_FALSE(vpaas_->applied());
}

// Once the server configuration manager stopped, the rooms' notices no
// longer reach it (nor its observer); the first join still reaches the
// observer through the engine's lookup.
TEST_F(RoomLifecycleBridgeTest, StoppedManagerHearsNoLastLeave) {
  vexortc::IRTCRoom* room = engine_->createRTCRoom("room-c");
  ASSERT_NE(room, nullptr);
  vexortc::UserInfo user{"bob", nullptr};
  ASSERT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), 0);
  Flush();
  std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
  ASSERT_NE(queue, nullptr);
  std::shared_ptr<VpaasManager> vpaas = vpaas_;
  queue->PostTask(VEXO_FROM_HERE, [vpaas] { vpaas->Stop(); });
  room->leaveRoom();
  Flush();
  EXPECT_EQ(observer_->log.events(), std::vector<std::string>{"first-join"});
  // Started again, it hears the next last leave.
  queue->PostTask(VEXO_FROM_HERE, [vpaas] { vpaas->Start(); });
  ASSERT_EQ(room->joinRoom("t", user, vexortc::RoomConfig()), 0);
  room->leaveRoom();
  Flush();
  EXPECT_EQ(
      observer_->log.events(),
      (std::vector<std::string>{"first-join", "first-join", "last-leave"}));
  room->destroy();
}

// A room's local main publisher, made and ended, reaches the bridge with the
// room's id: the video manager's main-stream publish flag follows the
// room's publish flag (kept from its join) and drops with the publisher.
// Leaving with the publisher up ends it before the last-leave notice.
TEST_F(RoomLifecycleBridgeTest, MainPublisherReachesTheVideoManager) {
  std::shared_ptr<MediaControlConfiger> configer =
      GetMediaControlConfigerComponent(context_);
  ASSERT_NE(configer, nullptr);
  configer->SetRoomPublishFlags({{"room-p", true}});
  auto* room = static_cast<RTCRoomImpl*>(engine_->createRTCRoom("room-p"));
  ASSERT_NE(room, nullptr);
  vexortc::UserInfo user{"carol", nullptr};
  vexortc::RoomConfig config;
  config.is_auto_publish = false;
  ASSERT_EQ(room->joinRoom("t", user, config), 0);
  Flush();
  std::shared_ptr<RTCRoom> core = room->room_core();
  ASSERT_NE(core, nullptr);
  std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
  ASSERT_NE(queue, nullptr);

  queue->PostTask(VEXO_FROM_HERE, [core] { core->CreateMainPublisher(); });
  Flush();
  EXPECT_EQ(observer_->Count("publisher-create room-p"), 1u);
  EXPECT_TRUE(video_->main_stream_publish_flag());

  queue->PostTask(VEXO_FROM_HERE, [core] { core->Unpublish(); });
  Flush();
  EXPECT_EQ(observer_->Count("publisher-destroy"), 1u);
  EXPECT_FALSE(video_->main_stream_publish_flag());
  // No publisher: unpublishing again tells nothing.
  queue->PostTask(VEXO_FROM_HERE, [core] { core->Unpublish(); });
  Flush();
  EXPECT_EQ(observer_->Count("publisher-destroy"), 1u);

  queue->PostTask(VEXO_FROM_HERE, [core] { core->CreateMainPublisher(); });
  Flush();
  EXPECT_TRUE(video_->main_stream_publish_flag());
  room->leaveRoom();
  Flush();
  EXPECT_FALSE(video_->main_stream_publish_flag());
  EXPECT_EQ(observer_->log.events(),
            (std::vector<std::string>{
                "first-join", "publisher-create room-p", "publisher-destroy",
                "publisher-create room-p", "publisher-destroy", "last-leave"}));
  core.reset();
  room->destroy();
}

}  // namespace room_lifecycle_bridge_test
}  // namespace vexo
