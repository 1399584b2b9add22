// The engine kit's older audio mixing methods against the recording double
// of the game engine, and the pushed mix stream against the real engine.
#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "tests/sdk/objc/engine_kit_engine_seam.h"
#include "tests/sdk/objc/recording_rtc_engine.h"

namespace vexo {
namespace {

using Calls = std::vector<std::string>;
using objc_test::RecordingRtcEngine;

class KitMixingEngine : public RecordingRtcEngine {
 public:
  void enableExternalAudioDevice(
      const vexortc::AudioFormat& recording,
      const vexortc::AudioFormat& playback) override {
    Note(Line("enableExternalAudioDevice", Arg(recording.sample_rate),
              Arg(recording.channel), Arg(playback.sample_rate),
              Arg(playback.channel)));
  }
};

struct MixingCase {
  const char* name;
  std::function<int64_t(VexoRTCEngineKit*)> call;
  Calls expected;
  int64_t result;
};

class EngineKitAudioMixingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit_ = [[VexoRTCEngineKit alloc] init];
    [kit_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [kit_ useEngineForTesting:nullptr];
    ObjcBridgeScope scope;
    [kit_ release];
  }
  KitMixingEngine engine_;
  VexoRTCEngineKit* kit_ = nil;
};

TEST_F(EngineKitAudioMixingTest, ConversionsAndResults) {
  using K = VexoRTCEngineKit*;
  static int16_t pcm[960 * 2] = {};
  const std::vector<MixingCase> cases = {
      {"start mixing",
       [](K k) {
         return [k startAudioMixing:@"/a.wav" loopback:YES replace:NO cycle:-1];
       },
       {"startAudioMixing /a.wav 1 0 -1"},
       0},
      {"stop mixing swallows -1",
       [](K k) { return [k stopAudioMixing]; },
       {"stopAudioMixing"},
       0},
      {"volume",
       [](K k) { return [k adjustAudioMixingVolume:150]; },
       {"adjustAudioMixingVolume 150"},
       0},
      {"duration",
       [](K k) { return [k getAudioMixingDuration]; },
       {"getAudioMixingDuration"},
       4200},
      {"position",
       [](K k) { return [k setAudioMixingPosition:300]; },
       {"setAudioMixingPosition 300"},
       0},
      {"effect loopback YES passes 1",
       [](K k) {
         return [k playEffect:7
                     filePath:@"/e.wav"
                     loopback:YES
                        cycle:3
                   withVolume:80];
       },
       {"playEffect 7 /e.wav 1 3 80"},
       0},
      {"preload",
       [](K k) { return [k preloadEffect:8 filePath:@"/p.wav"]; },
       {"preloadEffect 8 /p.wav"},
       0},
      {"effect volume",
       [](K k) { return [k setVolumeOfEffect:7 withVolume:50]; },
       {"setVolumeOfEffect 7 50"},
       0},
      {"get effect volume",
       [](K k) { return [k getEffectVolume:7]; },
       {"getEffectVolume 7"},
       90},
      {"unload all",
       [](K k) { return [k unloadAllEffects]; },
       {"unloadAllEffects"},
       0},
      {"external device",
       [](K k) {
         VexoRTCAudioFormat* rec =
             [[[VexoRTCAudioFormat alloc] init] autorelease];
         rec.sampleRate = 48000;
         rec.channel = 2;
         [k enableExternalAudioDevice:rec playbackFormat:nil];
         return 0;
       },
       {"enableExternalAudioDevice 48000 2 -1 -1"},
       0},
      {"playout mix stream",
       [](K k) {
         return [k setAudioPlayoutMixStream:YES sampleRate:48000 channelNum:2];
       },
       {"setAudioPlayoutMixStream 1 48000 2"},
       1},
      {"push",
       [](K k) { return [k pushAudioMixingStreamData:pcm frameNum:480]; },
       {"getAudioMixingStreamCachedFrameNum",
        "pushAudioMixingStreamData ptr 480"},
       1},
      {"push negative count refused",
       [](K k) { return [k pushAudioMixingStreamData:pcm frameNum:-1]; },
       {},
       0},
      {"push null data refused",
       [](K k) { return [k pushAudioMixingStreamData:nullptr frameNum:480]; },
       {},
       0},
  };
  engine_.SetAnswer("stopAudioMixing", -1);
  engine_.SetAnswer("getAudioMixingDuration", 4200);
  engine_.SetAnswer("getEffectVolume", 90);
  for (const MixingCase& c : cases) {
    ObjcBridgeScope scope;
    engine_.ClearCalls();
    EXPECT_EQ(c.result, c.call(kit_)) << c.name;
    EXPECT_EQ(c.expected, engine_.Calls()) << c.name;
  }
}

// No mixing object (a negative cached-frame count): the push answers NO and
// pushes nothing.
TEST_F(EngineKitAudioMixingTest, PushWithoutMixingObjectAnswersNo) {
  ObjcBridgeScope scope;
  int16_t pcm[4] = {};
  engine_.SetAnswer("getAudioMixingStreamCachedFrameNum", -1);
  EXPECT_FALSE([kit_ pushAudioMixingStreamData:pcm frameNum:2]);
  EXPECT_EQ((Calls{"getAudioMixingStreamCachedFrameNum"}), engine_.Calls());
}

TEST(EngineKitAudioMixingNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
  int16_t pcm[4] = {};
  EXPECT_EQ(0, [kit getAudioMixingDuration]);
  EXPECT_EQ(0, [kit getEffectVolume:1]);
  EXPECT_EQ(0, [kit getAudioMixingStreamCachedFrameNum]);
  EXPECT_FALSE([kit pushAudioMixingStreamData:pcm frameNum:2]);
  EXPECT_FALSE([kit setAudioPlayoutMixStream:YES
                                  sampleRate:48000
                                  channelNum:2]);
  [kit disableExternalAudioDevice];
}

// The real engine: a push reaches the engine's mix stream once it is
// enabled; its answer follows the engine's mixing object.
TEST(EngineKitAudioMixingEngineTest, PushReachesTheEngine) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit =
      [[[VexoRTCEngineKit alloc] initWithAppId:@"kit-app"
                                      delegate:nil
                                    parameters:nil] autorelease];
  ASSERT_NE(nullptr, [kit rtcEngine]);
  EXPECT_TRUE([kit setAudioPlayoutMixStream:YES sampleRate:48000 channelNum:2]);
  std::vector<int16_t> pcm(480 * 2, 100);
  const int cached = [kit getAudioMixingStreamCachedFrameNum];
  EXPECT_EQ(cached >= 0 ? YES : NO, [kit pushAudioMixingStreamData:pcm.data()
                                                          frameNum:480]);
  EXPECT_FALSE([kit pushAudioMixingStreamData:pcm.data() frameNum:-480]);
}

}  // namespace
}  // namespace vexo
