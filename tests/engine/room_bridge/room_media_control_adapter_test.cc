// The room facade's screen profile and volume report switch as the engine's
// media control configer keeps them.
#include "engine/room_bridge/room_media_control_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine_service_components.h"

namespace vexo {
namespace room_media_control_adapter_test {

TEST(RoomMediaControlAdapterTest, ScreenProfileKeepsTheOtherFields) {
  auto configer = std::make_shared<MediaControlConfiger>();
  RoomMediaControlAdapter adapter(configer);
  // Never set: the configer's default screen profile.
  RoomScreenProfile profile = adapter.GetScreenVideoProfile();
  EXPECT_EQ(profile.width, 1920);
  EXPECT_EQ(profile.height, 1080);
  EXPECT_EQ(profile.frame_rate, 15);

  VideoEncodeProfile stored;
  stored.width = 1280;
  stored.height = 720;
  stored.fps = 10;
  stored.max_send_kbps = 800;
  stored.codec_name = 3;
  stored.scale_mode = 2;
  configer->SetScreenVideoProfile(stored);
  profile = adapter.GetScreenVideoProfile();
  EXPECT_EQ(profile.width, 1280);
  EXPECT_EQ(profile.height, 720);
  EXPECT_EQ(profile.frame_rate, 10);
  EXPECT_EQ(profile.kbps, 800);

  profile.frame_rate = 30;
  profile.kbps = 2500;
  adapter.SetScreenVideoProfile(profile);
  VideoEncodeProfile now = configer->GetScreenVideoProfile();
  EXPECT_EQ(now.width, 1280);
  EXPECT_EQ(now.height, 720);
  EXPECT_EQ(now.fps, 30);
  EXPECT_EQ(now.max_send_kbps, 2500);
  EXPECT_EQ(now.codec_name, 3);
  EXPECT_EQ(now.scale_mode, 2);
}

TEST(RoomMediaControlAdapterTest, VolumeReportSwitch) {
  auto configer = std::make_shared<MediaControlConfiger>();
  RoomMediaControlAdapter adapter(configer);
  EXPECT_FALSE(configer->IsVolumeReportEnabled());
  adapter.SetVolumeReportEnabled(true);
  EXPECT_TRUE(configer->IsVolumeReportEnabled());
  adapter.SetVolumeReportEnabled(false);
  EXPECT_FALSE(configer->IsVolumeReportEnabled());
  // The switch is its own key: the audio properties report stays off.
  adapter.SetVolumeReportEnabled(true);
  EXPECT_FALSE(configer->IsAudioPropertiesReportEnabled());
}

// The maximum profiles that the media bridge clears at the first join: each
// named pair reaches its own entry, all zero until set (with the kind's
// encode preference), and the four further fields come back as given.
TEST(RoomMediaControlAdapterTest, MaxProfilesAreKeptPerKind) {
  MediaControlConfiger configer;
  EXPECT_EQ(configer.GetMaxPublishProfile().width, 0);
  EXPECT_EQ(configer.GetProfile(kProfileScreenSubscribe).further,
            (std::vector<int32_t>{3, 0, 0, 2}));
  auto limit = [](int32_t width) {
    MediaProfileLimit l;
    l.width = width;
    l.height = width / 2;
    l.frame_rate = 15;
    l.kbps = 100;
    l.further = {width, 1, 2, 3};
    return l;
  };
  configer.SetMaxPublishProfile(limit(1281));
  configer.SetMaxPublishScreenShareProfile(limit(1920));
  configer.SetMaxSubscribeProfile(limit(640));
  configer.SetMaxScreenSubscribeProfile(limit(320));
  const struct {
    MediaProfileKind kind;
    int32_t width;
  } kKinds[] = {{kProfileCameraPublish, 1281},
                {kProfileScreenSharePublish, 1920},
                {kProfileCameraSubscribe, 640},
                {kProfileScreenSubscribe, 320},
                {kProfileScreenCastPublish, 0}};
  for (const auto& k : kKinds) {
    MediaProfileLimit stored = configer.GetProfile(k.kind);
    EXPECT_EQ(stored.width, k.width) << k.kind;
    if (k.width != 0) {
      EXPECT_EQ(stored.further, (std::vector<int32_t>{k.width, 1, 2, 3}));
    }
  }
  EXPECT_EQ(configer.GetMaxPublishScreenShareProfile().height, 960);
  EXPECT_EQ(configer.GetMaxSubscribeProfile().fps, 15);
  configer.SetRoomPublishFlags({{"room-1", true}});
  EXPECT_EQ(configer.GetRoomPublishFlags().at("room-1"), true);
}

}  // namespace room_media_control_adapter_test
}  // namespace vexo
