#include "sdk/objc/vexo_rtc_audio_frame_bridges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

// Records the frames it gets; a processor that also writes into them.
@interface VexoFakeAudioDelegate : NSObject <VexoRTCAudioFrameObserver,
                                             VexoRTCAudioProcessor,
                                             VexoRTCAudioFrameProcessor> {
 @public
  int _calls;
  int32_t _samples;
  NSInteger _channel;
  NSInteger _sampleRate;
  const void* _bytes;
  NSUInteger _length;
  NSInteger _streamIndex;
  NSString* _userId;
  NSString* _roomId;
}
@end
@implementation VexoFakeAudioDelegate
- (void)take:(VexoRTCAudioFrame*)frame key:(VexoRTCRemoteStreamKey*)key {
  // Atomic: a test reads the count while frames flow on another thread.
  __atomic_fetch_add(&_calls, 1, __ATOMIC_RELAXED);
  _samples = frame.samples;
  _channel = frame.channel;
  _sampleRate = frame.sampleRate;
  _bytes = [frame.buffer bytes];
  _length = [frame.buffer length];
  if (key) {
    _streamIndex = key.streamIndex;
    [_userId release];
    [_roomId release];
    _userId = [key.userId copy];
    _roomId = [key.roomId copy];
  }
}
- (void)onRecordAudioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:nil];
}
- (void)onPlaybackAudioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:nil];
}
- (void)onRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)k
                    audioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:k];
}
- (void)onMixedAudioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:nil];
}
- (int)processAudioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:nil];
  // Processing writes into the engine's memory.
  memset(const_cast<void*>([f.buffer bytes]), 0x5a, [f.buffer length]);
  return 7;
}
- (int)onProcessRecordAudioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:nil];
  return 7;
}
- (int)onProcessPlayBackAudioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:nil];
  return 7;
}
- (int)onProcessRemoteUserAudioFrame:(VexoRTCRemoteStreamKey*)k
                          audioFrame:(VexoRTCAudioFrame*)f {
  [self take:f key:k];
  return 7;
}
- (void)dealloc {
  [_userId release];
  [_roomId release];
  [super dealloc];
}
@end

namespace vexo {
namespace {

class FakeAudioFrame : public vexortc::IAudioFrame {
 public:
  FakeAudioFrame(int sample_rate, int channels, int bytes)
      : data_(bytes, 1), sample_rate_(sample_rate), channels_(channels) {}
  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return sample_rate_; }
  int channel() const override { return channels_; }
  uint8_t* data() const override {
    return data_.empty() ? nullptr : const_cast<uint8_t*>(data_.data());
  }
  int dataSize() const override { return static_cast<int>(data_.size()); }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return false; }

  std::vector<uint8_t> data_;

 private:
  int sample_rate_;
  int channels_;
};

struct AudioCase {
  int sample_rate;
  int channels;
  int bytes;
  int32_t samples;
  NSInteger channel;
  NSInteger reported_rate;
};

// The observer bridge's conversion: no copy, samples per channel, stereo
// kept and everything else mono, unknown rates as 48 kHz.
TEST(AudioFrameObserverOCCTest, ConvertsWithoutCopying) {
  const AudioCase kCases[] = {
      {48000, 2, 3840, 960, 2, 48000}, {16000, 6, 3840, 320, 1, 16000},
      {22050, 1, 882, 441, 1, 48000},  {44100, 2, 1764, 441, 2, 44100},
      {8000, 1, 0, 0, 1, 8000},
  };
  for (const AudioCase& c : kCases) {
    SCOPED_TRACE(c.bytes);
    ObjcBridgeScope scope;
    VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
    VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
    kit.audioFrameObserverDelegate = delegate;
    VexoRtcAudioFrameObserverOCC bridge(kit);
    FakeAudioFrame frame(c.sample_rate, c.channels, c.bytes);
    bridge.onRecordAudioFrame(frame);
    ASSERT_EQ(1, delegate->_calls);
    EXPECT_EQ(c.samples, delegate->_samples);
    EXPECT_EQ(c.channel, delegate->_channel);
    EXPECT_EQ(c.reported_rate, delegate->_sampleRate);
    EXPECT_EQ(frame.data(), delegate->_bytes);
    EXPECT_EQ(static_cast<NSUInteger>(c.bytes), delegate->_length);
    [kit release];
    [delegate release];
  }
}

TEST(AudioFrameObserverOCCTest, EachCallbackReachesItsSelector) {
  ObjcBridgeScope scope;
  VexoDAREvuro* engine = [[VexoDAREvuro alloc] init];
  VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
  engine.audioFrameObserverDelegate = delegate;
  VexoRtcAudioFrameObserverOCC bridge(engine);
  FakeAudioFrame frame(48000, 2, 1920);
  bridge.onPlaybackAudioFrame(frame);
  bridge.onMixedAudioFrame(frame);
  bridge.onRecordScreenAudioFrame(frame);  // Not offered.
  EXPECT_EQ(2, delegate->_calls);
  vexortc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = "user";
  key.stream_index = static_cast<vexortc::StreamIndex>(5);
  bridge.onRemoteUserAudioFrame(key, frame);
  EXPECT_EQ(3, delegate->_calls);
  EXPECT_EQ(5, delegate->_streamIndex);  // Unchanged for observers.
  EXPECT_TRUE([delegate->_userId isEqual:@"user"]);
  EXPECT_TRUE([delegate->_roomId isEqual:@"room"]);
  [engine release];
  [delegate release];
}

