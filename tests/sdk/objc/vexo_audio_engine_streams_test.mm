#include "sdk/objc/vexo_audio_engine_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_audio_engine.h"
#include "tests/sdk/objc/audio_engine_test_rig.h"

// What an input sink delegate saw, shared with the test thread.
struct VexoTestPushRecord {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int16_t> samples;
  int blocks = 0;
  int rate = 0;
  int channels = 0;
  NSInteger codec = 0;
  int bitrate = 0;
  id stream = nil;
};

@interface VexoTestInputSink : NSObject <VexoAudioInputSinkDelegate> {
 @public
  VexoTestPushRecord* _record;
}
@end
@implementation VexoTestInputSink
- (int)onPushAudioBufferFromStream:(VexoAudioInputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer {
  std::lock_guard<std::mutex> lock(_record->mutex);
  const int16_t* samples = reinterpret_cast<const int16_t*>(buffer.data);
  _record->samples.insert(_record->samples.end(), samples,
                          samples + [buffer getLength] / 2);
  ++_record->blocks;
  VexoAudioStreamFormat* format = [buffer getStreamFormat];
  _record->rate = [format getSampleRate];
  _record->channels = [format getChannelNum];
  _record->codec = [format getCodecType];
  _record->bitrate = format.bitrateBps;
  _record->stream = stream;
  _record->arrived.notify_all();
  return 0;
}
@end

// Gives a ramp, `_samples` samples at 48 kHz mono a pull; with `_setLength`
// NO it leaves the length as it was.
@interface VexoTestPullSink
    : NSObject <VexoAudioOutputSinkDelegate, VexoAudioAuxSinkDelegate> {
 @public
  int16_t _next;
  int _samples;
  BOOL _setLength;
  int _pulls;
  int _begins;
  int _ends;
  id _stream;
}
@end
@implementation VexoTestPullSink
- (int)fill:(VexoAudioStreamBuffer*)buffer {
  int16_t* out = reinterpret_cast<int16_t*>(buffer.data);
  for (int i = 0; i < _samples; ++i)
    out[i] = _next++;
  if (_setLength)
    buffer.length = _samples * 2;
  buffer.timestamp = static_cast<unsigned int>(_pulls * _samples);
  VexoAudioStreamFormat* format = [buffer getStreamFormat];
  format.sampleRate = 48000;
  format.channelNum = 1;
  format.codecType = 10000;
  ++_pulls;
  return 0;
}
- (int)onPullAudioBufferFromStream:(VexoAudioOutputStream*)stream
                            Buffer:(VexoAudioStreamBuffer*)buffer {
  _stream = stream;
  return [self fill:buffer];
}
- (int)onPullAudioBuffer:(VexoAudioAuxStream*)stream
                  Buffer:(VexoAudioStreamBuffer*)buffer {
  _stream = stream;
  return [self fill:buffer];
}
- (void)onAuxMixingBegin:(VexoAudioAuxStream*)stream {
  ++_begins;
}
- (void)onAuxMixingEnd:(VexoAudioAuxStream*)stream {
  ++_ends;
}
@end

// Answers a mixing begin without the stream argument only.
@interface VexoTestWrongMixingSink : NSObject {
 @public
  int _calls;
}
@end
@implementation VexoTestWrongMixingSink
- (void)onAuxMixingBegin {
  ++_calls;
}
@end

namespace vexo {
namespace objc_audio {
namespace {

namespace rig = audio_engine_test;

VexoAudioStreamFormat* Pcm48kMono() {
  VexoAudioStreamFormat* format =
      [[[VexoAudioStreamFormat alloc] init] autorelease];
  format.sampleRate = 48000;
  format.channelNum = 1;
  format.bitrateBps = 256000;
  format.frameSizeMs = 20;
  format.codecType = 10000;
  return format;
}

// The no-stream results every stream class gives after releaseStream.
template <typename Stream>
void ExpectNoStreamResults(Stream* stream) {
  [stream releaseStream];
  [stream releaseStream];  // a second call does nothing
  EXPECT_EQ(nil, [stream getName]);
  EXPECT_EQ(0u, [stream getId]);
  EXPECT_EQ(-1, [stream startStream]);
  EXPECT_EQ(-1, [stream stopStream]);
  EXPECT_EQ(-1, [stream setStreamFormat:Pcm48kMono()]);
  EXPECT_EQ(nil, [stream getReportStats]);
  [stream setGain:50];
}

class AudioEngineStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapters_at_start_ = LiveAdapterCountForTesting();
    streams_at_start_ = LiveStreamObjectCountForTesting();
    engine_ = [[VexoAudioEngine alloc] init];
  }
  void TearDown() override {
    [engine_ release];
    EXPECT_EQ(adapters_at_start_, LiveAdapterCountForTesting());
    EXPECT_EQ(streams_at_start_, LiveStreamObjectCountForTesting());
  }
  VexoAudioEngine* engine_ = nil;
  int64_t adapters_at_start_ = 0;
  int64_t streams_at_start_ = 0;
};

TEST_F(AudioEngineStreamsTest, InputStreamBlocksReachThePushSink) {
  VexoTestPushRecord record;
  std::vector<int16_t> pushed;
  {
    ObjcBridgeScope scope;
    VexoTestInputSink* sink = [[[VexoTestInputSink alloc] init] autorelease];
    sink->_record = &record;
    VexoAudioInputStream* stream = [engine_ createInputStream:@"mic"];
    ASSERT_EQ(0, [stream setStreamFormat:Pcm48kMono()]);
    [stream setSinkDelegate:sink];
    ASSERT_EQ(0, [stream startStream]);
    ASSERT_TRUE(rig::UseExternalDevices());
    // At a device's pace: each 20 ms block is delivered before the next.
    for (int block = 0; block < 10; ++block) {
      for (int half = 0; half < 2; ++half) {
        std::vector<int16_t> samples(480);
        for (size_t i = 0; i < samples.size(); ++i)
          samples[i] = static_cast<int16_t>((pushed.size() + i) * 7 % 20000);
        pushed.insert(pushed.end(), samples.begin(), samples.end());
        ASSERT_EQ(0, rig::PushCapture(samples, 48000, 1));
      }
      std::unique_lock<std::mutex> lock(record.mutex);
      ASSERT_TRUE(record.arrived.wait_for(lock, std::chrono::seconds(20), [&] {
        return record.blocks > block;
      })) << block;
    }
    {
      std::lock_guard<std::mutex> lock(record.mutex);
      EXPECT_EQ(pushed, record.samples);
      EXPECT_EQ(48000, record.rate);
      EXPECT_EQ(1, record.channels);
      EXPECT_EQ(10000, record.codec);
      EXPECT_EQ(256000, record.bitrate);
      EXPECT_EQ(stream, record.stream);
    }
    NSDictionary* report = [stream getReportStats];
    EXPECT_TRUE([[report objectForKey:@"stream_name"] isEqual:@"mic"]);
    EXPECT_TRUE([[report objectForKey:@"enc_codec_type"] isEqual:@"pcm16"]);
    EXPECT_TRUE([[report objectForKey:@"enc_input_gain"] isEqual:@"100"]);
    EXPECT_TRUE([[report objectForKey:@"enc_sample_rate"] isEqual:@"48000"]);
    EXPECT_EQ(0, [engine_ releaseInputStream:stream]);
  }
}

TEST_F(AudioEngineStreamsTest, OutputStreamPlaysWhatThePullSinkGave) {
  ObjcBridgeScope scope;
  VexoTestPullSink* sink = [[[VexoTestPullSink alloc] init] autorelease];
  sink->_samples = 480;
  sink->_setLength = YES;
  VexoAudioOutputStream* stream = [engine_ createOutputStream:@"remote"];
  ASSERT_EQ(0, [stream setStreamFormat:Pcm48kMono()]);
  [stream setSinkDelegate:sink];
  ASSERT_EQ(0, [stream startStream]);
  ASSERT_TRUE(rig::UseExternalDevices());
  std::vector<int16_t> played;
  for (int i = 0; i < 10; ++i) {
    const std::vector<int16_t> out = rig::PullPlayout(48000, 1);
    ASSERT_EQ(480u, out.size());
    played.insert(played.end(), out.begin(), out.end());
  }
  ASSERT_GT(sink->_pulls, 0);
  EXPECT_EQ(stream, sink->_stream);
  // What the sink gave, in order, from the first pulled sample on.
  std::vector<int16_t> given(static_cast<size_t>(sink->_pulls) * 480);
  for (size_t i = 0; i < given.size(); ++i)
    given[i] = static_cast<int16_t>(i);
  const auto first = std::find(played.begin(), played.end(), int16_t{1});
  ASSERT_NE(played.end(), first);
  const std::vector<int16_t> tail(first - 1, played.end());
  ASSERT_LE(tail.size(), given.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), given.begin()));
  NSDictionary* report = [stream getReportStats];
  EXPECT_TRUE([[report objectForKey:@"stream_name"] isEqual:@"remote"]);
  EXPECT_TRUE([[report objectForKey:@"dec_output_gain"] isEqual:@"1.000000"]);
  EXPECT_EQ(0, [engine_ releaseOutputStream:stream]);
}

