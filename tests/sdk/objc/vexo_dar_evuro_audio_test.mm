#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

// Writes the level report record and the external frames it receives into
// its call lines; a pulled frame gets the octets 0x5a.
class AudioRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) override {
    Note("enableAudioPropertiesReport " + std::to_string(config.interval) +
         " " + std::to_string(config.enable_spectrum) + " " +
         std::to_string(config.enable_vad));
  }
  int pushExternalAudioFrame(IAudioFrame* frame) override {
    Note("pushExternalAudioFrame " + Frame(frame));
    pushed_first = frame->data() ? frame->data()[0] : -1;
    return static_cast<int>(Answer("pushExternalAudioFrame"));
  }
  int pullExternalAudioFrame(IAudioFrame* frame) override {
    Note("pullExternalAudioFrame " + Frame(frame));
    memset(frame->data(), 0x5a, frame->dataSize());
    return static_cast<int>(Answer("pullExternalAudioFrame"));
  }
  int pushed_first = -1;

 private:
  static std::string Frame(IAudioFrame* frame) {
    return std::to_string(frame->sampleRate()) + " " +
           std::to_string(frame->channel()) + " " +
           std::to_string(frame->dataSize());
  }
};

class VexoDarEvuroAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }
  VexoRTCAudioFrame* Frame(NSData* buffer,
                           int32_t samples,
                           NSInteger channels,
                           NSInteger rate) {
    VexoRTCAudioFrame* frame = [[[VexoRTCAudioFrame alloc] init] autorelease];
    frame.buffer = buffer;
    frame.samples = samples;
    frame.channel = channels;
    frame.sampleRate = rate;
    return frame;
  }

  ObjcBridgeScope scope_;
  AudioRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroAudioTest, ForwardersMapTheirArguments) {
  struct Case {
    void (^call)(VexoDAREvuro*);
    const char* reaches;
  } cases[] = {{^(VexoDAREvuro* v){
      [v startAudioCapture];
}
, "startAudioCapture"
}
, {^(VexoDAREvuro* v){
      [v stopAudioCapture];
}
, "stopAudioCapture"
}
, {^(VexoDAREvuro* v){
      [v setAudioScenario:4];
}
, "setAudioScenario 4"
}
, {^(VexoDAREvuro* v){
      [v setAudioScenario:5];
}
, "setAudioScenario 0"
}
, {^(VexoDAREvuro* v){
      [v setAudioScenario:0];
}
, "setAudioScenario 0"
}
, {^(VexoDAREvuro* v){
      [v setAudioProfile:3];
}
, "setAudioProfile 3"
}
, {^(VexoDAREvuro* v){
      [v setAudioProfile:4];
}
, "setAudioProfile 0"
}
, {^(VexoDAREvuro* v){
      [v setVoiceChangerType:5];
}
, "setVoiceChangerType 5"
}
, {^(VexoDAREvuro* v){
      [v setVoiceChangerType:-1];
}
, "setVoiceChangerType 0"
}
, {^(VexoDAREvuro* v){
      [v setVoiceReverbType:1];
}
, "setVoiceReverbType 1"
}
, {^(VexoDAREvuro* v){
      [v setVoiceReverbType:6];
}
, "setVoiceReverbType 0"
}
, {^(VexoDAREvuro* v){
      [v setPlaybackVolume:0x100000064];
}
, "setPlaybackVolume 100"
}
, {^(VexoDAREvuro* v){
      [v setEarMonitorMode:1];
}
, "setEarMonitorMode 1"
}
, {^(VexoDAREvuro* v){
      [v setEarMonitorMode:2];
}
, "setEarMonitorMode 0"
}
, {^(VexoDAREvuro* v){
      [v setEarMonitorVolume:70];
}
, "setEarMonitorVolume 70"
}
, {^(VexoDAREvuro* v){
      [v setRemoteAudioPlaybackVolume:@"r" remoteUid:@"u" playVolume:33];
}
, "setRemoteAudioPlaybackVolume r u 33"
}
, {^(VexoDAREvuro* v){
      [v setRemoteAudioPlaybackVolume:nil remoteUid:nil playVolume:1];
}
, "setRemoteAudioPlaybackVolume (null) (null) 1"
}
, {^(VexoDAREvuro* v){
      [v enableVocalInstrumentBalance:YES];
}
, "enableVocalInstrumentBalance 1"
}
, {^(VexoDAREvuro* v){
      [v enablePlaybackDucking:NO];
}
, "enablePlaybackDucking 0"
}
, {^(VexoDAREvuro* v){
      [v setLocalVoicePitch:-3];
}
, "setLocalVoicePitch -3"
}
, {^(VexoDAREvuro* v){
      [v muteAudioPlayback:1];
}
, "muteAudioPlayback 1"
}
, {^(VexoDAREvuro* v){
      [v muteAudioPlayback:2];
}
, "muteAudioPlayback 0"
}
, {^(VexoDAREvuro* v){
      [v enableExternalSoundCard:YES];
}
, "enableExternalSoundCard 1"
}
, {^(VexoDAREvuro* v){
      [v enableAudioPropertiesReport:nil];
}
, "enableAudioPropertiesReport 0 0 0"
}
,
}
;
for (const Case& c : cases) {
  engine_.ClearCalls();
  c.call(video_);
  EXPECT_EQ(engine_.Calls(), (Calls{c.reaches})) << c.reaches;
}
VexoRTCAudioPropertiesConfig* config =
    [[[VexoRTCAudioPropertiesConfig alloc] init] autorelease];
config.interval = 300;
config.enable_vad = YES;
engine_.ClearCalls();
[video_ enableAudioPropertiesReport:config];
EXPECT_EQ(engine_.Calls(), (Calls{"enableAudioPropertiesReport 300 0 1"}));
}

