#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/ns_view.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

// Writes the records of the services into its call lines.
class ServicesRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  void* expected_view = nullptr;
  IEncryptHandler* encryptor = nullptr;
  IRTCASREngineEventHandler* recognizer = nullptr;

  int setVideoWatermark(StreamIndex index,
                        const char* path,
                        RTCWatermarkConfig c) override {
    Note("setVideoWatermark " + std::to_string(index) + " " + Text(path) + " " +
         std::to_string(c.visible_in_preview) + " " + std::to_string(c.x) +
         " " + std::to_string(c.width));
    return -1;
  }
  int feedback(ProblemFeedbackOption* options,
               int count,
               const char* desc) override {
    std::string line = "feedback";
    for (int i = 0; i < count; ++i)
      line += " " + std::to_string(options[i]);
    Note(line + " #" + std::to_string(count) + " " + Text(desc));
    return static_cast<int>(Answer("feedback"));
  }
  void startCloudProxy(const CloudProxyConfiguration& c) override {
    std::string line = "startCloudProxy";
    for (int i = 0; i < c.cloud_proxy_count; ++i)
      line += " " + Text(c.cloud_proxies[i].cloud_proxy_ip) + ":" +
              std::to_string(c.cloud_proxies[i].cloud_proxy_port);
    Note(line + " #" + std::to_string(c.cloud_proxy_count));
  }
  int startEchoTest(const EchoTestConfig& c, unsigned int delay) override {
    Note(std::string("startEchoTest ") +
         (c.view == expected_view ? "view" : "other-view") + " " +
         std::to_string(c.enable_audio) + std::to_string(c.enable_video) + " " +
         std::to_string(c.audio_report_interval) + " " + Text(c.uid) + " " +
         Text(c.room_id) + " " + Text(c.token) + " " + std::to_string(delay));
    return static_cast<int>(Answer("startEchoTest"));
  }
  int startFileRecording(StreamIndex index,
                         RecordingConfig c,
                         RecordingType type) override {
    Note("startFileRecording " + std::to_string(index) + " " +
         Text(c.dir_path) + " " + std::to_string(c.file_type) + " " +
         std::to_string(type));
    return 3;
  }
  int startASR(const RTCASRConfig& c, IRTCASREngineEventHandler* h) override {
    recognizer = h;
    Note("startASR " + Text(c.app_id) + " " + Text(c.uid) + " " +
         std::to_string(c.authorization_type) + " " + Text(c.access_token) +
         " " + Text(c.secret_key) + " " + Text(c.cluster));
    return 0;
  }
  void setEncryptInfo(EncryptType type, const char*, int size) override {
    Note("setEncryptInfo " + std::to_string(type) + " " + std::to_string(size));
  }
  void setCustomizeEncryptHandler(IEncryptHandler* handler) override {
    encryptor = handler;
    Note(std::string("setCustomizeEncryptHandler ") +
         (handler ? "bridge" : "null"));
  }
};

class VexoDarEvuroServicesTest : public ::testing::Test {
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
  ServicesRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroServicesTest, FeedbackProxiesAndWatermark) {
  engine_.SetAnswer("feedback", -3);
  NSArray* options = @[
    [[[VexoRTCProblemOption alloc] initWithOption:1] autorelease],
    [[[VexoRTCProblemOption alloc] initWithOption:4] autorelease]
  ];
  EXPECT_EQ([video_ feedback:options desc:@"echo"], -3);
  EXPECT_EQ([video_ feedback:@[] desc:@"none"], -3);
  VexoRTCCloudProxyInfo* first =
      [[[VexoRTCCloudProxyInfo alloc] init] autorelease];
  first.cloudProxyIp = @"127.0.0.1";
  first.cloudProxyPort = 1080;
  VexoRTCCloudProxyInfo* empty =
      [[[VexoRTCCloudProxyInfo alloc] init] autorelease];
  empty.cloudProxyIp = @"";
  VexoRTCCloudProxyInfo* third =
      [[[VexoRTCCloudProxyInfo alloc] init] autorelease];
  third.cloudProxyIp = @"127.0.0.2";
  third.cloudProxyPort = 443;
  NSArray* proxies = @[ first, empty, third ];
  [video_ startCloudProxy:proxies];
  [video_ startCloudProxy:@[]];
  [video_ startCloudProxy:nil];
  VexoDAREvuroWatermarkConfig* watermark =
      [[[VexoDAREvuroWatermarkConfig alloc] init] autorelease];
  VexoDAREvuroVexoWatermark* landscape =
      [[[VexoDAREvuroVexoWatermark alloc] init] autorelease];
  landscape.x = 0.5f;
  landscape.width = 0.25f;
  watermark.positionInLandscapeMode = landscape;
  watermark.visibleInPreview = NO;
  [video_ SetVideoWatermark:1
               WithImagePath:@"/wm.png"
      WithRtcWatermarkConfig:watermark];
  [video_ SetVideoWatermark:0 WithImagePath:nil WithRtcWatermarkConfig:nil];
  EXPECT_EQ(engine_.Calls(),
            (Calls{"feedback 1 4 #2 echo", "feedback #0 none",
                   "startCloudProxy 127.0.0.1:1080 127.0.0.2:443 #2",
                   "setVideoWatermark 1 /wm.png 0 0.500000 0.250000",
                   "setVideoWatermark 0 (null) 0 0.000000 0.000000"}));
}