TEST_F(AudioEngineStreamsTest, ReleasedStreamsGiveTheirNoStreamResults) {
  ObjcBridgeScope scope;
  VexoAudioInputStream* input = [engine_ createInputStream:nil];
  VexoAudioOutputStream* output = [engine_ createOutputStream:@"out"];
  VexoAudioAuxStream* aux = [engine_ createAuxStream:@"aux"];
  EXPECT_TRUE([[input getName] isEqual:@""]);
  EXPECT_TRUE([[aux getName] isEqual:@"aux"]);
  EXPECT_NE(0u, [output getId]);
  ExpectNoStreamResults(input);
  ExpectNoStreamResults(output);
  ExpectNoStreamResults(aux);
  EXPECT_EQ(-1, [input setMute:YES]);
  EXPECT_EQ(-1, [input setValue:10001 Value:[NSNumber numberWithBool:YES]]);
  EXPECT_EQ(nil, [input getValue:10001]);
  EXPECT_EQ(-1, [output setMute:YES]);
  EXPECT_EQ(-1, [aux pauseStream]);
  char samples[4] = {0};
  VexoAudioStreamBuffer* buffer = [VexoAudioStreamBuffer alloc];
  [buffer initWithComponents:samples format:Pcm48kMono()];
  buffer.length = 4;
  EXPECT_EQ(-1, [aux pushAudioFrame:buffer]);
  [buffer release];
}

