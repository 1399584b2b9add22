// The engine kit's forwarders against the video object: each selector, with
// the same arguments, reaches the engine with the same operation and
// arguments and gives the same result, with and without an engine.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/engine_kit_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "tests/sdk/objc/recording_rtc_engine.h"
#include "tests/sdk/objc/recording_video_effect.h"

// A face detection observer that counts the results it gets.
@interface VexoKitFaceObserver : NSObject {
 @public
  int results;
  NSInteger width;
}
@end
@implementation VexoKitFaceObserver
- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result {
  ++results;
  width = result.imageWidth;
}
@end

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the doubles override engine operations.
using Calls = std::vector<std::string>;

// The game engine double's lines in the video object double's form: the
// video object's double leaves records and pointers out of its lines.
std::string WithoutRecords(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  std::string out;
  while (words >> word) {
    if (word == "{}" || word == "ptr" || word == "null")
      continue;
    out += out.empty() ? word : " " + word;
  }
  return out;
}

Calls KitLines(objc_test::RecordingRtcEngine* engine) {
  Calls lines;
  for (const std::string& line : engine->Calls())
    lines.push_back(WithoutRecords(line));
  return lines;
}

// The operation names of `calls` (the first word of each line).
std::vector<std::string> Names(const Calls& calls) {
  std::vector<std::string> names;
  for (const std::string& line : calls)
    names.push_back(line.substr(0, line.find(' ')));
  return names;
}

// One forwarder: the same call on the kit and on the video object, giving
// its result as a number (0 for void methods).
struct Forwarder {
  const char* selector;
  int64_t (^kit)(VexoRTCEngineKit*);
  int64_t (^video)(VexoDAREvuro*);
};

#define VEXO_KIT_ROW(...)                               \
  Forwarder {                                           \
#__VA_ARGS__,                                         \
        ^int64_t(VexoRTCEngineKit * o) {                  \
          return static_cast<int64_t>(__VA_ARGS__);       \
        },                                                \
        ^int64_t(VexoDAREvuro * o) {                      \
          return static_cast<int64_t>(__VA_ARGS__);       \
        } \
  }
#define VEXO_KIT_VOID_ROW(...)         \
  Forwarder {                          \
#__VA_ARGS__,                        \
        ^int64_t(VexoRTCEngineKit * o) { \
          __VA_ARGS__;                   \
          return 0;                      \
        },                               \
        ^int64_t(VexoDAREvuro * o) {     \
          __VA_ARGS__;                   \
          return 0;                      \
        } \
  }

// The two engine doubles, each handing out effect and camera doubles of its
// own (recording their getter calls as the plain doubles do).
class EffectsRtcEngine : public objc_test::RecordingRtcEngine {
 public:
  IVideoEffect* getVideoEffectInterface() override {
    Note("getVideoEffectInterface");
    return &effect;
  }
  ICameraControl* getCameraControl() override {
    Note("getCameraControl");
    return &camera;
  }
  objc_test::RecordingEffect effect;
  objc_test::RecordingCamera camera;
};
class EffectsDarEvuroDouble : public objc_test::RecordingDarEvuro {
 public:
  IVideoEffect* getVideoEffectInterface() override {
    Note("getVideoEffectInterface");
    return &effect;
  }
  ICameraControl* getCameraControl() override {
    Note("getCameraControl");
    return &camera;
  }
  objc_test::RecordingEffect effect;
  objc_test::RecordingCamera camera;
};

class VexoRtcEngineKitForwardersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.effect.answer = 5;
    dar_.effect.answer = 5;
    kit_ = [[VexoRTCEngineKit alloc] init];
    [kit_ useEngineForTesting:&engine_];
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&dar_];
    bare_kit_ = [[VexoRTCEngineKit alloc] init];
    bare_video_ = [[VexoDAREvuro alloc] init];
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [kit_ useEngineForTesting:nullptr];
    [kit_ release];
    [video_ destroyResource];
    [video_ release];
    [bare_kit_ release];
    [bare_video_ release];
  }

  static NSArray* Rows();

  // The row on both objects (the test's pair unless given); the engine
  // message queue has run what the calls queued when it returns.
  std::pair<int64_t, int64_t> Run(const Forwarder& row,
                                  VexoRTCEngineKit* kit = nil,
                                  VexoDAREvuro* video = nil) {
    std::pair<int64_t, int64_t> results{-100, -100};
    @try {
      results.first = row.kit(kit ? kit : kit_);
      results.second = row.video(video ? video : video_);
    } @catch (NSException* exception) {
      ADD_FAILURE() << "raised " << [[exception reason] UTF8String];
    }
    RunOnEngineMsgQueue(
        ^{
        },
        true);
    return results;
  }

  ObjcBridgeScope scope_;
  EffectsRtcEngine engine_;
  EffectsDarEvuroDouble dar_;
  VexoRTCEngineKit* kit_ = nil;
  VexoDAREvuro* video_ = nil;
  VexoRTCEngineKit* bare_kit_ = nil;
  VexoDAREvuro* bare_video_ = nil;
};

