#include "sdk/objc/vexo_rtc_audio_wrappers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

@interface VexoFakeRangeObserver : NSObject <VexoRTCRangeAudioObserver> {
 @public
  int _deliveries;
  NSArray* _last;
}
@end
@implementation VexoFakeRangeObserver
- (void)onRangeAudioInfo:(NSArray*)rangeAudioInfo {
  ++_deliveries;
  [_last release];
  _last = [rangeAudioInfo retain];
}
- (void)dealloc {
  [_last release];
  [super dealloc];
}
@end

namespace vexo {
namespace {

// Records the calls that matter here; the rest do nothing.
class FakeMixingManager : public vexortc::IAudioMixingManager {
 public:
  void startAudioMixing(int id,
                        const char* path,
                        const vexortc::AudioMixingConfig& config) override {
    last_id = id;
    last_path = path;
    last_config = config;
  }
  void stopAudioMixing(int) override {}
  void pauseAudioMixing(int) override {}
  void resumeAudioMixing(int) override {}
  void preloadAudioMixing(int, const char*) override {}
  void unloadAudioMixing(int) override {}
  void setAudioMixingVolume(int, int, vexortc::AudioMixingType) override {}
  int getAudioMixingDuration(int) override { return 5000; }
  int getAudioMixingCurrentPosition(int) override { return 10; }
  void setAudioMixingPosition(int, int) override {}
  void setAudioMixingDualMonoMode(int,
                                  vexortc::AudioMixingDualMonoMode) override {}
  void setAudioMixingPitch(int, int) override {}
  int setAudioMixingPlaybackSpeed(int, int) override { return 0; }
  void setAudioMixingProgressInterval(int, int64_t interval) override {
    last_interval = interval;
  }
  void setAudioMixingLoudness(int, float) override {}
  void enableAudioMixingFrame(int, vexortc::AudioMixingType) override {}
  void disableAudioMixingFrame(int) override {}
  int pushAudioMixingFrame(int id, vexortc::IAudioFrame* frame) override {
    ++pushes;
    last_id = id;
    pushed.assign(frame->data(), frame->data() + frame->dataSize());
    pushed_from = frame->data();
    pushed_rate = frame->sampleRate();
    pushed_channels = frame->channel();
    return 0;
  }
  int getAudioTrackCount(int) override { return 2; }
  void selectAudioTrack(int, int) override {}

  int pushes = 0;
  int last_id = -1;
  std::string last_path;
  vexortc::AudioMixingConfig last_config;
  int64_t last_interval = 0;
  std::vector<uint8_t> pushed;
  const uint8_t* pushed_from = nullptr;
  int pushed_rate = 0;
  int pushed_channels = 0;
};

class FakeRangeAudio : public vexortc::IRangeAudio {
 public:
  void enableRangeAudio(bool enable) override { enabled = enable; }
  int updateReceiveRange(const vexortc::AudioReceiveRange& range) override {
    last_range = range;
    return range.min < 0 || range.max <= 0 || range.max < range.min ? -1 : 0;
  }
  int updatePosition(const vexortc::SpatialPosition& pos) override {
    last_position = pos;
    return 0;
  }
  void registerRangeAudioObserver(
      vexortc::IRangeAudioObserver* registered) override {
    observer = registered;
  }
  int setAttenuationModel(int type, float coefficient) override {
    last_type = type;
    last_coefficient = coefficient;
    return 0;
  }

