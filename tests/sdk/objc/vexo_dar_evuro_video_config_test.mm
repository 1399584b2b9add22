#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

std::string Layer(const VideoEncoderConfig& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
         std::to_string(c.frame_rate) + "/" + std::to_string(c.max_bitrate) +
         "/" + std::to_string(c.encoder_preference);
}

// Writes the capture and encoder records it receives into its call lines.
class ConfigRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  int setVideoCaptureConfig(const VideoCaptureConfig& c) override {
    Note("setVideoCaptureConfig " + std::to_string(c.capture_preference) + " " +
         std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
         std::to_string(c.frame_rate));
    return static_cast<int>(Answer("setVideoCaptureConfig"));
  }
  int setMaxVideoEncoderConfig(const VideoEncoderConfig& c) override {
    Note("setMaxVideoEncoderConfig " + Layer(c));
    return static_cast<int>(Answer("setMaxVideoEncoderConfig"));
  }
  int setScreenVideoEncoderConfig(const ScreenVideoEncoderConfig& c) override {
    VideoEncoderConfig layer;
    layer.width = c.width;
    layer.height = c.height;
    layer.frame_rate = c.frame_rate;
    layer.max_bitrate = c.max_bitrate;
    layer.encoder_preference = c.encoder_preference;
    Note("setScreenVideoEncoderConfig " + Layer(layer));
    return static_cast<int>(Answer("setScreenVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(const VideoEncoderConfig* layers,
                            int count) override {
    std::string line = "setVideoEncoderConfig";
    for (int i = 0; i < count; ++i)
      line += " " + Layer(layers[i]);
    Note(line);
    return static_cast<int>(Answer("setVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(StreamIndex index,
                            const VideoEncoderConfig* layers,
                            int count) override {
    std::string line = "setVideoEncoderConfig[" + std::to_string(index) + "]";
    for (int i = 0; i < count; ++i)
      line += " " + Layer(layers[i]);
    Note(line);
    return static_cast<int>(Answer("setVideoEncoderConfig"));
  }
};

VexoDAREvuroEncoderConfig* Encoder(NSInteger width,
                                   NSInteger height,
                                   NSInteger rate,
                                   NSInteger kbps,
                                   NSInteger preference) {
  VexoDAREvuroEncoderConfig* config =
      [[[VexoDAREvuroEncoderConfig alloc] init] autorelease];
  config.width = width;
  config.height = height;
  config.frameRate = rate;
  config.maxBitrate = kbps;
  config.encoderPreference = preference;
  return config;
}

VexoDAREvuroSolution* Solution(double width,
                               double height,
                               NSInteger rate,
                               NSInteger kbps,
                               NSInteger preference) {
  VexoDAREvuroSolution* solution =
      [[[VexoDAREvuroSolution alloc] init] autorelease];
  solution.videoSize = CGSizeMake(width, height);
  solution.frameRate = rate;
  solution.maxKbps = kbps;
  solution.encoderPreference = preference;
  return solution;
}

class VexoDarEvuroVideoConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }

  ObjcBridgeScope scope_;
  ConfigRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroVideoConfigTest, EncoderPreferencesAndSizesAreMapped) {
  struct Case {
    NSInteger preference;
    int sent;
  } cases[] = {{0, 0}, {3, 3}, {7, 2}, {-1, 2}, {4, 2}};
  for (const Case& c : cases) {
    engine_.ClearCalls();
    [video_
        SetMaxVideoEncoderConfig:Encoder(1280, 720, 30, 1500, c.preference)];
    EXPECT_EQ(engine_.Calls(),
              (Calls{"setMaxVideoEncoderConfig 1280x720@30/1500/" +
                     std::to_string(c.sent)}))
        << c.preference;
  }
  engine_.ClearCalls();
  engine_.SetAnswer("setScreenVideoEncoderConfig", -7);
  EXPECT_EQ([video_ SetScreenVideoEncoderConfig:Encoder(1920, 1080, 15,
                                                        0x100000010, 1)],
            -7);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"setScreenVideoEncoderConfig 1920x1080@15/16/1"}));

  struct Capture {
    NSInteger preference;
    double width;
    double height;
    const char* sent;
  } captures[] = {
      {5, 1279.9, 720.5, "setVideoCaptureConfig 0 1279x720@24"},
      {1, 640, 480, "setVideoCaptureConfig 1 640x480@24"},
      {2, -3.7, 0.2, "setVideoCaptureConfig 2 -3x0@24"},
  };
  engine_.SetAnswer("setVideoCaptureConfig", 4);
  for (const Capture& c : captures) {
    engine_.ClearCalls();
    VexoDAREvuroCaptureConfig* config =
        [[[VexoDAREvuroCaptureConfig alloc] init] autorelease];
    config.preference = c.preference;
    config.videoSize = CGSizeMake(c.width, c.height);
    config.frameRate = 24;
    EXPECT_EQ([video_ setVideoCaptureConfig:config], 4);
    EXPECT_EQ(engine_.Calls(), (Calls{c.sent}));
  }
}