VexoRTCAudioPropertiesConfig* PropertiesConfig() {
  VexoRTCAudioPropertiesConfig* config =
      [[[VexoRTCAudioPropertiesConfig alloc] init] autorelease];
  config.interval = 300;
  config.enable_vad = YES;
  return config;
}

VexoDAREvuroEncoderConfig* EncoderConfig(NSInteger width, NSInteger height) {
  VexoDAREvuroEncoderConfig* config =
      [[[VexoDAREvuroEncoderConfig alloc] init] autorelease];
  config.width = width;
  config.height = height;
  config.frameRate = 15;
  config.maxBitrate = 800;
  return config;
}

VexoDAREvuroSolution* Solution(CGFloat width, CGFloat height) {
  VexoDAREvuroSolution* solution =
      [[[VexoDAREvuroSolution alloc] init] autorelease];
  solution.videoSize = CGSizeMake(width, height);
  solution.frameRate = 30;
  solution.maxKbps = 1200;
  solution.encoderPreference = 7;
  return solution;
}

VexoDAREvuroCaptureConfig* CaptureConfig() {
  VexoDAREvuroCaptureConfig* config =
      [[[VexoDAREvuroCaptureConfig alloc] init] autorelease];
  config.preference = 2;
  config.videoSize = CGSizeMake(1280, 720);
  config.frameRate = 24;
  return config;
}

VexoRTCAudioFormat* AudioFormat() {
  VexoRTCAudioFormat* format = [[[VexoRTCAudioFormat alloc] init] autorelease];
  format.sampleRate = 48000;
  format.channel = 2;
  return format;
}

VexoRTCAudioFrame* AudioFrame() {
  VexoRTCAudioFrame* frame = [[[VexoRTCAudioFrame alloc] init] autorelease];
  frame.buffer = [NSMutableData dataWithLength:480 * 2 * 2];
  frame.samples = 480;
  frame.channel = 2;
  frame.sampleRate = 48000;
  return frame;
}