TEST(AudioFrameObserverOCCTest, NothingForNoChannelsNoDataOrNoDelegate) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
  kit.audioFrameObserverDelegate = delegate;
  VexoRtcAudioFrameObserverOCC bridge(kit);
  FakeAudioFrame silent(48000, 0, 960);
  bridge.onRecordAudioFrame(silent);
  FakeAudioFrame empty(48000, 2, 0);
  empty.data_.clear();
  bridge.onRecordAudioFrame(empty);
  EXPECT_EQ(1, delegate->_calls);  // Only the empty one, as 0 samples.
  kit.audioFrameObserverDelegate = nil;
  EXPECT_EQ(nil, kit.audioFrameObserverDelegate);
  FakeAudioFrame frame(48000, 2, 1920);
  bridge.onRecordAudioFrame(frame);
  EXPECT_EQ(1, delegate->_calls);
  [kit release];
  [delegate release];
}

TEST(AudioProcessorOCCTest, ProcessorWritesInPlaceAndTheBridgeAnswersZero) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
  kit.audioProcessorDelegate = delegate;
  VexoRtcAudioProcessorOCC bridge(kit);
  FakeAudioFrame frame(48000, 2, 8);
  EXPECT_EQ(0, bridge.processAudioFrame(frame));
  EXPECT_EQ(1, delegate->_calls);
  EXPECT_EQ(std::vector<uint8_t>(8, 0x5a), frame.data_);
  // No channels: delivered with all samples counted once.
  FakeAudioFrame mono(48000, 0, 960);
  EXPECT_EQ(0, bridge.processAudioFrame(mono));
  EXPECT_EQ(480, delegate->_samples);
  [kit release];
  EXPECT_EQ(0, bridge.processAudioFrame(frame));  // The facade went.
  EXPECT_EQ(2, delegate->_calls);
  [delegate release];
}

TEST(AudioFrameProcessorOCCTest, RemoteKeysAndResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* engine = [[VexoDAREvuro alloc] init];
  VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
  engine.audioFrameProcessorDelegate = delegate;
  VexoRtcAudioFrameProcessorOCC bridge(engine);
  FakeAudioFrame frame(32000, 1, 640);
  EXPECT_EQ(0, bridge.onProcessRecordAudioFrame(frame));
  EXPECT_EQ(0, bridge.onProcessPlayBackAudioFrame(frame));
  EXPECT_EQ(2, delegate->_calls);
  const struct {
    const char* user;
    const char* room;
    int index;
    int result;
    NSInteger reported_index;
  } kKeys[] = {{"u", "r", 5, 0, 0},
               {"u", "r", 1, 0, 1},
               {nullptr, "r", 0, -1, -1},
               {"u", nullptr, 0, -1, -1}};
  for (const auto& k : kKeys) {
    vexortc::RemoteStreamKey key;
    key.user_id = k.user;
    key.room_id = k.room;
    key.stream_index = static_cast<vexortc::StreamIndex>(k.index);
    const int calls = delegate->_calls;
    delegate->_streamIndex = -1;
    EXPECT_EQ(k.result, bridge.onProcessRemoteUserAudioFrame(key, frame));
    EXPECT_EQ(k.result == 0 ? calls + 1 : calls, delegate->_calls);
    EXPECT_EQ(k.reported_index, delegate->_streamIndex);
  }
  [engine release];
  [delegate release];
}

// Every object an event built goes when its pool drains.
TEST(AudioFrameObserverOCCTest, EventObjectsGoWithThePool) {
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
  kit.audioFrameObserverDelegate = delegate;
  VexoRtcAudioFrameObserverOCC bridge(kit);
  const int64_t before = ObjcValueObjectsAlive();
  vexortc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = "user";
  FakeAudioFrame frame(48000, 2, 1920);
  bridge.onRemoteUserAudioFrame(key, frame);
  bridge.onRecordAudioFrame(frame);
  EXPECT_EQ(before, ObjcValueObjectsAlive());
  EXPECT_EQ(2, delegate->_calls);
  ObjcBridgeScope scope;
  [kit release];
  [delegate release];
}

// The delegate goes on another thread while frames flow: no crash, later
// frames reach nobody.
TEST(AudioFrameObserverOCCTest, DelegateReleasedWhileFramesFlow) {
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoFakeAudioDelegate* delegate = [[VexoFakeAudioDelegate alloc] init];
  kit.audioFrameObserverDelegate = delegate;
  VexoRtcAudioFrameObserverOCC bridge(kit);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    FakeAudioFrame frame(48000, 2, 1920);
    while (!stop.load())
      bridge.onRecordAudioFrame(frame);
  });
  while (true) {
    ObjcBridgeScope scope;
    id current = kit.audioFrameObserverDelegate;
    if (current &&
        __atomic_load_n(&static_cast<VexoFakeAudioDelegate*>(current)->_calls,
                        __ATOMIC_RELAXED) > 20)
      break;
  }
  [delegate release];
  stop.store(true);
  audio.join();
  ObjcBridgeScope scope;
  EXPECT_EQ(nil, kit.audioFrameObserverDelegate);
  [kit release];
}

}  // namespace
}  // namespace vexo