TEST_F(AudioEngineStreamsTest, EverySinkAdapterGoesAtReleaseStream) {
  const int64_t adapters = LiveAdapterCountForTesting();
  {
    ObjcBridgeScope scope;
    VexoTestPullSink* sink = [[[VexoTestPullSink alloc] init] autorelease];
    VexoAudioInputStream* input = [engine_ createInputStream:@"in"];
    VexoAudioOutputStream* output = [engine_ createOutputStream:@"out"];
    VexoAudioAuxStream* aux = [engine_ createAuxStream:@"aux"];
    for (int i = 0; i < 3; ++i) {
      [input setSinkDelegate:nil];
      [output setSinkDelegate:sink];
      [aux setSinkDelegate:sink];
    }
    EXPECT_EQ(adapters + 9, LiveAdapterCountForTesting());
    [engine_ releaseInputStream:input];
    [engine_ releaseOutputStream:output];
    [engine_ releaseAuxStream:aux];
    EXPECT_EQ(adapters, LiveAdapterCountForTesting());
  }
  // The adapters held the stream objects; with them gone the objects go
  // with the autorelease pool (TearDown checks the counts).
}

// A stream the application never released gives its engine stream and
// engine reference back when it goes.
TEST_F(AudioEngineStreamsTest, AForgottenStreamGivesItsEngineReferenceBack) {
  const int32_t references = rig::EngineReferences();
  {
    ObjcBridgeScope scope;
    [engine_ createInputStream:@"forgotten"];
    [engine_ createAuxStream:@"forgotten"];
    EXPECT_GT(rig::EngineReferences(), references);
  }
  EXPECT_EQ(references, rig::EngineReferences());
}