VexoRTCRemoteStreamKey* StreamKey(NSString* roomId) {
  VexoRTCRemoteStreamKey* key =
      [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
  key.userId = @"bob";
  key.roomId = roomId;
  key.streamIndex = 1;
  return key;
}

VexoRTCScreenCaptureParam* ScreenParam() {
  VexoRTCScreenCaptureParam* param =
      [[[VexoRTCScreenCaptureParam alloc] init] autorelease];
  param.width = 1280;
  param.height = 720;
  param.frameRate = 10;
  param.bitrate = 900;
  param.mouseCursorCaptureState = 1;
  return param;
}

// A 64x48 NV12 pixel buffer made once for the program's rows (the facades
// and the engine doubles keep no reference past the call).
nbr::CVPixelBufferRef TestBuffer() {
  static nbr::CVPixelBufferRef buffer = [] {
    nbr::CVPixelBufferRef made = nullptr;
    nbr::CVPixelBufferCreate(
        nullptr, 64, 48, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
        nullptr, &made);
    return made;
  }();
  return buffer;
}

VexoRTCLiveTranscoding* Transcoding() {
  return [VexoRTCLiveTranscoding defaultTranscoding];
}

NSArray* VexoRtcEngineKitForwardersTest::Rows() {
  static const Forwarder rows[] = {
    VEXO_KIT_VOID_ROW([o startAudioCapture]),
    VEXO_KIT_VOID_ROW([o stopAudioCapture]),
    VEXO_KIT_VOID_ROW([o setAudioScenario:3]),
    VEXO_KIT_VOID_ROW([o setAudioScenario:9]),
    VEXO_KIT_VOID_ROW([o setVoiceChangerType:4]),
    VEXO_KIT_VOID_ROW([o setVoiceReverbType:-1]),
    VEXO_KIT_VOID_ROW([o setPlaybackVolume:250]),
    VEXO_KIT_VOID_ROW([o setEarMonitorMode:1]),
    VEXO_KIT_VOID_ROW([o setEarMonitorMode:2]),
    VEXO_KIT_VOID_ROW([o setEarMonitorVolume:80]),
    VEXO_KIT_VOID_ROW([o enableAudioPropertiesReport:PropertiesConfig()]),
    VEXO_KIT_VOID_ROW([o enableVocalInstrumentBalance:YES]),
    VEXO_KIT_VOID_ROW([o enablePlaybackDucking:NO]),
    VEXO_KIT_VOID_ROW([o setLocalVoicePitch:-4]),
    VEXO_KIT_VOID_ROW([o muteAudioPlayback:1]),
    VEXO_KIT_VOID_ROW([o muteAudioPlayback:3]),
    VEXO_KIT_ROW([o setAudioPlaybackDevice:3]),
    VEXO_KIT_ROW([o setAudioPlaybackDevice:7]),
    VEXO_KIT_ROW([o setAudioRoute:4]), VEXO_KIT_ROW([o setAudioRoute:0]),
    VEXO_KIT_ROW([o setDefaultAudioRoute:5]),
    VEXO_KIT_VOID_ROW([o enableExternalSoundCard:YES]),
    VEXO_KIT_ROW([o pushExternalAudioFrame:AudioFrame()]),
    VEXO_KIT_ROW([o pullExternalAudioFrame:AudioFrame()]),
    VEXO_KIT_ROW([o pushExternalAudioFrame:nil]),
    VEXO_KIT_VOID_ROW([o setLocalVideoSink:1 withSink:nil withPixelFormat:2]),
    VEXO_KIT_ROW([o setLocalVideoRenderer:nil]),
    VEXO_KIT_ROW([o setLocalVideoRenderer:nil forRoomId:@"r1" forUserId:@"u1"]),
    VEXO_KIT_VOID_ROW([o setRemoteVideoSink:StreamKey(@"r2")
                                   withSink:nil
                            withPixelFormat:1]),
    VEXO_KIT_ROW([o setRemoteVideoRenderer:nil
                                 forRoomId:@"r3"
                                 forUserId:@"u3"]),
    VEXO_KIT_ROW([o setRemoteVideoRenderer:nil forUserId:@"u4"]),
    VEXO_KIT_ROW([o setLocalVideoCanvas:0 withCanvas:nil]),
    VEXO_KIT_ROW([o updateLocalVideoCanvas:1
                            withRenderMode:2
                       withBackgroundColor:0xff00ff]),
    VEXO_KIT_ROW([o updateRemoteStreamVideoCanvas:@"r5"
                                       withUserId:@"u5"
                                        withIndex:1
                                   withRenderMode:3
                              withBackgroundColor:7]),
    VEXO_KIT_ROW([o setVideoCaptureConfig:CaptureConfig()]),
    VEXO_KIT_ROW([o setVideoCaptureConfig:nil]),
    VEXO_KIT_ROW([o enableSimulcastMode:YES]),
    VEXO_KIT_ROW([o SetMaxVideoEncoderConfig:EncoderConfig(1920, 1080)]),
    VEXO_KIT_ROW([o SetMaxVideoEncoderConfig:nil]),
    VEXO_KIT_ROW([o SetVideoEncoderConfig:@[
      EncoderConfig(1280, 720), EncoderConfig(640, 360)
    ]]),
    VEXO_KIT_ROW([o SetVideoEncoderConfig:@[]]),
    VEXO_KIT_ROW([o SetVideoEncoderConfig:@[ @"not a layer" ]]),
    VEXO_KIT_ROW([o SetScreenVideoEncoderConfig:EncoderConfig(1920, 1080)]),
    VEXO_KIT_ROW([o setVideoEncoderConfig:1 config:@[ Solution(640, 480) ]]),
    VEXO_KIT_ROW([o setVideoEncoderConfig:0 config:nil]),
    VEXO_KIT_VOID_ROW([o startVideoCapture]),
    VEXO_KIT_VOID_ROW([o stopVideoCapture]), VEXO_KIT_ROW([o switchCamera:1]),
    VEXO_KIT_VOID_ROW([o setVideoOrientation:2]),
    VEXO_KIT_ROW([o setLocalVideoMirrorType:2]),
    VEXO_KIT_ROW([o setVideoRotationMode:1]),
    VEXO_KIT_ROW([o setPublishFallbackOption:1]),
    VEXO_KIT_ROW([o setSubscribeFallbackOption:2]),
    VEXO_KIT_ROW([o enableEffectBeauty:YES]),
    VEXO_KIT_ROW([o setBeautyIntensity:2 withIntensity:0.5f]),
    VEXO_KIT_ROW([o enableVideoEffect:YES]),
    VEXO_KIT_VOID_ROW([o setVideoEffectAlgoModelPath:@"/models"]),
    VEXO_KIT_ROW([o setVideoEffectAlgoModelResourceFinder:1 deleter:2]),
    VEXO_KIT_ROW([o setVideoEffectNodes:@[ @"a", @"b" ]]),
    VEXO_KIT_ROW([o appendVideoEffectNodes:@[ @"c" ]]),
    VEXO_KIT_ROW([o removeVideoEffectNodes:@[ @"a" ]]),
    VEXO_KIT_ROW([o updateVideoEffectNode:@"n" nodeKey:@"k" nodeValue:0.25f]),
    VEXO_KIT_ROW([o setVideoEffectColorFilter:@"/filter"]),
    VEXO_KIT_ROW([o setVideoEffectColorFilterIntensity:0.75f]),
    VEXO_KIT_ROW([o setVideoEffectExpressionDetect:nil]),
    VEXO_KIT_ROW([o initVirtualBackground:@"/license" withModel:@"/model"]),
    VEXO_KIT_ROW([o enableVirtualBackground:nil]),
    VEXO_KIT_ROW([o disableVirtualBackground]),
    VEXO_KIT_ROW([o setCameraZoomRatio:2.0f]),
    VEXO_KIT_ROW([o getCameraZoomMaxRatio]),
    VEXO_KIT_ROW([o isCameraZoomSupported]),
    VEXO_KIT_ROW([o isCameraTorchSupported]),
    VEXO_KIT_ROW([o setCameraTorch:1]),
    VEXO_KIT_ROW([o isCameraFocusPositionSupported]),
    VEXO_KIT_ROW([o setCameraFocusPosition:CGPointMake(0.5, 0.25)]),
    VEXO_KIT_ROW([o isCameraExposurePositionSupported]),
    VEXO_KIT_ROW([o setCameraExposurePosition:CGPointMake(0.1, 0.9)]),
    VEXO_KIT_ROW([o setCameraExposureCompensation:-0.5f]),
    VEXO_KIT_ROW([o registerFaceDetectionObserver:nil withInterval:100]),
    VEXO_KIT_ROW([o
        sendSEIMessage:0
            andMessage:[@"sei" dataUsingEncoding:NSUTF8StringEncoding]
        andRepeatCount:2]),
    VEXO_KIT_ROW([o sendSEIMessage:0 andMessage:nil andRepeatCount:2]),
    VEXO_KIT_ROW([o setVideoFrameObserver:nil]),
    VEXO_KIT_ROW([o registerLocalVideoProcessor:nil withConfig:nil]),
    VEXO_KIT_VOID_ROW([o registerLocalEncodedVideoFrameObserver:nil]),
    VEXO_KIT_ROW([o pushExternalVideoFrame:nullptr time:vexo::CMTime()]),
    VEXO_KIT_ROW([o pushExternalVideoFrame:nullptr
                                      time:vexo::CMTime()
                                  rotation:90]),
    VEXO_KIT_ROW([o pushExternalVideoFrame:TestBuffer()
                                      time:CMTimeMake(40, 1000)]),
    VEXO_KIT_ROW([o pushExternalVideoFrame:TestBuffer()
                                      time:CMTimeMake(80, 1000)
                                  rotation:270]),
    VEXO_KIT_ROW([o pushExternalVideoFrame:TestBuffer()
                                      time:CMTimeMake(120, 1000)
                                  rotation:90
                              extendedData:[NSData dataWithBytes:"ext" length:3]
                         supplementaryInfo:nil]),
    VEXO_KIT_ROW([o pushExternalVideoFrame:TestBuffer()
                                      time:CMTimeMake(160, 1000)
                                  rotation:0
                              extendedData:nil
                         supplementaryInfo:[NSData dataWithBytes:"sup" length:3]
                                  cropLeft:2
                                   cropTop:4
                                 cropRight:6
                                cropBottom:8
                                 timestame:123456]),
    VEXO_KIT_ROW([o pushExternalVexoVideoFrame:nil]),
    VEXO_KIT_VOID_ROW([o enableAudioFrameCallback:1 format:AudioFormat()]),
    VEXO_KIT_VOID_ROW([o disableAudioFrameCallback:2]),
    VEXO_KIT_ROW([o setAudioFrameObserver:nil]),
    VEXO_KIT_ROW([o registerLocalAudioProcessor:nil format:AudioFormat()]),
    VEXO_KIT_ROW([o registerAudioProcessor:nil]),
    VEXO_KIT_VOID_ROW([o enableAudioProcessor:1 audioFormat:AudioFormat()]),
    VEXO_KIT_VOID_ROW([o disableAudioProcessor:3]),
    VEXO_KIT_ROW([o startLiveTranscoding:@"t1"
                             transcoding:Transcoding()
                                observer:nil]),
    VEXO_KIT_ROW([o updateLiveTranscoding:@"t1" transcoding:Transcoding()]),
    VEXO_KIT_ROW([o updateLiveTranscoding:@"t1" transcoding:nil]),
    VEXO_KIT_ROW([o stopLiveTranscoding:@"t1"]),
    VEXO_KIT_VOID_ROW([o setExtensionConfig:@"group"]),
    VEXO_KIT_VOID_ROW(
        [o sendScreenCaptureExtensionMessage:
                [@"hello" dataUsingEncoding:NSUTF8StringEncoding]]),
    VEXO_KIT_VOID_ROW([o startScreenCapture:1 bundleId:@"com.example"]),
    VEXO_KIT_VOID_ROW([o updateScreenCapture:2]),
    VEXO_KIT_VOID_ROW([o pushScreenCaptureFrame:nullptr
                                           time:vexo::CMTime()
                                       rotation:0]),
    VEXO_KIT_ROW([o getScreenCaptureSourceList] != nil),
    VEXO_KIT_ROW([o startScreenCaptureSourceInfo:nil
                               captureParameters:ScreenParam()]),
    VEXO_KIT_VOID_ROW([o updateScreenCaptureRegion:CGRectMake(1, 2, 3, 4)]),
    VEXO_KIT_VOID_ROW([o updateScreenCaptureHighlightConfig:nil]),
    VEXO_KIT_VOID_ROW([o UpdateScreenCaptureMouseCursor:1]),
    VEXO_KIT_VOID_ROW([o UpdateScreenCaptureFilterConfig:@[ @5, @6 ]]),
    VEXO_KIT_ROW([o getScreenCaptureSourceThumbnail:1
                                           sourceId:4
                                           maxWidth:320
                                          maxHeight:240] != nil),
    VEXO_KIT_VOID_ROW([o setScreenAudioSourceType:1]),
    VEXO_KIT_VOID_ROW([o setScreenAudioStreamIndex:1]),
    VEXO_KIT_ROW([o pushScreenAudioFrame:AudioFrame()]),
    VEXO_KIT_VOID_ROW([o setCaptureVolume:1 volume:150]),
    VEXO_KIT_ROW([o getAudioDeviceManager] != nil),
    VEXO_KIT_ROW([o getVideoDeviceManager] != nil),
    VEXO_KIT_ROW([o getAudioMixingManager] != nil),
    VEXO_KIT_VOID_ROW([o logout]),
    VEXO_KIT_VOID_ROW([o updateLoginToken:@"fresh"]),
    VEXO_KIT_VOID_ROW([o setServerParams:@"sig" url:@"https://x.invalid"]),
    VEXO_KIT_VOID_ROW([o getPeerOnlineStatus:@"carol"]),
    VEXO_KIT_ROW([o sendUserMessageOutsideRoom:@"dave" message:@"hi" config:1]),
    VEXO_KIT_ROW([o sendUserBinaryMessageOutsideRoom:@"dave"
                                             message:[NSData dataWithBytes:"ab"
                                                                    length:2]
                                              config:0]),
    VEXO_KIT_ROW([o sendServerMessage:@"srv"]),
    VEXO_KIT_ROW([o sendServerBinaryMessage:[NSData dataWithBytes:"xyz"
                                                           length:3]]),
    VEXO_KIT_VOID_ROW([o setEncryptType:1 key:@"0123456789abcdef"]),
    VEXO_KIT_VOID_ROW([o setCustomizeEncryptHandler:nil]),
    VEXO_KIT_VOID_ROW([o setRuntimeParameters:@{
      @"a" : @1
    }]),
    VEXO_KIT_VOID_ROW([o startASR:nil handler:nil]),
    VEXO_KIT_VOID_ROW([o stopASR]),
    VEXO_KIT_ROW([o startNetworkDetection:YES
                          uplinkBandwidth:500
                                 downlink:NO
                        downlinkBandwidth:700]),
    VEXO_KIT_VOID_ROW([o stopNetworkDetection]),
    VEXO_KIT_ROW([o startFileRecording:0 withRecordingConfig:nil type:1]),
    VEXO_KIT_VOID_ROW([o stopFileRecording:1]),
    VEXO_KIT_ROW([o setBusinessId:@"biz"]),
    VEXO_KIT_ROW([o feedback:@[ @1, @2 ] desc:@"bad audio"]),
    VEXO_KIT_VOID_ROW([o startCloudProxy:nil]),
    Forwarder{"SetVideoWatermark", ^int64_t(VexoRTCEngineKit* o){
                  [o SetVideoWatermark:0
                               WithImagePath:@"/mark.png"
                      WithRTCWatermarkConfig:nil];
  return 0;
}
, ^int64_t(VexoDAREvuro* o) {
  [o SetVideoWatermark:0 WithImagePath:@"/mark.png" WithRtcWatermarkConfig:nil];
  return 0;
}
}
, VEXO_KIT_VOID_ROW([o ClearVideoWatermark:1]),
};
NSMutableArray* out = [NSMutableArray array];
for (const Forwarder& row : rows)
  [out addObject:[NSValue valueWithPointer:&row]];
return out;
}

// Each forwarder reaches the game engine exactly as the video object reaches
// its engine, and passes the same engine answers on.
TEST_F(VexoRtcEngineKitForwardersTest, EachForwarderCallsAsTheVideoObject) {
  for (NSValue* value in Rows()) {
    const Forwarder& row = *static_cast<const Forwarder*>([value pointerValue]);
    SCOPED_TRACE(row.selector);
    @autoreleasepool {
      engine_.ClearCalls();
      dar_.ClearCalls();
      engine_.effect.calls.clear();
      engine_.camera.calls.clear();
      dar_.effect.calls.clear();
      dar_.camera.calls.clear();
      Run(row);
      const Calls video_calls = dar_.Calls();
      EXPECT_EQ(KitLines(&engine_), video_calls);
      EXPECT_EQ(engine_.effect.calls, dar_.effect.calls);
      EXPECT_EQ(engine_.camera.calls, dar_.camera.calls);
      // The same again with every operation it reached answering 3.
      for (const std::string& name : Names(video_calls)) {
        engine_.SetAnswer(name, 3);
        dar_.SetAnswer(name, 3);
      }
      engine_.ClearCalls();
      dar_.ClearCalls();
      const std::pair<int64_t, int64_t> results = Run(row);
      EXPECT_EQ(results.first, results.second);
      EXPECT_EQ(KitLines(&engine_), dar_.Calls());
    }
  }
}

TEST_F(VexoRtcEngineKitForwardersTest,
       EachForwarderWithoutEngineAsTheVideoObject) {
  for (NSValue* value in Rows()) {
    const Forwarder& row = *static_cast<const Forwarder*>([value pointerValue]);
    SCOPED_TRACE(row.selector);
    @autoreleasepool {
      const std::pair<int64_t, int64_t> results =
          Run(row, bare_kit_, bare_video_);
      EXPECT_EQ(results.first, results.second);
    }
  }
}

// Writes the records of the kit's own methods into its lines and keeps the
// metadata bridge it was given.
class OwnMethodsEngine : public objc_test::RecordingRtcEngine {
 public:
  int setVideoEncoderConfig(const VideoEncoderConfig* layers,
                            int count) override {
    std::string line = "setVideoEncoderConfig " + std::to_string(count);
    for (int i = 0; i < count; ++i)
      line += " " + std::to_string(layers[i].width) + "x" +
              std::to_string(layers[i].height) + "@" +
              std::to_string(layers[i].frame_rate) + "/" +
              std::to_string(layers[i].max_bitrate) + "/" +
              std::to_string(layers[i].encoder_preference);
    Note(line);
    return static_cast<int>(Answer("setVideoEncoderConfig"));
  }
  int setScreenCapture(const char* source_id,
                       const Rectangle& region,
                       const ScreenCaptureParameters& params) override {
    Note("setScreenCapture " + Arg(source_id) + " " + std::to_string(region.x) +
         " " + std::to_string(region.y) + " " + std::to_string(region.width) +
         " " + std::to_string(region.height) + " cursor " +
         std::to_string(params.capture_mouse_cursor) + " highlight " +
         std::to_string(params.highlight_config.enable_highlight) + " " +
         std::to_string(params.highlight_config.border_color) + " " +
         std::to_string(params.highlight_config.border_width) + " excluded " +
         std::to_string(params.filter_config.excluded_window_num));
    return static_cast<int>(Answer("setScreenCapture"));
  }
  void registerMetadataObserver(IMetadataObserver* observer) override {
    Note(Line("registerMetadataObserver", Arg(observer)));
    std::lock_guard<std::mutex> lock(observer_mutex_);
    observers_.push_back(observer);
  }
  std::vector<IMetadataObserver*> Observers() {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    return observers_;
  }

 private:
  std::mutex observer_mutex_;
  std::vector<IMetadataObserver*> observers_;
};

class EngineKitOwnMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_ = [[VexoRTCEngineKit alloc] init];
    [kit_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [kit_ useEngineForTesting:nullptr];
    [kit_ release];
  }
  ObjcBridgeScope scope_;
  OwnMethodsEngine engine_;
  VexoRTCEngineKit* kit_ = nil;
};