TEST_F(VexoDarEvuroVideoConfigTest, LayerListsKeepTheirOrder) {
  engine_.SetAnswer("setVideoEncoderConfig", -1);
  NSArray* layers =
      @[ Encoder(1280, 720, 30, 1200, 9), Encoder(640, 360, 15, 500, 1) ];
  EXPECT_EQ([video_ SetVideoEncoderConfig:layers], -1);
  EXPECT_EQ(
      [video_ setVideoEncoderConfig:1
                             config:@[ Solution(960.9, 540.1, 20, 800, 3) ]],
      -1);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"setVideoEncoderConfig 1280x720@30/1200/2 640x360@15/500/1",
                   "setVideoEncoderConfig[1] 960x540@20/800/3"}));
}

TEST_F(VexoDarEvuroVideoConfigTest, MissingOrWrongInputIsRefused) {
  EXPECT_EQ([video_ setVideoCaptureConfig:nil], -1);
  EXPECT_EQ([video_ SetMaxVideoEncoderConfig:nil], -2);
  EXPECT_EQ([video_ SetScreenVideoEncoderConfig:nil], -2);
  EXPECT_EQ([video_ SetVideoEncoderConfig:nil], -2);
  EXPECT_EQ([video_ SetVideoEncoderConfig:@[]], -2);
  EXPECT_EQ([video_ setVideoEncoderConfig:0 config:@[]], -2);
  // An element of another class is refused, not sent its selectors.
  NSArray* mixed = @[ Encoder(1, 1, 1, 1, 1), @"x" ];
  EXPECT_EQ([video_ SetVideoEncoderConfig:mixed], -2);
  EXPECT_EQ([video_ setVideoEncoderConfig:0 config:@[ Encoder(1, 1, 1, 1, 1) ]],
            -2);
  EXPECT_TRUE(engine_.Calls().empty())
      << ::testing::PrintToString(engine_.Calls());
}

TEST_F(VexoDarEvuroVideoConfigTest, SwitchesAndTheirResults) {
  engine_.SetAnswer("enableSimulcastMode", 5);
  engine_.SetAnswer("setVideoRotationMode", -3);
  engine_.SetAnswer("setSubscribeFallbackOption", -4);
  engine_.SetAnswer("switchCamera", -9);
  engine_.SetAnswer("setPublishFallbackOption", -9);
  EXPECT_EQ([video_ enableSimulcastMode:YES], 5);
  EXPECT_EQ([video_ setVideoRotationMode:2], -3);
  EXPECT_EQ([video_ setVideoRotationMode:0], -3);
  EXPECT_EQ([video_ setLocalVideoMirrorType:2], 0);
  [video_ setVideoOrientation:3];
  EXPECT_EQ([video_ switchCamera:1], 0);
  EXPECT_EQ([video_ setPublishFallbackOption:2], 0);
  EXPECT_EQ([video_ setSubscribeFallbackOption:2], -4);
  [video_ startVideoCapture];
  [video_ stopVideoCapture];
  EXPECT_EQ(engine_.Calls(),
            (Calls{"enableSimulcastMode 1", "setVideoRotationMode 1",
                   "setVideoRotationMode 0", "setLocalVideoMirrorType 2",
                   "setVideoOrientation 3", "switchCamera 1",
                   "setPublishFallbackOption 1", "setSubscribeFallbackOption 2",
                   "startVideoCapture", "stopVideoCapture"}));
}

TEST(VexoDarEvuroVideoConfigNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video setVideoCaptureConfig:nil], -1);
  EXPECT_EQ([video SetMaxVideoEncoderConfig:nil], -1);
  EXPECT_EQ([video SetVideoEncoderConfig:@[]], -1);
  EXPECT_EQ([video setVideoEncoderConfig:0 config:nil], -1);
  EXPECT_EQ([video enableSimulcastMode:YES], -1);
  EXPECT_EQ([video setLocalVideoMirrorType:1], 0);
  EXPECT_EQ([video setVideoRotationMode:1], 0);
  EXPECT_EQ([video switchCamera:1], 0);
  EXPECT_EQ([video setPublishFallbackOption:1], 0);
  EXPECT_EQ([video setSubscribeFallbackOption:1], 0);
}

}  // namespace
}  // namespace vexo
