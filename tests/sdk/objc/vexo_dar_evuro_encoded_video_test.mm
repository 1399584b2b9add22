#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_encoded_frame.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

std::string KeyText(const char* text) {
  return text ? std::string(text) : std::string("(null)");
}

std::string Key(const RemoteStreamKey& key) {
  return KeyText(key.room_id) + "/" + KeyText(key.user_id) + "/" +
         std::to_string(key.stream_index);
}

// Writes keys, frames and records into its lines; keeps the bridges.
class EncodedRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  std::vector<IRemoteEncodedVideoFrameObserver*> observers;
  std::vector<IExternalVideoEncoderEventHandler*> handlers;

  void setVideoDecoderConfig(RemoteStreamKey key,
                             VideoDecoderConfig config) override {
    Note("setVideoDecoderConfig " + Key(key) + " " + std::to_string(config));
  }
  int requestRemoteVideoKeyFrame(const RemoteStreamKey& key) override {
    Note("requestRemoteVideoKeyFrame " + Key(key));
    return 0;
  }
  bool pushExternalEncodedVideoFrame(StreamIndex index,
                                     int video_index,
                                     IEncodedVideoFrame* frame) override {
    Note("pushExternalEncodedVideoFrame " + std::to_string(index) + " " +
         std::to_string(video_index) + " codec " +
         std::to_string(frame->codecType()) + " octets " +
         std::to_string(frame->dataSize()));
    return Answer("pushExternalEncodedVideoFrame") != 0;
  }
  int sendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const StreamSycnInfoConfig& info) override {
    Note("sendStreamSyncInfo " +
         std::string(reinterpret_cast<const char*>(data), length) + " " +
         std::to_string(info.stream_index) + " " +
         std::to_string(info.repeat_count) + " " +
         std::to_string(info.stream_type));
    return static_cast<int>(Answer("sendStreamSyncInfo"));
  }
  bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) override {
    observers.push_back(observer);
    Note(std::string("registerRemoteEncodedVideoFrameObserver ") +
         (observer ? "bridge" : "null"));
    return true;
  }
  bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) override {
    handlers.push_back(handler);
    Note(std::string("setExternalVideoEncoderEventHandler ") +
         (handler ? "bridge" : "null"));
    return true;
  }
};

class VexoDarEvuroEncodedVideoTest : public ::testing::Test {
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
  EncodedRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroEncodedVideoTest, KeysFallBackToTheChannel) {
  VexoRTCRemoteStreamKey* key =
      [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
  key.userId = @"u";
  key.roomId = @"";
  key.streamIndex = 1;
  video_.channelName = @"chan";
  [video_ requestRemoteVideoKeyFrame:key];
  [video_ setVideoDecoderConfig:key withVideoDecoderConfig:2];
  video_.channelName = nil;
  [video_ requestRemoteVideoKeyFrame:key];
  key.roomId = @"room";
  [video_ requestRemoteVideoKeyFrame:key];
  [video_ setVideoSourceType:3 WithStreamIndex:1];
  EXPECT_EQ(engine_.Calls(), (Calls{"requestRemoteVideoKeyFrame chan/u/1",
                                    "setVideoDecoderConfig chan/u/1 2",
                                    "requestRemoteVideoKeyFrame /u/1",
                                    "requestRemoteVideoKeyFrame room/u/1",
                                    "setVideoSourceType 1 3"}));
}

TEST_F(VexoDarEvuroEncodedVideoTest, EncodedFramesAndStreamSync) {
  VexoRTCEncodedVideoFrame* frame =
      [[[VexoRTCEncodedVideoFrame alloc] init] autorelease];
  frame.codecType = 1;
  frame.width = 640;
  frame.height = 360;
  frame.data = [NSData dataWithBytes:"\x00\x00\x00\x01\x65" length:5];
  engine_.SetAnswer("pushExternalEncodedVideoFrame", 1);
  EXPECT_TRUE([video_ pushExternalEncodedVideoFrame:0
                                     withVideoIndex:2
                              withEncodedVideoFrame:frame]);
  engine_.SetAnswer("pushExternalEncodedVideoFrame", 0);
  EXPECT_FALSE([video_ pushExternalEncodedVideoFrame:0
                                      withVideoIndex:2
                               withEncodedVideoFrame:frame]);
  EXPECT_FALSE([video_ pushExternalEncodedVideoFrame:0
                                      withVideoIndex:0
                               withEncodedVideoFrame:nil]);
  VexoRTCStreamSycnInfoConfig* config =
      [[[VexoRTCStreamSycnInfoConfig alloc] init] autorelease];
  config.streamIndex = 5;
  config.repeatCount = 3;
  config.streamType = 9;
  engine_.SetAnswer("sendStreamSyncInfo", -1);
  EXPECT_EQ([video_ sendStreamSyncInfo:[NSData dataWithBytes:"s" length:1]
                                config:config],
            -1);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"pushExternalEncodedVideoFrame 0 2 codec 1 octets 5",
                   "pushExternalEncodedVideoFrame 0 2 codec 1 octets 5",
                   "sendStreamSyncInfo s 1 3 0"}));
}

TEST_F(VexoDarEvuroEncodedVideoTest, BridgesAreReplacedAfterTheirSuccessor) {
  NSObject* first = [[[NSObject alloc] init] autorelease];
  NSObject* second = [[[NSObject alloc] init] autorelease];
  [video_ registerRemoteEncodedVideoFrameObserver:first];
  [video_ registerRemoteEncodedVideoFrameObserver:nil];
  [video_ registerRemoteEncodedVideoFrameObserver:second];
  [video_ setExternalVideoEncoderEventHandler:first];
  [video_ setExternalVideoEncoderEventHandler:second];
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"registerRemoteEncodedVideoFrameObserver bridge",
                   "registerRemoteEncodedVideoFrameObserver null",
                   "registerRemoteEncodedVideoFrameObserver bridge",
                   "setExternalVideoEncoderEventHandler bridge",
                   "setExternalVideoEncoderEventHandler bridge"}));
  ASSERT_EQ(engine_.observers.size(), 3u);
  EXPECT_NE(engine_.observers[0], engine_.observers[2]);
  ASSERT_EQ(engine_.handlers.size(), 2u);
  EXPECT_NE(engine_.handlers[0], engine_.handlers[1]);
}

TEST(VexoDarEvuroEncodedVideoNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_FALSE([video pushExternalEncodedVideoFrame:0
                                     withVideoIndex:0
                              withEncodedVideoFrame:nil]);
  EXPECT_EQ([video sendStreamSyncInfo:nil config:nil], 0);
  [video registerRemoteEncodedVideoFrameObserver:video];
  [video requestRemoteVideoKeyFrame:nil];
}

}  // namespace
}  // namespace vexo