// The engine call of each of the kit's own methods, with its mapping.
TEST_F(EngineKitOwnMethodsTest, OwnMethodsMapTheirArguments) {
  struct Case {
    const char* name;
    void (^call)(VexoRTCEngineKit*);
    Calls reaches;
  };
  const Case cases[] = {{"recording volume", ^(VexoRTCEngineKit* k){
                             [k setRecordingVolume:150];
}
, {
  "setRecordingVolume 150"
}
}
, {"profile 5 passes", ^(VexoRTCEngineKit* k){
       [k setAudioProfile:5];
}
, {
  "setAudioProfile 5"
}
}
, {"profile 6 becomes 0", ^(VexoRTCEngineKit* k){
       [k setAudioProfile:6];
}
, {
  "setAudioProfile 0"
}
}
, {"profile -1 becomes 0", ^(VexoRTCEngineKit* k){
       [k setAudioProfile:-1];
}
, {
  "setAudioProfile 0"
}
}
, {"mute 1", ^(VexoRTCEngineKit* k){
       [k muteLocalAudio:1];
}
, {
  "muteLocalAudio 1"
}
}
, {"mute 2 unmutes", ^(VexoRTCEngineKit* k){
       [k muteLocalAudio:2];
}
, {
  "muteLocalAudio 0"
}
}
, {"mute -1 unmutes", ^(VexoRTCEngineKit* k){
       [k muteLocalAudio:-1];
}
, {
  "muteLocalAudio 0"
}
}
, {"video mute as given", ^(VexoRTCEngineKit* k){
       [k muteLocalVideo:2];
}
, {
  "muteLocalVideo 2"
}
}
, {"input type 0 is the camera", ^(VexoRTCEngineKit* k){
       [k setVideoInputType:0];
}
, {
  "setVideoInputType 1"
}
}
, {"input type 5 is pushed frames", ^(VexoRTCEngineKit* k){
       [k setVideoInputType:5];
}
, {
  "setVideoInputType 0"
}
}
, {"source type 0 is the camera", ^(VexoRTCEngineKit* k){
       [k setVideoSourceType:0];
}
, {
  "setVideoSourceType 0"
}
}
, {"source type 5 is pushed frames", ^(VexoRTCEngineKit* k){
       [k setVideoSourceType:5];
}
, {
  "setVideoSourceType 1"
}
}
, {"stop screen capture", ^(VexoRTCEngineKit* k){
       [k stopScreenCapture];
}
, {
  "stopScreenCapture"
}
}
, {"encoder layers, preference 7 becomes 2", ^(VexoRTCEngineKit* k){
       [k setVideoEncoderConfig:@[ Solution(1280, 720), Solution(640, 360) ]];
}
, {
  "setVideoEncoderConfig 2 1280x720@30/1200/2 640x360@30/1200/2"
}
}
, {"screen region truncated, defaults of a nil parameters object",
   ^(VexoRTCEngineKit* k){
       [k setScreenCapture:YES
                         Rect:CGRectMake(10.9, 20.2, 640.7, 480.5)
           screenCaptureParam:nil];
}
, {
  "setScreenCapture 0 10 20 640 480 cursor 0 highlight 1 "
  "4280929443 4 excluded 0"
}
}
, {"cursor state 1 leaves the cursor out", ^(VexoRTCEngineKit* k){
       [k setScreenCapture:YES
                         Rect:CGRectMake(0, 0, 0, 0)
           screenCaptureParam:ScreenParam()];
}
, {
  "setScreenCapture 0 0 0 0 0 cursor 1 highlight 1 4280929443 4 "
  "excluded 0"
}
}
, {"disabling stops", ^(VexoRTCEngineKit* k){
       [k setScreenCapture:NO
                         Rect:CGRectMake(0, 0, 0, 0)
           screenCaptureParam:nil];
}
, {
  "stopScreenCapture"
}
}
,
}
;
for (const Case& c : cases) {
  SCOPED_TRACE(c.name);
  engine_.ClearCalls();
  c.call(kit_);
  EXPECT_EQ(c.reaches, engine_.Calls());
}
}

