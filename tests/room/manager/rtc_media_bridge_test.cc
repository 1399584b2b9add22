#include "room/manager/rtc_media_bridge.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace {

class FakeVideo : public MediaBridgeVideo {
 public:
  void SetInRoom(bool in_room) override { in_room_ = in_room; }
  void SetMainStreamValue(int32_t value) override { value_ = value; }
  void SetMainStreamPublishFlag(bool publish) override {
    flags_.push_back(publish);
  }
  void SetStreamParams(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  bool in_room_ = false;
  int32_t value_ = 0;
  std::vector<bool> flags_;
};

class FakeFactory : public MediaBridgeFactory {
 public:
  void SetNetworkThreadPriority(const std::string&) override { ++calls_; }
  int calls_ = 0;
};

class FakeConfig : public MediaBridgeControlConfig {
 public:
  MediaProfileLimit GetProfile(MediaProfileKind kind) override {
    return profiles_[kind];
  }
  void SetProfile(MediaProfileKind kind,
                  const MediaProfileLimit& limit) override {
    profiles_[kind] = limit;
  }
  std::map<std::string, bool> GetRoomPublishFlags() override { return flags_; }
  void SetRoomPublishFlags(const std::map<std::string, bool>& flags) override {
    flags_ = flags;
  }
  std::map<int32_t, MediaProfileLimit> profiles_;
  std::map<std::string, bool> flags_;
};

class RtcMediaBridgeTest : public ::testing::Test {
 protected:
  RtcMediaBridgeTest()
      : video_(std::make_shared<FakeVideo>()),
        factory_(std::make_shared<FakeFactory>()),
        config_(std::make_shared<FakeConfig>()),
        bridge_(env_.engine(), {}, video_, factory_, config_) {
    MessageBus::Subscribe(
        0x10022,
        [this](const BusMessage& m) {
          enables_.push_back(*room_test::ParamValue<bool>(m, 2));
        },
        "RtcMediaBridgeTest", env_.engine());
  }
  ~RtcMediaBridgeTest() override {
    MessageBus::Unsubscribe(0x10022, "RtcMediaBridgeTest", env_.engine());
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<FakeVideo> video_;
  std::shared_ptr<FakeFactory> factory_;
  std::shared_ptr<FakeConfig> config_;
  RtcMediaBridge bridge_;
  std::vector<bool> enables_;
};

TEST_F(RtcMediaBridgeTest, LayoutPerfFollowsThe720pLimitAndLimitsAreCleared) {
  const struct {
    int width;
    int height;
    bool enable;
  } kCases[] = {{1280, 720, false}, {1281, 720, true}};
  for (const auto& c : kCases) {
    MediaProfileLimit camera;
    camera.width = c.width;
    camera.height = c.height;
    camera.frame_rate = 30;
    camera.kbps = 1500;
    camera.further = {9, 8};
    config_->profiles_[kProfileCameraPublish] = camera;
    enables_.clear();
    MediaJoinRecord record;
    record.srtp = true;
    bridge_.OnFirstRoomJoinSuccess(record, "room-1");
    ASSERT_EQ(enables_.size(), 1u);
    EXPECT_EQ(enables_[0], c.enable) << c.width;
    const MediaProfileLimit& stored = config_->profiles_[kProfileCameraPublish];
    EXPECT_EQ(stored.width + stored.height + stored.frame_rate + stored.kbps,
              0);
    EXPECT_EQ(stored.further, (std::vector<int32_t>{9, 8}));
  }
  EXPECT_TRUE(video_->in_room_);
  EXPECT_EQ(config_->flags_["room-1"], true);
}

TEST_F(RtcMediaBridgeTest, PublisherFlagFollowsTheJoinRecord) {
  bridge_.OnLocalPublisherCreate("never-joined");
  MediaJoinRecord record;
  record.srtp = true;
  bridge_.OnFirstRoomJoinSuccess(record, "room-1");
  bridge_.OnLocalPublisherCreate("room-1");
  bridge_.OnLocalPublisherDestroy();
  EXPECT_EQ(video_->flags_, (std::vector<bool>{false, true, false}));
  bridge_.OnLastRoomLeave();
  EXPECT_FALSE(video_->in_room_);
}

TEST_F(RtcMediaBridgeTest, WithoutTheFactoryNoLimitIsCleared) {
  RtcMediaBridge bridge(env_.engine(), {}, video_, {}, config_);
  MediaProfileLimit camera;
  camera.width = 1920;
  camera.height = 1080;
  config_->profiles_[kProfileCameraPublish] = camera;
  bridge.OnFirstRoomJoinSuccess(MediaJoinRecord(), "room-1");
  EXPECT_TRUE(enables_.empty());
  EXPECT_EQ(config_->profiles_[kProfileCameraPublish].width, 1920);
  EXPECT_TRUE(video_->in_room_);
}

}  // namespace
}  // namespace vexo