  bool enabled = false;
  vexortc::AudioReceiveRange last_range;
  vexortc::SpatialPosition last_position;
  vexortc::IRangeAudioObserver* observer = nullptr;
  int last_type = -1;
  float last_coefficient = 0;
};

VexoRTCAudioFrame* MakeFrame(int32_t samples, NSInteger channels, int bytes) {
  VexoRTCAudioFrame* frame = [[[VexoRTCAudioFrame alloc] init] autorelease];
  frame.samples = samples;
  frame.channel = channels;
  frame.sampleRate = 48000;
  if (bytes >= 0) {
    NSMutableData* data = [NSMutableData dataWithLength:bytes];
    for (int i = 0; i < bytes; ++i)
      static_cast<uint8_t*>([data mutableBytes])[i] = static_cast<uint8_t>(i);
    frame.buffer = data;
  }
  return frame;
}

TEST(AudioMixingManagerWrapperTest, PushCopiesExactlyTheFramesBytes) {
  ObjcBridgeScope scope;
  FakeMixingManager manager;
  VexoRTCAudioMixingManager* wrapper = [[[VexoRTCAudioMixingManager alloc]
      initWithAudioMixingManager:&manager] autorelease];
  VexoRTCAudioFrame* frame = MakeFrame(480, 2, 4000);
  EXPECT_EQ(0, [wrapper pushAudioMixingFrame:3 audioFrame:frame]);
  ASSERT_EQ(1, manager.pushes);
  EXPECT_EQ(3, manager.last_id);
  ASSERT_EQ(1920u, manager.pushed.size());
  EXPECT_NE(static_cast<const uint8_t*>([frame.buffer bytes]),
            manager.pushed_from);  // Copied.
  EXPECT_EQ(0, memcmp([frame.buffer bytes], manager.pushed.data(), 1920));
  EXPECT_EQ(48000, manager.pushed_rate);
  EXPECT_EQ(2, manager.pushed_channels);
}

// Frames whose buffer cannot hold samples x channel x 2 bytes are refused
// before anything reaches the engine.
TEST(AudioMixingManagerWrapperTest, PushRefusesBadFrames) {
  const struct {
    int32_t samples;
    NSInteger channels;
    int bytes;  // -1: no buffer.
  } kCases[] = {{480, 2, 1919}, {480, 2, -1}, {0, 2, 1920},
                {480, 0, 1920}, {-5, 1, 100}, {480, -2, 1920}};
  for (const auto& c : kCases) {
    ObjcBridgeScope scope;
    FakeMixingManager manager;
    VexoRTCAudioMixingManager* wrapper = [[[VexoRTCAudioMixingManager alloc]
        initWithAudioMixingManager:&manager] autorelease];
    EXPECT_EQ(-1, [wrapper pushAudioMixingFrame:1
                                     audioFrame:MakeFrame(c.samples, c.channels,
                                                          c.bytes)]);
    EXPECT_EQ(0, manager.pushes);
  }
  ObjcBridgeScope scope;
  FakeMixingManager manager;
  VexoRTCAudioMixingManager* wrapper = [[[VexoRTCAudioMixingManager alloc]
      initWithAudioMixingManager:&manager] autorelease];
  EXPECT_EQ(-1, [wrapper pushAudioMixingFrame:1 audioFrame:nil]);
}

TEST(AudioMixingManagerWrapperTest, CallsAndConversions) {
  ObjcBridgeScope scope;
  FakeMixingManager manager;
  VexoRTCAudioMixingManager* wrapper = [[[VexoRTCAudioMixingManager alloc]
      initWithAudioMixingManager:&manager] autorelease];
  VexoRTCAudioMixingConfig* config =
      [[[VexoRTCAudioMixingConfig alloc] init] autorelease];
  config.type = 1;
  config.playCount = 3;
  config.position = 250;
  config.callbackOnProgressInterval = 5000000000LL;
  [wrapper startAudioMixing:7 filePath:@"/tmp/a.wav" config:config];
  EXPECT_EQ(7, manager.last_id);
  EXPECT_EQ("/tmp/a.wav", manager.last_path);
  EXPECT_EQ(3, manager.last_config.play_count);
  EXPECT_EQ(250, manager.last_config.position);
  EXPECT_EQ(5000000000LL, manager.last_config.callback_on_progress_interval);
  [wrapper setAudioMixingProgressInterval:7 interval:1LL << 40];
  EXPECT_EQ(1LL << 40, manager.last_interval);
  EXPECT_EQ(5000, [wrapper getAudioMixingDuration:7]);
  EXPECT_EQ(2, [wrapper getAudioTrackCount:7]);

  VexoRTCAudioMixingManager* empty = [[[VexoRTCAudioMixingManager alloc]
      initWithAudioMixingManager:nullptr] autorelease];
  EXPECT_EQ(0, [empty getAudioMixingDuration:1]);
  EXPECT_EQ(0, [empty pushAudioMixingFrame:1
                                audioFrame:MakeFrame(480, 2, 1920)]);
  [empty startAudioMixing:1 filePath:nil config:nil];
}

TEST(RangeAudioWrapperTest, ConversionsAndResults) {
  // The range audio outlives the wrappers, which the scope's pool frees.
  FakeRangeAudio range;
  ObjcBridgeScope scope;
  VexoRTCRangeAudio* wrapper =
      [[[VexoRTCRangeAudio alloc] initWithRangeAudio:&range] autorelease];
  [wrapper enableRangeAudio:YES];
  EXPECT_TRUE(range.enabled);
  ReceiveRange* receive = [[[ReceiveRange alloc] init] autorelease];
  receive.min = 10;
  receive.max = 5;
  EXPECT_EQ(-1, [wrapper updateReceiveRange:receive]);
  receive.max = 50;
  EXPECT_EQ(0, [wrapper updateReceiveRange:receive]);
  EXPECT_EQ(50, range.last_range.max);
  Position* position = [[[Position alloc] init] autorelease];
  position.x = 1;
  position.y = -2;
  position.z = 3;
  EXPECT_EQ(0, [wrapper updatePosition:position]);
  EXPECT_EQ(-2, range.last_position.y);
  const NSInteger kTypes[][2] = {{0, 0}, {1, 1}, {2, 2}, {5, 1}, {-1, 1}};
  for (const auto& t : kTypes) {
    EXPECT_EQ(0, [wrapper setAttenuationModel:t[0] coefficient:0.5f]);
    EXPECT_EQ(t[1], range.last_type);
  }
  EXPECT_FLOAT_EQ(0.5f, range.last_coefficient);

  VexoRTCRangeAudio* empty =
      [[[VexoRTCRangeAudio alloc] initWithRangeAudio:nullptr] autorelease];
  EXPECT_EQ(-1, [empty updateReceiveRange:receive]);
  EXPECT_EQ(-1, [empty updatePosition:position]);
  EXPECT_EQ(-1, [empty setAttenuationModel:0 coefficient:1]);
}

TEST(RangeAudioWrapperTest, ObserverDeliveriesAndUnregistration) {
  // The range audio outlives the wrappers, which the scope's pool frees.
  FakeRangeAudio range;
  ObjcBridgeScope scope;
  VexoRTCRangeAudio* wrapper =
      [[[VexoRTCRangeAudio alloc] initWithRangeAudio:&range] autorelease];
  VexoFakeRangeObserver* observer = [[VexoFakeRangeObserver alloc] init];
  [wrapper registerRangeAudioObserver:observer];
  ASSERT_NE(nullptr, range.observer);
  vexortc::RangeAudioInfo infos[2];
  infos[0].uid = "alice";
  infos[0].factor = 80;
  infos[1].uid = nullptr;
  infos[1].factor = 3;
  range.observer->onRangeAudioInfo(infos, 2);
  ASSERT_EQ(1, observer->_deliveries);
  ASSERT_EQ(2u, [observer->_last count]);
  VexoRTCRangeAudioInfo* first = [observer->_last objectAtIndex:0];
  EXPECT_TRUE([first.userId isEqual:@"alice"]);
  EXPECT_EQ(80, first.factor);
  EXPECT_TRUE([[[observer->_last objectAtIndex:1] userId] isEqual:@""]);
  range.observer->onRangeAudioInfo(nullptr, 0);
  EXPECT_EQ(2, observer->_deliveries);
  EXPECT_EQ(0u, [observer->_last count]);
  // Unregistered: the engine keeps calling the internal observer.
  [wrapper registerRangeAudioObserver:nil];
  ASSERT_NE(nullptr, range.observer);
  range.observer->onRangeAudioInfo(infos, 2);
  EXPECT_EQ(2, observer->_deliveries);
  [observer release];
}

TEST(SpatialAudioWrapperTest, OrientationRecordAndNoInterface) {
  ObjcBridgeScope scope;
  HumanOrientation* orientation = [[[HumanOrientation alloc] init] autorelease];
  orientation.forward = [[[Orientation alloc] init] autorelease];
  orientation.forward.x = 0.5f;
  orientation.up = [[[Orientation alloc] init] autorelease];
  orientation.up.z = 1.0f;
  SpatialOrientation record = SpatialOrientationFromObjC(orientation);
  EXPECT_FLOAT_EQ(0.5f, record.forward.x);
  EXPECT_FLOAT_EQ(0.0f, record.right.y);  // A nil part gives zeros.
  EXPECT_FLOAT_EQ(1.0f, record.up.z);
  VexoRTCSpatialAudio* empty =
      [[[VexoRTCSpatialAudio alloc] initWithSpatialAudio:nullptr] autorelease];
  EXPECT_EQ(-1, [empty updateSelfOrientation:orientation]);
  EXPECT_EQ(-1, [empty updatePosition:nil]);
}

// Records what the wrapper hands the engine's positional audio.
class FakeSpatialAudio : public vexortc::ISpatialAudio {
 public:
  void enableSpatialAudio(bool enable) override { enabled.push_back(enable); }
  int updatePosition(const vexortc::SpatialPosition& pos) override {
    position = pos;
    return 7;
  }
  int updateSelfOrientation(
      const vexortc::SpatialOrientation& orientation) override {
    this->orientation = orientation;
    return 8;
  }
  void disableRemoteOrientation() override { ++disabled; }