// Results: the engine's answer where the kit gives it, 0 where it never
// does, the route only within 1 to 5.
TEST_F(EngineKitOwnMethodsTest, ResultsPassOrAreFixed) {
  engine_.SetAnswer("setAudioSourceType", -7);
  engine_.SetAnswer("setAudioRenderType", -8);
  engine_.SetAnswer("replaceBackground", -5);
  engine_.SetAnswer("setVideoEncoderConfig", -1);
  engine_.SetAnswer("setScreenCapture", -4);
  engine_.SetAnswer("login", int64_t{1} << 40);
  EXPECT_EQ(-7, [kit_ setAudioSourceType:1]);
  EXPECT_EQ(-8, [kit_ setAudioRenderType:1]);
  EXPECT_EQ(0, [kit_ replaceBackground:1 withDivideModel:1]);
  EXPECT_EQ(0, [kit_ setLocalVideoMirrorMode:2]);
  EXPECT_EQ(-1, [kit_ setVideoEncoderConfig:@[ Solution(640, 360) ]]);
  EXPECT_EQ(-4, [kit_ setScreenCapture:YES
                                  Rect:CGRectMake(0, 0, 0, 0)
                    screenCaptureParam:nil]);
  EXPECT_EQ(0, [kit_ setScreenCapture:NO
                                 Rect:CGRectMake(0, 0, 0, 0)
                   screenCaptureParam:nil]);
  EXPECT_EQ(NSInteger{1} << 40, [kit_ login:@"secret-token" uid:@"alice"]);
  struct Route {
    int engine;
    NSInteger kit;
  };
  for (const Route& route : {Route{0, -1}, Route{1, 1}, Route{4, 4},
                             Route{5, 5}, Route{6, -1}, Route{-3, -1}}) {
    engine_.SetAnswer("getAudioRoute", route.engine);
    EXPECT_EQ(route.kit, [kit_ getAudioRoute]) << route.engine;
  }
}

