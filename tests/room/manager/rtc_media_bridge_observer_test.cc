// The media bridge as the server configuration manager's room observer:
// the configuration pushes reach the audio side, and the parts are looked
// up at each event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/manager/rtc_media_bridge.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace {

class RecordingAudio : public MediaBridgeAudio {
 public:
  void EnableInternalVolumeNotify(bool enable) override {
    calls.push_back(std::string("volume ") + (enable ? "on" : "off"));
  }
  void SetInRoom(bool in_room) override {
    calls.push_back(std::string("in room ") + (in_room ? "1" : "0"));
  }
  void SetJoinValue(int32_t value) override {
    calls.push_back("join value " + std::to_string(value));
  }
  void ApplyConfig(int32_t value, const std::string& config) override {
    calls.push_back("config " + std::to_string(value) + " " + config);
  }
  void ApplyWhitelistConfig(const std::string&) override {
    calls.push_back("whitelist");
  }
  void ResetConfig() override { calls.push_back("reset"); }
  void UpdateSceneConfig() override { calls.push_back("scene"); }
  std::vector<std::string> calls;
};

TEST(RtcMediaBridgeObserverTest, ConfigurationPushesReachTheAudioSide) {
  room_test::RoomTestEngine env;
  std::shared_ptr<RecordingAudio> audio;
  MediaBridgeParts parts;
  parts.audio = [&audio]() -> std::shared_ptr<MediaBridgeAudio> {
    return audio;
  };
  RtcMediaBridge bridge(env.engine(), parts);
  RoomObserver& observer = bridge;
  // No audio side yet: nothing to call.
  observer.OnSceneConfigUpdated();
  observer.OnFirstRoomJoin();
  audio = std::make_shared<RecordingAudio>();
  observer.OnSceneConfigUpdated();
  observer.OnClientConfigUpdated(3, "{\"a\":1}");
  observer.OnFirstRoomJoin();
  RoomJoinConfig join;
  join.config_text = "{}";
  join.push_audio_timeout = 2500;
  join.channel_profile = 4;
  // Without factory and configuration: the audio steps only.
  observer.OnFirstRoomJoinSuccess(join, "room");
  observer.OnLastRoomLeave();
  bridge.ResetAudioConfig();
  EXPECT_EQ(audio->calls, std::vector<std::string>(
                              {"scene", "config 3 {\"a\":1}", "volume on",
                               "config 4 {}", "in room 1", "join value 2500",
                               "volume off", "in room 0", "reset"}));
}

}  // namespace
}  // namespace vexo