TEST_F(AudioEngineStreamsTest, FormatsTheEngineCannotTakeAreRefused) {
  ObjcBridgeScope scope;
  VexoAudioInputStream* input = [engine_ createInputStream:@"in"];
  VexoAudioOutputStream* output = [engine_ createOutputStream:@"out"];
  // The engine's checks: rates and channel counts for both kinds, the
  // bitrate for input streams only.
  struct {
    int rate;
    int channels;
    int bitrate;
    int want_input;
    int want_output;
  } cases[] = {
      {48000, 1, 256000, 0, 0},  {16000, 2, 64000, 0, 0},
      {12345, 1, 64000, -2, -2}, {48000, 3, 64000, -2, -2},
      {48000, 0, 64000, -2, -2}, {-8000, 1, 64000, -2, -2},
      {48000, 1, 100, -2, 0},
  };
  for (const auto& c : cases) {
    VexoAudioStreamFormat* format = Pcm48kMono();
    format.sampleRate = c.rate;
    format.channelNum = c.channels;
    format.bitrateBps = c.bitrate;
    EXPECT_EQ(c.want_input, [input setStreamFormat:format])
        << c.rate << " " << c.channels << " " << c.bitrate;
    EXPECT_EQ(c.want_output, [output setStreamFormat:format])
        << c.rate << " " << c.channels << " " << c.bitrate;
  }
  EXPECT_EQ(-1, [input setStreamFormat:nil]);
  [engine_ releaseInputStream:input];
  [engine_ releaseOutputStream:output];
}

TEST_F(AudioEngineStreamsTest, OptionKeysOfTheStreams) {
  ObjcBridgeScope scope;
  VexoAudioInputStream* input = [engine_ createInputStream:@"in"];
  VexoAudioOutputStream* output = [engine_ createOutputStream:@"out"];
  VexoAudioAuxStream* aux = [engine_ createAuxStream:@"aux"];
  EXPECT_EQ(-2, [input setValue:10003 Value:[NSNumber numberWithBool:YES]]);
  EXPECT_EQ(0, [input setValue:10005 Value:[NSNumber numberWithBool:YES]]);
  EXPECT_EQ(nil, [input getValue:10005]);
  EXPECT_EQ(nil, [input getValue:10003]);
  EXPECT_EQ(0, [input setValue:10001 Value:[NSNumber numberWithBool:YES]]);
  EXPECT_TRUE([[input getValue:10001] boolValue]);
  EXPECT_EQ(-2, [output setValue:30003 Value:[NSNumber numberWithBool:YES]]);
  EXPECT_EQ(nil, [output getValue:30003]);
  EXPECT_EQ(-2, [aux setValue:20010 Value:[NSNumber numberWithInt:1]]);
  EXPECT_EQ(nil, [aux getValue:20010]);
  EXPECT_EQ(0, [aux setValue:20003 Value:[NSNumber numberWithInt:50]]);
  EXPECT_EQ(50, [[aux getValue:20003] intValue]);
  EXPECT_EQ(0, [aux setValue:20001 Value:[NSNumber numberWithBool:YES]]);
  EXPECT_EQ(1, [[aux getValue:20001] intValue]);
  [engine_ releaseInputStream:input];
  [engine_ releaseOutputStream:output];
  [engine_ releaseAuxStream:aux];
}

TEST_F(AudioEngineStreamsTest, BadPushedFramesNeverReachTheEngine) {
  ObjcBridgeScope scope;
  VexoAudioAuxStream* aux = [engine_ createAuxStream:@"aux"];
  VexoAudioStreamFormat* stereo = Pcm48kMono();
  stereo.channelNum = 2;
  char samples[8] = {0};
  struct {
    char* data;
    int length;
    int want;
  } cases[] = {
      {nullptr, 8, -1},
      {samples, 0, -1},
      {samples, -4, -1},
      {samples, 3, -1},
      // A good block reaches the engine, which has no source yet (10001).
      {samples, 8, 10001},
  };
  for (const auto& c : cases) {
    VexoAudioStreamBuffer* buffer = [VexoAudioStreamBuffer alloc];
    [buffer initWithComponents:c.data format:stereo];
    buffer.length = c.length;
    EXPECT_EQ(c.want, [aux pushAudioFrame:buffer]) << c.length;
    [buffer release];
  }
  EXPECT_EQ(-1, [aux pushAudioFrame:nil]);
  EXPECT_EQ(-1, [engine_ releaseAuxStream:nil]);
  [engine_ releaseAuxStream:aux];
}