// Refusals: no engine call, the refusal result.
TEST_F(EngineKitOwnMethodsTest, RefusalsCallNothing) {
  engine_.ClearCalls();
  EXPECT_EQ(-2, [kit_ setVideoEncoderConfig:@[]]);
  EXPECT_EQ(-2, [kit_ setVideoEncoderConfig:nil]);
  EXPECT_EQ(-2, [kit_ setVideoEncoderConfig:@[ @"not a solution" ]]);
  EXPECT_EQ(-1, [kit_ login:nil uid:@"alice"]);
  EXPECT_EQ(-1, [kit_ login:@"token" uid:nil]);
  EXPECT_EQ((Calls{}), engine_.Calls());
}

// Without an engine every method gives its no-engine result.
TEST(EngineKitOwnMethodsNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  EXPECT_EQ(0, [kit setAudioSourceType:1]);
  EXPECT_EQ(0, [kit setAudioRenderType:1]);
  EXPECT_EQ(-1, [kit getAudioRoute]);
  EXPECT_EQ(0, [kit setLocalVideoMirrorMode:1]);
  EXPECT_EQ(0, [kit replaceBackground:1 withDivideModel:0]);
  EXPECT_EQ(-1, [kit setVideoEncoderConfig:nil]);
  EXPECT_FALSE(
      [kit setMediaMetadataObserver:[[[NSObject alloc] init] autorelease]]);
  EXPECT_EQ(0, [kit setScreenCapture:YES
                                 Rect:CGRectMake(0, 0, 0, 0)
                   screenCaptureParam:nil]);
  EXPECT_EQ(-1, [kit login:@"token" uid:@"alice"]);
  [kit setRecordingVolume:1];
  [kit muteLocalAudio:1];
  [kit stopScreenCapture];
  [kit release];
}

}  // namespace
}  // namespace vexo