TEST_F(VexoDarEvuroServicesTest, EchoTestRecordingAndDetection) {
  ::NSView* view = [[[::NSView alloc] init] autorelease];
  engine_.expected_view = [view viewHandle];
  VexoRTCEchoTestConfig* config =
      [[[VexoRTCEchoTestConfig alloc] init] autorelease];
  config.view = view;
  config.enableAudio = YES;
  config.audioReportInterval = 0x100000064;
  config.userId = @"u";
  config.roomId = @"echo";
  config.token = @"t";
  engine_.SetAnswer("startEchoTest", -4);
  EXPECT_EQ([video_ startEchoTest:config playDelay:2], -4);
  EXPECT_EQ([video_ startEchoTest:nil playDelay:2], -1);
  engine_.SetAnswer("stopEchoTest", -1);
  EXPECT_EQ([video_ stopEchoTest], -1);
  engine_.SetAnswer("startNetworkDetection", 3);
  EXPECT_EQ([video_ startNetworkDetection:YES
                          uplinkBandwidth:500
                                 downlink:NO
                        downlinkBandwidth:0],
            3);
  VexoRTCRecordingConfig* recording =
      [[[VexoRTCRecordingConfig alloc] init] autorelease];
  recording.dirPath = @"/tmp/rec";
  recording.recordingFileType = 1;
  EXPECT_EQ([video_ startFileRecording:0 withRecordingConfig:recording type:2],
            3);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"startEchoTest view 10 100 u echo t 2", "stopEchoTest",
                   "startNetworkDetection 1 500 0 0",
                   "startFileRecording 0 /tmp/rec 1 2"}));
}

TEST_F(VexoDarEvuroServicesTest, RecognitionEncryptionAndParameters) {
  VexoRTCASRConfig* asr = [[[VexoRTCASRConfig alloc] init] autorelease];
  asr.appId = @"app";
  asr.userId = @"u";
  asr.authorizationType = 2;
  asr.accessToken = @"tok";
  asr.secretKey = @"sec";
  asr.cluster = @"c";
  NSObject* handler = [[[NSObject alloc] init] autorelease];
  [video_ startASR:asr handler:handler];
  EXPECT_NE(engine_.recognizer, nullptr);
  [video_ setEncryptType:1 key:@"0123456789abcdef0123456789abcdef"];
  [video_ setEncryptType:2 key:@"0123456789abcd\u00e9f"];
  [video_ setCustomizeEncryptHandler:nil];
  EXPECT_NE(engine_.encryptor, nullptr);
  // Without a handler the bridge gives no output.
  uint8_t in[4] = {1, 2, 3, 4};
  uint8_t out[8] = {};
  EXPECT_EQ(engine_.encryptor->onEncryptRawData(in, 4, out, 8), 0);
  [video_ setRuntimeParameters:nil];
  [video_ setRuntimeParameters:@{}];
  [video_
      setRuntimeParameters:@{@"bad" : [[[NSObject alloc] init] autorelease]}];
  [video_ setRuntimeParameters:@{@"k" : @1}];
  engine_.SetAnswer("setBusinessId", -5);
  EXPECT_EQ([video_ setBusinessId:@"b"], -5);
  engine_.SetAnswer("setRemoteUserPriority", 0);
  EXPECT_EQ([video_ setRemoteUserPriority:200 InRoomId:@"r" uid:@"u"], 0);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"startASR app u 1 tok sec c", "setEncryptInfo 1 32",
                   "setEncryptInfo 2 17", "setCustomizeEncryptHandler bridge",
                   "setRuntimeParameters {}",
                   // The platform serialiser puts a space after the colon.
                   "setRuntimeParameters {\"k\": 1}", "setBusinessId b",
                   "setRemoteUserPriority r u 200"}));
}

TEST_F(VexoDarEvuroServicesTest, GameVoiceNeedsAGameEngine) {
  EXPECT_EQ([video_ setRtcMode:1], -1);
  EXPECT_EQ([video_ setAudioSendMode:1], -1);
  EXPECT_EQ([video_ setAudioRecvMode:1], -1);
  EXPECT_EQ([video_ setTeamId:@"t"], -1);
  EXPECT_EQ([video_ updateAudioRecvRange:1 maxRange:2], -1);
  EXPECT_EQ([video_ updateSelfPosition:1 y:2 z:3], -1);
  EXPECT_EQ([video_ enableRangeAudio:YES], -1);
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST(VexoDarEvuroServicesNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video feedback:@[] desc:@"d"], -1);
  EXPECT_EQ([video startEchoTest:nil playDelay:0], -1);
  EXPECT_EQ([video stopEchoTest], -1);
  EXPECT_EQ([video startNetworkDetection:YES
                         uplinkBandwidth:1
                                downlink:YES
                       downlinkBandwidth:1],
            -1);
  EXPECT_EQ([video startFileRecording:0 withRecordingConfig:nil type:0], 0);
  EXPECT_EQ([video setRemoteUserPriority:0 InRoomId:nil uid:nil], 0);
  EXPECT_EQ([video setBusinessId:@"b"], -1);
  [video stopCloudProxy];
  [video startASR:nil handler:nil];
  [video setCustomizeEncryptHandler:nil];
}

}  // namespace
}  // namespace vexo
