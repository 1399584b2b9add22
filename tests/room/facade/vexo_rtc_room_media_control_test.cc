// The facade's steps that reach the engine's media control configuration:
// the screen profile of publishScreenWithProfile and the volume report
// switch of the volume indication interval.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "room/core/rtc_room.h"
#include "room/facade/room_media_control.h"
#include "room/facade/vexo_rtc_room.h"
#include "tests/room/room_test_fixture.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace vexo_rtc_room_media_control_test {

class FakeMediaControl : public RoomMediaControl {
 public:
  RoomScreenProfile GetScreenVideoProfile() override {
    std::lock_guard<std::mutex> lock(mutex);
    return profile;
  }
  void SetScreenVideoProfile(const RoomScreenProfile& p) override {
    std::lock_guard<std::mutex> lock(mutex);
    profile = p;
    ++profile_sets;
  }
  void SetVolumeReportEnabled(bool enabled) override {
    std::lock_guard<std::mutex> lock(mutex);
    switches.push_back(enabled);
  }

  std::mutex mutex;
  RoomScreenProfile profile{1280, 720, 10, 800};
  int profile_sets = 0;
  std::vector<bool> switches;
};

class RoomMediaControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control_ = std::make_shared<FakeMediaControl>();
    SetRoomMediaControlLookup([this](const EngineContextRef& engine)
                                  -> std::shared_ptr<RoomMediaControl> {
      if (engine.engine_id() != env_.engine().engine_id() || !available_)
        return nullptr;
      return control_;
    });
    room_ = env_.rooms()->CreateRoom(env_.engine(), "room-1", true, true);
    ASSERT_NE(room_, nullptr);
  }
  void TearDown() override {
    room_->destroy();
    SetRoomMediaControlLookup(nullptr);
  }
  std::string LastCall() {
    std::vector<TelemetryCall> calls = env_.Telemetry("RtcSdkApiCallMessage");
    return calls.empty()
               ? ""
               : ArgText(calls.back(), 0) + "|" + ArgText(calls.back(), 2);
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<FakeMediaControl> control_;
  bool available_ = true;
  RTCRoomImpl* room_ = nullptr;
};

TEST_F(RoomMediaControlTest, ScreenProfileKeepsSizeTakesRateAndKbps) {
  room_->publishScreenWithProfile(30, 2500);
  EXPECT_EQ(LastCall(), "PublishScreen|{room_id: room-1, room_disable: false}");
  {
    std::lock_guard<std::mutex> lock(control_->mutex);
    EXPECT_EQ(control_->profile_sets, 1);
    EXPECT_EQ(control_->profile.width, 1280);
    EXPECT_EQ(control_->profile.height, 720);
    EXPECT_EQ(control_->profile.frame_rate, 30);
    EXPECT_EQ(control_->profile.kbps, 2500);
  }
  env_.Drain();
  bool wanted = false;
  env_.OnWorker([&] { wanted = room_->room_core()->screen_publish_wanted(); });
  EXPECT_TRUE(wanted);
  // Without a configuration the publish still goes on.
  available_ = false;
  room_->publishScreenWithProfile(5, 100);
  std::lock_guard<std::mutex> lock(control_->mutex);
  EXPECT_EQ(control_->profile_sets, 1);
}

TEST_F(RoomMediaControlTest, VolumeIndicationIntervalSetsTheReportSwitch) {
  for (int interval : {300, 0, -5, 1})
    room_->setAudioVolumeIndicationInterval(interval);
  PendingRoomSettings settings;
  settings.volume_indication_set = 1;
  settings.volume_indication_interval = 200;
  room_->ApplyEngineRoomSettings(settings);
  settings.volume_indication_interval = 0;
  room_->ApplyEngineRoomSettings(settings);
  // A record without the interval leaves the switch alone.
  settings.volume_indication_set = 0;
  room_->ApplyEngineRoomSettings(settings);
  env_.Drain();
  std::lock_guard<std::mutex> lock(control_->mutex);
  EXPECT_EQ(control_->switches,
            (std::vector<bool>{true, false, false, true, true, false}));
}

}  // namespace vexo_rtc_room_media_control_test
}  // namespace vexo
