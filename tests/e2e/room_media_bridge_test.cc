// A whole engine against the local service: its room tells the media
// manager's bridge of the first join, of the successful join (with the
// room's publish flag from the join answer), of its local main publisher
// being made and ended, and of the last leave. A recording observer takes
// the bridge's place at the server configuration manager and hands every
// call on to the bridge, so the media side is driven as without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/components/vexo_rtc_vpaas_manager.h"
#include "engine/engine_service_components.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "room/manager/rtc_media_bridge.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {
namespace room_media_bridge_test {

class ForwardingRoomObserver : public vexo::RoomObserver {
 public:
  explicit ForwardingRoomObserver(std::shared_ptr<vexo::RoomObserver> bridge)
      : bridge_(std::move(bridge)) {}
  void OnFirstRoomJoin() override {
    Add("first-join");
    bridge_->OnFirstRoomJoin();
  }
  void OnFirstRoomJoinSuccess(const vexo::RoomJoinConfig& config,
                              const std::string& room_id) override {
    Add("join-success " + room_id + (config.srtp ? " srtp" : ""));
    bridge_->OnFirstRoomJoinSuccess(config, room_id);
  }
  void OnLastRoomLeave() override {
    Add("last-leave");
    bridge_->OnLastRoomLeave();
  }
  void OnLocalPublisherDestroy() override {
    Add("publisher-destroy");
    bridge_->OnLocalPublisherDestroy();
  }
  void OnLocalPublisherCreate(const std::string& room_id) override {
    Add("publisher-create " + room_id);
    bridge_->OnLocalPublisherCreate(room_id);
  }
  void OnSceneConfigUpdated() override { bridge_->OnSceneConfigUpdated(); }
  void OnClientConfigUpdated(int32_t profile,
                             const std::string& text) override {
    bridge_->OnClientConfigUpdated(profile, text);
  }

  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const std::string& l : lines_)
      count += l == line ? 1 : 0;
    return count;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::string Text() {
    std::string text;
    for (const std::string& l : Lines())
      text += l + "\n";
    return text;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::shared_ptr<vexo::RoomObserver> bridge_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class BridgeEngineHandler : public vexortc::IRtcEngineEventHandler {};

class RoomMediaBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    const std::string parameters = e2e::PointEnginesAt(local_);
    engine_ = createRtcEngine("app", &handler_, parameters.c_str());
    ASSERT_NE(engine_, nullptr);
    const vexo::EngineContextRef& context =
        *static_cast<vexo::VexoRtcEngine*>(engine_)->context();
    media_ = vexo::GetMediaManagerComponent(context);
    ASSERT_NE(media_, nullptr);
    // The media manager installs its bridge at its start-up; the recorder
    // takes its place after that.
    ASSERT_TRUE(WaitUntil([this] { return media_->running(); }));
    vpaas_ = vexo::GetVpaasManager(context);
    ASSERT_NE(vpaas_, nullptr);
    ASSERT_EQ(vpaas_->room_observer(), media_->GetMediaBridge());
    observer_ =
        std::make_shared<ForwardingRoomObserver>(media_->GetMediaBridge());
    vpaas_->SetRoomObserver(observer_);
    video_ = media_->GetVideoManager().lock();
    audio_ = media_->GetAudioManager().lock();
    ASSERT_TRUE(video_ && audio_);
  }
  void TearDown() override {
    if (vpaas_)
      vpaas_->SetRoomObserver(nullptr);
    vpaas_.reset();
    video_.reset();
    audio_.reset();
    media_.reset();
    if (engine_)
      destroyRtcEngine(engine_);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    vexo::DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }
  bool WaitForCount(const std::string& line, size_t count) {
    return WaitUntil([&] { return observer_->Count(line) >= count; });
  }

  LocalService local_;
  BridgeEngineHandler handler_;
  vexortc::IRtcEngine* engine_ = nullptr;
  std::shared_ptr<vexo::RtcMediaManager> media_;
  std::shared_ptr<vexo::VpaasManager> vpaas_;
  std::shared_ptr<vexo::DarEvuroManager> video_;
  std::shared_ptr<vexo::RtcAudioManager> audio_;
  std::shared_ptr<ForwardingRoomObserver> observer_;
};

// Join (the engine publishes on its own), unpublish, publish again, leave:
// one first join, one successful join with the service's "srtp" room flag,
// each publisher made and ended with the room's id, one last leave after
// the publisher ended. The video manager's main-stream publish flag follows
// the room's flag while a publisher is up; out of the room the audio
// manager is no longer in a room.
TEST_F(RoomMediaBridgeTest, RoomMomentsReachTheMediaBridge) {
  vexortc::UserInfo user{"alice", ""};
  ASSERT_EQ(0, engine_->joinRoom("", "bridge", user,
                                 vexortc::kRoomProfileTypeCommunication));
  ASSERT_TRUE(WaitForCount("join-success bridge srtp", 1)) << observer_->Text();
  ASSERT_TRUE(WaitForCount("publisher-create bridge", 1)) << observer_->Text();
  EXPECT_TRUE(WaitUntil([this] { return audio_->in_room(); }));
  EXPECT_EQ(observer_->Count("first-join"), 1u);
  EXPECT_EQ(observer_->Lines().front(), "first-join");

  engine_->unpublish();
  ASSERT_TRUE(WaitForCount("publisher-destroy", 1)) << observer_->Text();
  EXPECT_FALSE(video_->main_stream_publish_flag());

  // The join's room flag is kept: the next publisher turns the flag on.
  engine_->publish();
  ASSERT_TRUE(WaitForCount("publisher-create bridge", 2)) << observer_->Text();
  EXPECT_TRUE(WaitUntil([this] { return video_->main_stream_publish_flag(); }));

  engine_->leaveRoom();
  ASSERT_TRUE(WaitForCount("last-leave", 1)) << observer_->Text();
  EXPECT_FALSE(video_->main_stream_publish_flag());
  EXPECT_FALSE(audio_->in_room());
  std::vector<std::string> lines = observer_->Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "publisher-destroy") << observer_->Text();
  EXPECT_EQ(lines.back(), "last-leave");
  EXPECT_EQ(observer_->Count("first-join"), 1u);
  EXPECT_EQ(observer_->Count("join-success bridge srtp"), 1u);
  EXPECT_EQ(observer_->Count("publisher-destroy"), 2u);
}

}  // namespace room_media_bridge_test
}  // namespace e2e
