#include "sdk/objc/vexo_audio_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "tests/sdk/objc/audio_engine_test_rig.h"

// Counts the events it gets and wakes the test; a key makes two delegates
// equal by isEqual:. With an engine set it removes itself (or adds
// `_toAdd`) from inside its first event callback.
@interface VexoTestEventDelegate : NSObject <VexoAudioEngineEventDelegate> {
 @public
  std::mutex* _mutex;
  std::condition_variable* _changed;
  int _events;
  int _lastEvent;
  int _lastCode;
  std::string* _lastMessage;
  std::string* _deviceId;
  std::string* _deviceInfo;
  int _deviceType;
  int _deviceState;
  int _key;
  VexoAudioEngine* _removeFrom;
  VexoAudioEngine* _addTo;
  id _toAdd;
}
- (instancetype)initWithKey:(int)key;
- (int)events;
- (bool)waitForEvents:(int)count;
@end
@implementation VexoTestEventDelegate
- (instancetype)initWithKey:(int)key {
  self = [super init];
  if (self) {
    _mutex = new std::mutex();
    _changed = new std::condition_variable();
    _lastMessage = new std::string();
    _deviceId = new std::string();
    _deviceInfo = new std::string();
    _key = key;
  }
  return self;
}
- (void)dealloc {
  delete _mutex;
  delete _changed;
  delete _lastMessage;
  delete _deviceId;
  delete _deviceInfo;
  [super dealloc];
}
- (BOOL)isEqual:(id)other {
  return [other isKindOfClass:[VexoTestEventDelegate class]] &&
         static_cast<VexoTestEventDelegate*>(other)->_key == _key;
}
- (NSUInteger)hash {
  return static_cast<NSUInteger>(_key);
}
- (int)events {
  std::lock_guard<std::mutex> lock(*_mutex);
  return _events;
}
- (bool)waitForEvents:(int)count {
  std::unique_lock<std::mutex> lock(*_mutex);
  return _changed->wait_for(lock, std::chrono::seconds(20),
                            [&] { return _events >= count; });
}
- (void)onVexoAudioEvent:(int)event code:(int)code msg:(NSString*)msg {
  if (_removeFrom) {
    [_removeFrom removeEventDelegate:self];
    _removeFrom = nil;
  }
  if (_addTo) {
    [_addTo addEventDelegate:_toAdd];
    _addTo = nil;
  }
  std::lock_guard<std::mutex> lock(*_mutex);
  ++_events;
  _lastEvent = event;
  _lastCode = code;
  *_lastMessage = [msg UTF8String];
  _changed->notify_all();
}
- (void)onVexoAudioDeviceStateChanged:(NSString*)deviceId
                           deviceType:(int)deviceType
                          deviceState:(int)deviceState
                           deviceInfo:(NSString*)deviceInfo {
  std::lock_guard<std::mutex> lock(*_mutex);
  ++_events;
  *_deviceId = [deviceId UTF8String];
  *_deviceInfo = [deviceInfo UTF8String];
  _deviceType = deviceType;
  _deviceState = deviceState;
  _changed->notify_all();
}
@end

// Adds `_mark` to every sample it filters and records the blocks' format.
@interface VexoTestMarkFilter : NSObject <VexoAudioEngineFilter> {
 @public
  int16_t _mark;
  std::atomic<int>* _blocks;
  int _rate;
  int _channels;
}
@end
@implementation VexoTestMarkFilter
- (instancetype)init {
  self = [super init];
  if (self)
    _blocks = new std::atomic<int>(0);
  return self;
}
- (void)dealloc {
  delete _blocks;
  [super dealloc];
}
- (int)onProcess:(VexoAudioStreamBuffer*)buffer {
  int16_t* samples = reinterpret_cast<int16_t*>(buffer.data);
  for (int i = 0; i < [buffer getLength] / 2; ++i)
    samples[i] = static_cast<int16_t>(samples[i] + _mark);
  _rate = [[buffer getStreamFormat] getSampleRate];
  _channels = [[buffer getStreamFormat] getChannelNum];
  _blocks->fetch_add(1);
  return 0;
}
@end