TEST_F(VexoDarEvuroAudioTest, PlaybackDeviceAndRoutesCheckTheirRanges) {
  engine_.SetAnswer("setAudioPlaybackDevice", -8);
  engine_.SetAnswer("setAudioRoute", 6);
  engine_.SetAnswer("setDefaultAudioRoute", -4);
  struct Case {
    int (^call)(VexoDAREvuro*);
    int result;
    const char* reaches;  // "" for no engine call
  } cases[] = {{^(VexoDAREvuro* v){
      return [v setAudioPlaybackDevice:1];
}
, -1, ""
}
, {^(VexoDAREvuro* v){
      return [v setAudioPlaybackDevice:2];
}
, 0, "setAudioPlaybackDevice 2"
}
, {^(VexoDAREvuro* v){
      return [v setAudioPlaybackDevice:3];
}
, 0, "setAudioPlaybackDevice 3"
}
, {^(VexoDAREvuro* v){
      return [v setAudioRoute:5];
}
, 6, "setAudioRoute 5"
}
, {^(VexoDAREvuro* v){
      return [v setAudioRoute:0];
}
, -1, ""
}
, {^(VexoDAREvuro* v){
      return [v setDefaultAudioRoute:1];
}
, -4, "setDefaultAudioRoute 1"
}
, {^(VexoDAREvuro* v){
      return [v setDefaultAudioRoute:6];
}
, -1, ""
}
,
}
;
for (const Case& c : cases) {
  engine_.ClearCalls();
  EXPECT_EQ(c.call(video_), c.result) << c.reaches;
  const Calls expected =
      std::string(c.reaches).empty() ? Calls{} : Calls{c.reaches};
  EXPECT_EQ(engine_.Calls(), expected) << c.reaches;
}
struct Route {
  int engine;
  NSInteger result;
} routes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 4}, {0, 3}, {9, 3}, {-1, 3}};
for (const Route& r : routes) {
  engine_.SetAnswer("getAudioRoute", r.engine);
  EXPECT_EQ([video_ getAudioRoute], r.result) << r.engine;
}
engine_.SetAnswer("setAudioSourceType", -2);
engine_.SetAnswer("setAudioRenderType", 3);
engine_.ClearCalls();
EXPECT_EQ([video_ setAudioSourceType:0], -2);
EXPECT_EQ([video_ setAudioRenderType:1], 3);
EXPECT_EQ(engine_.Calls(),
          (Calls{"setAudioSourceType 0", "setAudioRenderType 1"}));
}

TEST_F(VexoDarEvuroAudioTest, PushCopiesAndPullWritesTheBuffer) {
  NSMutableData* samples = [NSMutableData dataWithLength:1920];
  static_cast<uint8_t*>([samples mutableBytes])[0] = 0x11;
  engine_.SetAnswer("pushExternalAudioFrame", 1);
  EXPECT_EQ([video_ pushExternalAudioFrame:Frame(samples, 480, 2, 48000)], 0);
  EXPECT_EQ(engine_.pushed_first, 0x11);
  engine_.SetAnswer("pushExternalAudioFrame", 0);
  EXPECT_EQ([video_ pushExternalAudioFrame:Frame(samples, 480, 2, 48000)], -1);

  NSMutableData* out = [NSMutableData dataWithLength:320];
  engine_.SetAnswer("pullExternalAudioFrame", 1);
  EXPECT_EQ([video_ pullExternalAudioFrame:Frame(out, 160, 1, 16000)], 0);
  EXPECT_EQ(static_cast<const uint8_t*>([out bytes])[0], 0x5a);
  EXPECT_EQ(static_cast<const uint8_t*>([out bytes])[319], 0x5a);
  EXPECT_EQ(engine_.Calls(), (Calls{"pushExternalAudioFrame 48000 2 1920",
                                    "pushExternalAudioFrame 48000 2 1920",
                                    "pullExternalAudioFrame 16000 1 320"}));
}

TEST_F(VexoDarEvuroAudioTest, ShortOrEmptyFramesAreRefusedUnread) {
  NSMutableData* short_buffer = [NSMutableData dataWithLength:1919];
  NSMutableData* buffer = [NSMutableData dataWithLength:1920];
  VexoRTCAudioFrame* frames[] = {
      Frame(nil, 480, 2, 48000),      Frame(short_buffer, 480, 2, 48000),
      Frame(buffer, 0, 2, 48000),     Frame(buffer, 480, 0, 48000),
      Frame(buffer, -480, -2, 48000),
  };
  for (VexoRTCAudioFrame* frame : frames) {
    EXPECT_EQ([video_ pushExternalAudioFrame:frame], -1);
    EXPECT_EQ([video_ pullExternalAudioFrame:frame], -1);
  }
  EXPECT_EQ([video_ pushExternalAudioFrame:nil], -1);
  EXPECT_TRUE(engine_.Calls().empty())
      << ::testing::PrintToString(engine_.Calls());
}

TEST(VexoDarEvuroAudioNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  [video startAudioCapture];
  [video setAudioScenario:1];
  EXPECT_EQ([video setAudioPlaybackDevice:2], 0);
  EXPECT_EQ([video setAudioPlaybackDevice:1], -1);
  EXPECT_EQ([video setAudioRoute:1], -1);
  EXPECT_EQ([video setDefaultAudioRoute:1], -1);
  EXPECT_EQ([video getAudioRoute], -1);
  EXPECT_EQ([video setAudioSourceType:0], 0);
  EXPECT_EQ([video setAudioRenderType:0], 0);
  EXPECT_EQ([video pushExternalAudioFrame:nil], 0);
  EXPECT_EQ([video pullExternalAudioFrame:nil], 0);
}

}  // namespace
}  // namespace vexo