TEST_F(AudioEngineStreamsTest, PullAdaptersCopyBackWhatTheDelegateSet) {
  ObjcBridgeScope scope;
  VexoTestPullSink* sink = [[[VexoTestPullSink alloc] init] autorelease];
  sink->_samples = 4;
  sink->_setLength = YES;
  VexoAudioOutputStream* stream = [engine_ createOutputStream:@"o"];
  VexoAudioOutputSinkApple* adapter =
      NewOutputSinkAdapter(MakeOutputSinkTarget(stream, sink));
  int16_t out[8] = {0};
  BlockValues block;
  block.data = reinterpret_cast<char*>(out);
  EXPECT_EQ(0, CallAdapterForTesting(adapter, &block, sizeof(out)));
  EXPECT_EQ(8, block.length);
  EXPECT_EQ(48000, block.format.sample_rate);
  EXPECT_EQ(10000, block.format.codec_type);
  EXPECT_EQ(3, out[3]);
  // A delegate that does not set the length gives the previous one.
  sink->_setLength = NO;
  sink->_samples = 2;
  block.length = 0;
  EXPECT_EQ(0, CallAdapterForTesting(adapter, &block, sizeof(out)));
  EXPECT_EQ(8, block.length);
  EXPECT_EQ(2u, block.timestamp);
  // A claimed length beyond the offered room is cut to it.
  sink->_setLength = YES;
  sink->_samples = 8;
  EXPECT_EQ(0, CallAdapterForTesting(adapter, &block, 6));
  EXPECT_EQ(6, block.length);
  DeleteOutputSinkAdapter(adapter);

  // Nil delegates: 0 and nothing copied.
  VexoAudioOutputSinkApple* empty =
      NewOutputSinkAdapter(MakeOutputSinkTarget(stream, nil));
  BlockValues untouched;
  untouched.data = reinterpret_cast<char*>(out);
  untouched.length = 5;
  EXPECT_EQ(0, CallAdapterForTesting(empty, &untouched, sizeof(out)));
  EXPECT_EQ(5, untouched.length);
  DeleteOutputSinkAdapter(empty);
  VexoAudioInputSinkApple* input_sink =
      NewInputSinkAdapter(MakeInputSinkTarget(stream, nil));
  EXPECT_EQ(0, CallAdapterForTesting(input_sink, untouched));
  DeleteInputSinkAdapter(input_sink);
  [engine_ releaseOutputStream:stream];
}

TEST_F(AudioEngineStreamsTest, MixingNotificationsNeedTheirExactSelectors) {
  ObjcBridgeScope scope;
  VexoAudioAuxStream* aux = [engine_ createAuxStream:@"aux"];
  VexoTestPullSink* sink = [[[VexoTestPullSink alloc] init] autorelease];
  VexoAudioAuxSinkApple* adapter =
      NewAuxSinkAdapter(MakeAuxSinkTarget(aux, sink));
  CallMixingForTesting(adapter, true);
  CallMixingForTesting(adapter, false);
  CallMixingForTesting(adapter, false);
  EXPECT_EQ(1, sink->_begins);
  EXPECT_EQ(2, sink->_ends);
  DeleteAuxSinkAdapter(adapter);
  VexoTestWrongMixingSink* wrong =
      [[[VexoTestWrongMixingSink alloc] init] autorelease];
  VexoAudioAuxSinkApple* wrong_adapter =
      NewAuxSinkAdapter(MakeAuxSinkTarget(aux, wrong));
  CallMixingForTesting(wrong_adapter, true);
  EXPECT_EQ(0, wrong->_calls);
  DeleteAuxSinkAdapter(wrong_adapter);
  [engine_ releaseAuxStream:aux];
}

}  // namespace
}  // namespace objc_audio
}  // namespace vexo