  std::vector<bool> enabled;
  vexortc::SpatialPosition position;
  vexortc::SpatialOrientation orientation;
  int disabled = 0;
};

TEST(SpatialAudioWrapperTest, CallsReachTheEnginesSpatialAudio) {
  ObjcBridgeScope scope;
  FakeSpatialAudio spatial;
  VexoRTCSpatialAudio* wrapper =
      [[[VexoRTCSpatialAudio alloc] initWithSpatialAudio:&spatial] autorelease];
  [wrapper enableSpatialAudio:YES];
  [wrapper enableSpatialAudio:NO];
  EXPECT_EQ((std::vector<bool>{true, false}), spatial.enabled);
  Position* position = [[[Position alloc] init] autorelease];
  position.x = 3;
  position.y = -4;
  position.z = 5;
  EXPECT_EQ(7, [wrapper updatePosition:position]);
  EXPECT_EQ(3, spatial.position.x);
  EXPECT_EQ(-4, spatial.position.y);
  EXPECT_EQ(5, spatial.position.z);
  HumanOrientation* orientation = [[[HumanOrientation alloc] init] autorelease];
  orientation.right = [[[Orientation alloc] init] autorelease];
  orientation.right.y = -1.0f;
  EXPECT_EQ(8, [wrapper updateSelfOrientation:orientation]);
  EXPECT_FLOAT_EQ(-1.0f, spatial.orientation.right.y);
  EXPECT_FLOAT_EQ(0.0f, spatial.orientation.forward.x);  // nil part
  [wrapper disableRemoteOrientation];
  EXPECT_EQ(1, spatial.disabled);
}

}  // namespace
}  // namespace vexo
