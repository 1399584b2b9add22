#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_audio_processor.h"

// Answers only onRecordAudioFrame: and processAudioFrame: (with -1), and
// counts what reaches it.
@interface VexoAudioFramesTestObserver : NSObject {
 @public
  int _records;
  int _processed;
}
@end

@implementation VexoAudioFramesTestObserver
- (void)onRecordAudioFrame:(VexoRTCAudioFrame*)frame {
  ++_records;
}
- (int)processAudioFrame:(VexoRTCAudioFrame*)frame {
  ++_processed;
  return -1;
}
@end

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

std::string Format(const AudioFormat& format) {
  return std::to_string(format.sample_rate) + "/" +
         std::to_string(format.channel);
}

// Keeps the bridges it is given and writes formats into its lines.
class AudioFramesRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  IAudioFrameObserver* observer = nullptr;
  IAudioProcessor* processor = nullptr;
  IAudioFrameProcessor* frame_processor = nullptr;

  void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                AudioFormat format) override {
    Note("enableAudioFrameCallback " + std::to_string(method) + " " +
         Format(format));
  }
  bool registerAudioFrameObserver(IAudioFrameObserver* o) override {
    if (o)
      observer = o;
    Note(std::string("registerAudioFrameObserver ") + (o ? "bridge" : "null"));
    return false;
  }
  int registerLocalAudioProcessor(IAudioProcessor* p,
                                  AudioFormat format) override {
    if (p)
      processor = p;
    Note(std::string("registerLocalAudioProcessor ") + (p ? "bridge" : "null") +
         " " + Format(format));
    return -1;
  }
  void registerAudioProcessor(IAudioFrameProcessor* p) override {
    if (p)
      frame_processor = p;
    Note(std::string("registerAudioProcessor ") + (p ? "bridge" : "null"));
  }
  int enableAudioProcessor(AudioProcessorMethod method,
                           AudioFormat format) override {
    Note("enableAudioProcessor " + std::to_string(method) + " " +
         Format(format));
    return 0;
  }
};

// A 10 ms mono frame of silence at 16 kHz, released with the holder.
struct SilentFrame {
  SilentFrame() {
    AudioFrameBuilder builder;
    builder.sample_rate = 16000;
    builder.channel = 1;
    builder.data = samples;
    builder.data_size = sizeof(samples);
    frame = buildAudioFrame(&builder);
  }
  ~SilentFrame() {
    if (frame)
      frame->release();
  }
  uint8_t samples[320] = {};
  IAudioFrame* frame = nullptr;
};

class VexoDarEvuroAudioFramesTest : public ::testing::Test {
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
  AudioFramesRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroAudioFramesTest, CallbackMethodsAndFormats) {
  VexoRTCAudioFormat* format = [[[VexoRTCAudioFormat alloc] init] autorelease];
  format.sampleRate = 48000;
  format.channel = 2;
  [video_ enableAudioFrameCallback:1 format:format];
  [video_ enableAudioFrameCallback:0 format:nil];
  [video_ disableAudioFrameCallback:3];
  [video_ disableAudioFrameCallback:4];
  [video_ disableAudioFrameCallback:-1];
  [video_ enableAudioProcessor:2 audioFormat:nil];
  [video_ disableAudioProcessor:2];
  EXPECT_EQ(
      engine_.Calls(),
      (Calls{"enableAudioFrameCallback 1 48000/2",
             "enableAudioFrameCallback 0 -1/-1", "disableAudioFrameCallback 3",
             "enableAudioProcessor 2 -1/-1", "disableAudioProcessor 2"}));
}

TEST_F(VexoDarEvuroAudioFramesTest, OneBridgeServesTheLatestObserver) {
  VexoAudioFramesTestObserver* first =
      [[[VexoAudioFramesTestObserver alloc] init] autorelease];
  VexoAudioFramesTestObserver* second =
      [[[VexoAudioFramesTestObserver alloc] init] autorelease];
  EXPECT_TRUE([video_ setAudioFrameObserver:nil]);
  EXPECT_TRUE([video_ setAudioFrameObserver:(id)first]);
  IAudioFrameObserver* bridge = engine_.observer;
  ASSERT_NE(bridge, nullptr);
  EXPECT_TRUE([video_ setAudioFrameObserver:(id)second]);
  EXPECT_EQ(engine_.observer, bridge);
  EXPECT_EQ(engine_.Calls(), (Calls{"registerAudioFrameObserver null",
                                    "registerAudioFrameObserver bridge",
                                    "registerAudioFrameObserver bridge"}));
  SilentFrame frame;
  ASSERT_NE(frame.frame, nullptr);
  bridge->onRecordAudioFrame(*frame.frame);
  bridge->onPlaybackAudioFrame(*frame.frame);  // not answered: dropped
  EXPECT_EQ(first->_records, 0);
  EXPECT_EQ(second->_records, 1);
}

TEST_F(VexoDarEvuroAudioFramesTest, ProcessorsAnswerZeroWhateverTheyReturn) {
  VexoAudioFramesTestObserver* processor =
      [[[VexoAudioFramesTestObserver alloc] init] autorelease];
  VexoRTCAudioFormat* format = [[[VexoRTCAudioFormat alloc] init] autorelease];
  format.sampleRate = 16000;
  format.channel = 1;
  // The engine's -1 is not passed on.
  EXPECT_TRUE([video_ registerLocalAudioProcessor:(id)processor format:format]);
  EXPECT_TRUE([video_ registerAudioProcessor:(id)processor]);
  EXPECT_TRUE([video_ registerAudioProcessor:nil]);
  EXPECT_EQ(
      engine_.Calls(),
      (Calls{"registerLocalAudioProcessor bridge 16000/1",
             "registerAudioProcessor bridge", "registerAudioProcessor null"}));
  ASSERT_NE(engine_.processor, nullptr);
  SilentFrame frame;
  ASSERT_NE(frame.frame, nullptr);
  EXPECT_EQ(engine_.processor->processAudioFrame(*frame.frame), 0);
  EXPECT_EQ(processor->_processed, 1);
  EXPECT_EQ([video_ processAudioFrame:nil], 0);
  EXPECT_EQ(processor->_processed, 2);
}

TEST(VexoDarEvuroAudioFramesNoEngineTest, NoEngineStoresNothing) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  VexoAudioFramesTestObserver* observer =
      [[[VexoAudioFramesTestObserver alloc] init] autorelease];
  EXPECT_FALSE([video setAudioFrameObserver:(id)observer]);
  EXPECT_FALSE([video registerLocalAudioProcessor:(id)observer format:nil]);
  EXPECT_FALSE([video registerAudioProcessor:(id)observer]);
  EXPECT_EQ(video.audioFrameObserverDelegate, nil);
  EXPECT_EQ(video.audioProcessorDelegate, nil);
  EXPECT_EQ(video.audioFrameProcessorDelegate, nil);
}

}  // namespace
}  // namespace vexo