// Collects the samples an input stream delivers.
@interface VexoTestSampleSink : NSObject <VexoAudioInputSinkDelegate> {
 @public
  std::mutex* _mutex;
  std::condition_variable* _arrived;
  std::vector<int16_t>* _samples;
}
@end
@implementation VexoTestSampleSink
- (instancetype)init {
  self = [super init];
  if (self) {
    _mutex = new std::mutex();
    _arrived = new std::condition_variable();
    _samples = new std::vector<int16_t>();
  }
  return self;
}
- (void)dealloc {
  delete _mutex;
  delete _arrived;
  delete _samples;
  [super dealloc];
}
- (int)onPushAudioBufferFromStream:(VexoAudioInputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer {
  const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data);
  std::lock_guard<std::mutex> lock(*_mutex);
  _samples->insert(_samples->end(), samples, samples + [buffer getLength] / 2);
  _arrived->notify_all();
  return 0;
}
- (bool)waitForSamples:(size_t)count {
  std::unique_lock<std::mutex> lock(*_mutex);
  return _arrived->wait_for(lock, std::chrono::seconds(20),
                            [&] { return _samples->size() >= count; });
}
@end

// Gives 10 ms of a constant level (48 kHz mono) on every pull.
@interface VexoTestLevelSource : NSObject <VexoAudioOutputSinkDelegate>
@end
@implementation VexoTestLevelSource
- (int)onPullAudioBufferFromStream:(VexoAudioOutputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer {
  int16_t* out = reinterpret_cast<int16_t*>(buffer.data);
  for (int i = 0; i < 480; ++i)
    out[i] = 1000;
  buffer.length = 960;
  VexoAudioStreamFormat* format = [buffer getStreamFormat];
  format.sampleRate = 48000;
  format.channelNum = 1;
  format.codecType = 10000;
  return 0;
}
@end

namespace vexo {
namespace objc_audio {
namespace {

namespace rig = audio_engine_test;

VexoTestEventDelegate* NewDelegate(int key) {
  return [[[VexoTestEventDelegate alloc] initWithKey:key] autorelease];
}

// Every block the engine message queue had when called has run.
void DrainEngineMsgQueue() {
  RunOnEngineMsgQueue(
      ^{
      },
      true);
}

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters_at_start_ = LiveAdapterCountForTesting();
    engine_ = [[VexoAudioEngine alloc] init];
  }
  void TearDown() override {
    DrainEngineMsgQueue();
    [engine_ release];
    EXPECT_EQ(adapters_at_start_, LiveAdapterCountForTesting());
  }
  VexoAudioEngine* engine_ = nil;
  int64_t adapters_at_start_ = 0;
};

TEST_F(AudioEngineTest, OneAdapterPerDelegateAndEqualDelegatesOnce) {
  ObjcBridgeScope scope;
  rig::EngineLogCounter adds("add_event_handler");
  VexoTestEventDelegate* first = NewDelegate(1);
  VexoTestEventDelegate* equal = NewDelegate(1);
  VexoTestEventDelegate* other = NewDelegate(2);
  [engine_ addEventDelegate:first];
  [engine_ addEventDelegate:first];
  [engine_ addEventDelegate:equal];
  [engine_ addEventDelegate:other];
  [engine_ addEventDelegate:nil];
  EXPECT_EQ(2, adds.count());
  EXPECT_EQ(adapters_at_start_ + 2, LiveAdapterCountForTesting());
  rig::ReportEvent(7, -3, "hello");
  ASSERT_TRUE([first waitForEvents:1]);
  ASSERT_TRUE([other waitForEvents:1]);
  EXPECT_EQ(7, first->_lastEvent);
  EXPECT_EQ(-3, first->_lastCode);
  EXPECT_EQ("hello", *first->_lastMessage);
  EXPECT_EQ(0, [equal events]);
}

TEST_F(AudioEngineTest, RemovingNilOrUnknownDelegatesCallsNothing) {
  ObjcBridgeScope scope;
  VexoTestEventDelegate* kept = NewDelegate(1);
  [engine_ addEventDelegate:kept];
  rig::EngineLogCounter removes("remove_event_handler");
  [engine_ removeEventDelegate:nil];
  [engine_ removeEventDelegate:NewDelegate(1)];  // equal, not the same
  [engine_ removeEventDelegate:NewDelegate(9)];
  EXPECT_EQ(0, removes.count());
  [engine_ removeEventDelegate:kept];
  EXPECT_EQ(1, removes.count());
  EXPECT_EQ(adapters_at_start_, LiveAdapterCountForTesting());
  rig::ReportEvent(1, 0, "after");
  ASSERT_TRUE(rig::SettleEngine());
  // The callback thread has nothing left for a removed delegate.
  VexoTestEventDelegate* probe = NewDelegate(3);
  [engine_ addEventDelegate:probe];
  rig::ReportEvent(2, 0, "probe");
  ASSERT_TRUE([probe waitForEvents:1]);
  EXPECT_EQ(0, [kept events]);
}

TEST_F(AudioEngineTest, DeviceStateChangesReachTheDelegate) {
  ObjcBridgeScope scope;
  VexoTestEventDelegate* delegate = NewDelegate(1);
  [engine_ addEventDelegate:delegate];
  rig::ReportDeviceStateChanged("usb-mic-1", 1, 2, "unplugged");
  ASSERT_TRUE([delegate waitForEvents:1]);
  EXPECT_EQ("usb-mic-1", *delegate->_deviceId);
  EXPECT_EQ("unplugged", *delegate->_deviceInfo);
  EXPECT_EQ(1, delegate->_deviceType);
  EXPECT_EQ(2, delegate->_deviceState);
}

// Before the change these callbacks locked the engine's handler lock on
// the thread that held it and never returned.
TEST_F(AudioEngineTest, ADelegateRemovesItselfFromInsideItsCallback) {
  ObjcBridgeScope scope;
  VexoTestEventDelegate* leaving = NewDelegate(1);
  leaving->_removeFrom = engine_;
  VexoTestEventDelegate* staying = NewDelegate(2);
  [engine_ addEventDelegate:leaving];
  [engine_ addEventDelegate:staying];
  rig::ReportEvent(1, 0, "first");
  ASSERT_TRUE([leaving waitForEvents:1]);
  ASSERT_TRUE([staying waitForEvents:1]);
  ASSERT_TRUE(rig::SettleEngine());
  DrainEngineMsgQueue();
  EXPECT_EQ(adapters_at_start_ + 1, LiveAdapterCountForTesting());
  rig::ReportEvent(2, 0, "second");
  ASSERT_TRUE([staying waitForEvents:2]);
  EXPECT_EQ(1, [leaving events]);
}

TEST_F(AudioEngineTest, ADelegateAddsAnotherFromInsideItsCallback) {
  ObjcBridgeScope scope;
  VexoTestEventDelegate* adding = NewDelegate(1);
  VexoTestEventDelegate* added = NewDelegate(2);
  adding->_addTo = engine_;
  adding->_toAdd = added;
  [engine_ addEventDelegate:adding];
  rig::ReportEvent(1, 0, "first");
  ASSERT_TRUE([adding waitForEvents:1]);
  ASSERT_TRUE(rig::SettleEngine());
  DrainEngineMsgQueue();
  rig::ReportEvent(2, 0, "second");
  ASSERT_TRUE([added waitForEvents:1]);
  ASSERT_TRUE([adding waitForEvents:2]);
  EXPECT_EQ(2, added->_lastEvent);
}

TEST_F(AudioEngineTest, AReleasedEngineObjectTakesItsAdaptersAlong) {
  ObjcBridgeScope scope;
  VexoAudioEngine* second = [[VexoAudioEngine alloc] init];
  VexoTestEventDelegate* gone_with_it = NewDelegate(1);
  [second addEventDelegate:gone_with_it];
  VexoTestMarkFilter* filter = [[[VexoTestMarkFilter alloc] init] autorelease];
  [second setInputFilter:filter sampleRate:-1 channel:-1];
  EXPECT_EQ(adapters_at_start_ + 2, LiveAdapterCountForTesting());
  [second release];
  EXPECT_EQ(adapters_at_start_, LiveAdapterCountForTesting());
  VexoTestEventDelegate* probe = NewDelegate(2);
  [engine_ addEventDelegate:probe];
  rig::ReportEvent(3, 0, "after");
  ASSERT_TRUE([probe waitForEvents:1]);
  EXPECT_EQ(0, [gone_with_it events]);
}

TEST_F(AudioEngineTest, AddAndRemoveFromTwoThreadsWhileEventsFlow) {
  ObjcBridgeScope scope;
  VexoTestEventDelegate* steady = NewDelegate(1);
  [engine_ addEventDelegate:steady];
  VexoTestEventDelegate* churn = [NewDelegate(2) retain];
  VexoAudioEngine* engine = engine_;
  constexpr int kEvents = 200;
  std::thread adder([engine, churn] {
    ObjcBridgeScope thread_scope;
    for (int i = 0; i < 200; ++i)
      [engine addEventDelegate:churn];
  });
  std::thread remover([engine, churn] {
    ObjcBridgeScope thread_scope;
    for (int i = 0; i < 200; ++i)
      [engine removeEventDelegate:churn];
  });
  for (int i = 0; i < kEvents; ++i)
    rig::ReportEvent(i, 0, "flow");
  adder.join();
  remover.join();
  ASSERT_TRUE([steady waitForEvents:kEvents]);
  [engine_ removeEventDelegate:churn];
  [churn release];
}

TEST_F(AudioEngineTest, AReplacedFilterLeavesEveryBlockFilteredOnce) {
  ObjcBridgeScope scope;
  VexoTestMarkFilter* one = [[[VexoTestMarkFilter alloc] init] autorelease];
  one->_mark = 1;
  VexoTestMarkFilter* two = [[[VexoTestMarkFilter alloc] init] autorelease];
  two->_mark = 2;
  VexoTestSampleSink* sink = [[[VexoTestSampleSink alloc] init] autorelease];
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  format.sampleRate = 48000;
  format.channelNum = 1;
  format.bitrateBps = 256000;
  format.codecType = 10000;
  VexoAudioInputStream* stream = [engine_ createInputStream:@"mic"];
  ASSERT_EQ(0, [stream setStreamFormat:format]);
  [stream setSinkDelegate:sink];
  ASSERT_EQ(0, [stream startStream]);
  ASSERT_TRUE(rig::UseExternalDevices());
  [engine_ setInputFilter:one sampleRate:-1 channel:-1];
  // Blocks of silence pushed from one thread while another swaps filters,
  // until both have done their share.
  std::atomic<bool> pushing{true};
  std::atomic<int> swaps{0};
  VexoAudioEngine* engine = engine_;
  std::thread swapper([&, engine] {
    ObjcBridgeScope thread_scope;
    bool use_two = true;
    while (pushing.load()) {
      [engine setInputFilter:use_two ? two : one sampleRate:-1 channel:-1];
      use_two = !use_two;
      swaps.fetch_add(1);
    }
  });
  int blocks = 0;
  while ((blocks < 60 || swaps.load() < 8) && blocks < 4000) {
    ASSERT_EQ(0, rig::PushCapture(std::vector<int16_t>(480, 0), 48000, 1));
    ++blocks;
    if (blocks % 2 == 0) {
      ASSERT_TRUE([sink waitForSamples:static_cast<size_t>(blocks) * 480])
          << blocks;
    }
  }
  pushing.store(false);
  swapper.join();
  const int kBlocks = blocks - blocks % 2;
  EXPECT_GE(swaps.load(), 8);
  {
    std::lock_guard<std::mutex> lock(*sink->_mutex);
    ASSERT_EQ(static_cast<size_t>(kBlocks) * 480, sink->_samples->size());
    for (size_t i = 0; i < sink->_samples->size(); ++i) {
      const int16_t s = (*sink->_samples)[i];
      ASSERT_TRUE(s == 1 || s == 2) << "sample " << i << ": " << s;
    }
  }
  // Both filters had their turns.
  EXPECT_GT(one->_blocks->load(), 0);
  EXPECT_GT(two->_blocks->load(), 0);
  EXPECT_EQ(48000, one->_rate);
  EXPECT_EQ(1, one->_channels);
  // Exactly one adapter stays registered: the latest filter.
  EXPECT_EQ(adapters_at_start_ + 2, LiveAdapterCountForTesting());
  [engine_ setInputFilter:nil sampleRate:-1 channel:-1];
  EXPECT_EQ(adapters_at_start_ + 1, LiveAdapterCountForTesting());
  [engine_ releaseInputStream:stream];
}

TEST_F(AudioEngineTest, TheOutputFilterWorksOnThePlayout) {
  ObjcBridgeScope scope;
  VexoTestMarkFilter* filter = [[[VexoTestMarkFilter alloc] init] autorelease];
  filter->_mark = 5;
  VexoTestLevelSource* source =
      [[[VexoTestLevelSource alloc] init] autorelease];
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  format.sampleRate = 48000;
  format.channelNum = 1;
  format.codecType = 10000;
  VexoAudioOutputStream* stream = [engine_ createOutputStream:@"remote"];
  ASSERT_EQ(0, [stream setStreamFormat:format]);
  [stream setSinkDelegate:source];
  ASSERT_EQ(0, [stream startStream]);
  ASSERT_TRUE(rig::UseExternalDevices());
  [engine_ setOutputFilter:filter];
  std::vector<int16_t> last;
  for (int i = 0; i < 10; ++i)
    last = rig::PullPlayout(48000, 1);
  ASSERT_EQ(480u, last.size());
  EXPECT_GT(filter->_blocks->load(), 0);
  for (int16_t s : last)
    ASSERT_EQ(1005, s);
  [engine_ setOutputFilter:nil];
  last = rig::PullPlayout(48000, 1);
  ASSERT_EQ(480u, last.size());
  EXPECT_EQ(1000, last[0]);
  [engine_ releaseOutputStream:stream];
}

TEST_F(AudioEngineTest, FilterAdaptersCopyTheBlockBothWays) {
  ObjcBridgeScope scope;
  VexoTestMarkFilter* filter = [[[VexoTestMarkFilter alloc] init] autorelease];
  filter->_mark = 5;
  VexoAudioFilterApple* adapter =
      NewFilterAdapter(MakeFilterTarget(filter), -1, -1, true);
  int16_t samples[4] = {1, 2, 3, 4};
  BlockValues block;
  block.data = reinterpret_cast<char*>(samples);
  block.length = 8;
  block.timestamp = 11;
  block.format.sample_rate = 16000;
  block.format.channel_num = 2;
  block.format.codec_type = 10000;
  CallAdapterForTesting(adapter, &block);
  EXPECT_EQ(6, samples[0]);
  EXPECT_EQ(9, samples[3]);
  EXPECT_EQ(8, block.length);
  EXPECT_EQ(11u, block.timestamp);
  EXPECT_EQ(16000, filter->_rate);
  EXPECT_EQ(2, filter->_channels);
  DeleteFilterAdapter(adapter);
  // Without a filter the block stays as it was.
  VexoAudioFilterApple* empty =
      NewFilterAdapter(MakeFilterTarget(nil), -1, -1, true);
  CallAdapterForTesting(empty, &block);
  EXPECT_EQ(6, samples[0]);
  DeleteFilterAdapter(empty);
}

TEST_F(AudioEngineTest, ClearingAFilterThatWasNeverSetChangesNothing) {
  ObjcBridgeScope scope;
  [engine_ setOutputFilter:nil];
  [engine_ setFrontInputFilter:nil sampleRate:16000 channel:1];
  ASSERT_TRUE(rig::SettleEngine());
  EXPECT_EQ(adapters_at_start_, LiveAdapterCountForTesting());
  VexoTestMarkFilter* filter = [[[VexoTestMarkFilter alloc] init] autorelease];
  [engine_ setOutputFilterWithSrAndChnnel:filter sampleRate:48000 channel:2];
  [engine_ setOutputFilter:filter];
  EXPECT_EQ(adapters_at_start_ + 1, LiveAdapterCountForTesting());
  // dealloc (TearDown) unregisters and frees it.
}

TEST_F(AudioEngineTest, EngineOptionKeys) {
  ObjcBridgeScope scope;
  rig::EngineLogCounter checks("check failed");
  struct {
    NSInteger key;
    NSNumber* value;
    int want;
  } cases[] = {
      {2, [NSNumber numberWithInt:1], -2},
      {4, [NSNumber numberWithBool:YES], -2},
      {19, [NSNumber numberWithInt:1], -2},
      {-1, [NSNumber numberWithInt:1], -2},
      {7, [NSNumber numberWithBool:YES], 0},
      {7, [NSNumber numberWithInt:3], 0},
      {6, [NSNumber numberWithInt:3], 0},
      {18, [NSNumber numberWithBool:NO], 0},
      {0, [NSNumber numberWithInt:100], 0},
      {0, [NSNumber numberWithInt:401], -2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.want, [engine_ setValue:c.key value:c.value]) << c.key;
  // Only the value outside the engine's range reached its check.
  EXPECT_EQ(1, checks.count());
  EXPECT_EQ(0, [engine_ adjustRecordVolume:100]);
  EXPECT_EQ(-2, [engine_ adjustPlaybackVolume:401]);
  EXPECT_EQ(-2, [engine_ adjustHeadsetMonitorVolume:-1]);
  EXPECT_EQ(nil, [engine_ getValue:3]);
  EXPECT_NE(nil, [engine_ getValue:14]);
  EXPECT_EQ(-5,
            [engine_ setAudioModeStrategy:[[[VexoAudioModeStrategyTable alloc]
                                              init] autorelease]]);
  EXPECT_EQ(-1, [engine_ setServerConfigure:nil]);
  EXPECT_EQ(0, [engine_ setServerConfigure:@"{}"]);
}

TEST_F(AudioEngineTest, ExternalReferenceBuffersAreNotAvailable) {
  ObjcBridgeScope scope;
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  format.sampleRate = 48000;
  format.channelNum = 2;
  char samples[16] = {0};
  VexoAudioStreamBuffer* buffer = [VexoAudioStreamBuffer alloc];
  [buffer initWithComponents:samples format:format];
  buffer.length = 2;  // shorter than one stereo sample
  EXPECT_EQ(-1, [engine_ pushExternalReferenceBuffer:buffer priority:1]);
  buffer.length = 16;
  EXPECT_EQ(-1, [engine_ pushExternalReferenceBuffer:buffer priority:1]);
  EXPECT_EQ(-1, [engine_ pushExternalReferenceBuffer:nil priority:1]);
  EXPECT_EQ(-1, [engine_ stopPushExternalReferenceBuffer:1]);
  [buffer release];
}

// The real device manager over scripted devices: unplugging the
// microphone reaches the delegate as a device state change.
TEST(AudioEngineDeviceTest, AnUnpluggedMicrophoneReachesTheDelegate) {
  rig::ScriptedDevices devices;
  ObjcBridgeScope scope;
  VexoAudioEngine* engine = [[VexoAudioEngine alloc] init];
  VexoTestEventDelegate* delegate = NewDelegate(1);
  [engine addEventDelegate:delegate];
  ASSERT_TRUE(rig::SettleEngine());
  devices.Remove(10);
  ASSERT_TRUE([delegate waitForEvents:1]);
  {
    std::lock_guard<std::mutex> lock(*delegate->_mutex);
    // A device that is gone is named by its object id.
    EXPECT_EQ("10", *delegate->_deviceId);
    EXPECT_EQ(1, delegate->_deviceType);
    EXPECT_EQ(8, delegate->_deviceState);
    EXPECT_NE(std::string::npos, delegate->_deviceInfo->find("device_id: 10"));
  }
  [engine release];
}

TEST(AudioEngineSharedTest, TwoThreadsGetOneSharedObject) {
  VexoAudioEngine* seen[2] = {nil, nil};
  std::thread a([&] {
    ObjcBridgeScope scope;
    seen[0] = [VexoAudioEngine sharedInstance];
  });
  std::thread b([&] {
    ObjcBridgeScope scope;
    seen[1] = [VexoAudioEngine sharedInstance];
  });
  a.join();
  b.join();
  ASSERT_NE(nil, seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
}  // namespace objc_audio
}  // namespace vexo