// A metadata observer that counts what it receives.
@interface VexoKitMetadataObserver : NSObject {
 @public
  int received;
  double lastTimestamp;
}
@end
@implementation VexoKitMetadataObserver
- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp {
  ++received;
  lastTimestamp = timestamp;
}
@end

namespace vexo {
namespace {

// Two observers one after the other: one bridge, registered both times;
// events reach the second observer only.
TEST_F(EngineKitOwnMethodsTest, MetadataObserverKeepsOneBridge) {
  VexoKitMetadataObserver* first = [[VexoKitMetadataObserver alloc] init];
  VexoKitMetadataObserver* second = [[VexoKitMetadataObserver alloc] init];
  EXPECT_TRUE([kit_ setMediaMetadataObserver:first]);
  EXPECT_TRUE([kit_ setMediaMetadataObserver:second]);
  // The queue runs the changes in order; a synchronous empty block waits
  // for both.
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  const std::vector<IMetadataObserver*> observers = engine_.Observers();
  ASSERT_EQ(2u, observers.size());
  ASSERT_NE(nullptr, observers[0]);
  EXPECT_EQ(observers[0], observers[1]);
  uint8_t bytes[3] = {1, 2, 3};
  MetadataRecord record;
  record.data = bytes;
  record.size = 3;
  record.timestamp_us = 5000;
  observers[1]->onReceiveMetadata("room", "bob", record);
  EXPECT_EQ(0, first->received);
  EXPECT_EQ(1, second->received);
  EXPECT_DOUBLE_EQ(5.0, second->lastTimestamp);
  // nil detaches the bridge from the engine; the bridge stays with the kit.
  EXPECT_TRUE([kit_ setMediaMetadataObserver:nil]);
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(nullptr, engine_.Observers().back());
  [first release];
  [second release];
}

// A face detection observer registered on the kit gets the effect
// interface's results through the kit's bridge; nil unregisters it.
TEST_F(VexoRtcEngineKitForwardersTest, FaceDetectionResultsReachTheObserver) {
  VexoKitFaceObserver* observer = [[VexoKitFaceObserver alloc] init];
  EXPECT_EQ(5, [kit_ registerFaceDetectionObserver:observer withInterval:200]);
  ASSERT_NE(nullptr, engine_.effect.observer);
  FaceDetectionResult result;
  result.detectResult = 0;
  result.faceCount = 1;
  result.faces[0] = Rectangle{10, 20, 30, 40};
  result.imageWidth = 640;
  result.imageHeight = 480;
  {
    ObjcBridgeScope scope;
    engine_.effect.observer->onFaceDetectResult(result);
  }
  EXPECT_EQ(1, observer->results);
  EXPECT_EQ(640, observer->width);
  EXPECT_EQ(5, [kit_ registerFaceDetectionObserver:nil withInterval:200]);
  EXPECT_EQ(nullptr, engine_.effect.observer);
  [observer release];
}

}  // namespace
}  // namespace vexo
