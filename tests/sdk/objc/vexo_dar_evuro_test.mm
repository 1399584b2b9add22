#include "sdk/objc/vexo_dar_evuro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_audio_wrappers.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/fake_event_delegates.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_version.h"

namespace vexo {
namespace {

using Calls = std::vector<std::string>;
using objc_test::RecordingDarEvuro;

bool HasCall(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Runs everything the engine posted to its callback queue so far.
void DrainCallbacks(vexortc::IDAREvuro* engine) {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, engine);
  ASSERT_TRUE(context);
  EngineContextRef ref(context->engine_id());
  std::shared_ptr<EventHandlerManager> manager = GetEventHandlerManager(ref);
  ASSERT_TRUE(manager);
  manager->callback_queue()->PostTaskAndWait(VEXO_FROM_HERE, [] {});
}

// Waits (at most 10 s) until `delegate` recorded a call starting with
// `prefix`; the engine's callback queue is drained on every look.
bool WaitForCallStartingWith(VexoFakeEventDelegate* delegate,
                             const std::string& prefix,
                             vexortc::IDAREvuro* engine) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    DrainCallbacks(engine);
    for (const std::string& call : [delegate calls]) {
      if (call.rfind(prefix, 0) == 0)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Waits until earlier asynchronous work on the engine message queue ran.
void DrainEngineMsgQueue() {
  RunOnEngineMsgQueue(
      ^{
      },
      true);
}

// The mixing manager of the detach test: answers 77 for the duration.
class DurationMixingManager : public vexortc::IAudioMixingManager {
 public:
  void startAudioMixing(int,
                        const char*,
                        const vexortc::AudioMixingConfig&) override {}
  void stopAudioMixing(int) override {}
  void pauseAudioMixing(int) override {}
  void resumeAudioMixing(int) override {}
  void preloadAudioMixing(int, const char*) override {}
  void unloadAudioMixing(int) override {}
  void setAudioMixingVolume(int, int, vexortc::AudioMixingType) override {}
  int getAudioMixingDuration(int) override { return 77; }
  int getAudioMixingCurrentPosition(int) override { return 0; }
  void setAudioMixingPosition(int, int) override {}
  void setAudioMixingDualMonoMode(int,
                                  vexortc::AudioMixingDualMonoMode) override {}
  void setAudioMixingPitch(int, int) override {}
  int setAudioMixingPlaybackSpeed(int, int) override { return 0; }
  void setAudioMixingProgressInterval(int, int64_t) override {}
  void setAudioMixingLoudness(int, float) override {}
  void enableAudioMixingFrame(int, vexortc::AudioMixingType) override {}
  void disableAudioMixingFrame(int) override {}
  int pushAudioMixingFrame(int, vexortc::IAudioFrame*) override { return 0; }
  int getAudioTrackCount(int) override { return 0; }
  void selectAudioTrack(int, int) override {}
};

// ---- Class methods ----

TEST(VexoDarEvuroClassTest, VersionNumbersWeighTheFirstFourParts) {
  ObjcBridgeScope scope;
  struct Case {
    const char* text;
    uint64_t number;
  } cases[] = {
      {"3.45.114", 3045114000000ull},
      {"1.2", 1002000000000ull},
      {"1.2.3.4", 1002003000004ull},
      {"1.2.3.4.5", 1002003000004ull},  // the fifth part is ignored
      {"10a.2b.x", 10002000000000ull},  // leading digits only
      {"", 0},
      {"..7", 7000000ull},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SdkVersionNumber(c.text), c.number)
        << (c.text ? c.text : "(null)");
  }
  EXPECT_EQ([VexoDAREvuro getSdkVersionNum], SdkVersionNumber(getSDKVersion()));
  EXPECT_STREQ([[VexoDAREvuro getSdkVersion] UTF8String], getSDKVersion());
}

TEST(VexoDarEvuroClassTest, GitCommitIsFortyLowerCaseHexDigits) {
  ObjcBridgeScope scope;
  const std::string commit = [[VexoDAREvuro getGitCommit] UTF8String];
  ASSERT_EQ(commit.size(), 40u);
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos)
      << commit;
}

TEST(VexoDarEvuroClassTest, ExportsAnswerThroughTheClassMethods) {
  ObjcBridgeScope scope;
  for (NSInteger env :
       {NSInteger{1}, NSInteger{2}, NSInteger{5}, NSInteger{-1}})
    EXPECT_EQ([VexoDAREvuro setEnv:env], -1) << env;
  EXPECT_EQ([VexoDAREvuro setParameters:nil], -1);
  EXPECT_EQ([VexoDAREvuro setParameters:@"not json"], -1);
  EXPECT_EQ([VexoDAREvuro setParameters:@"{\"no.such.key\":1}"], -1);
  EXPECT_EQ([VexoDAREvuro setParameters:@"{}"], 0);
  EXPECT_STREQ([[VexoDAREvuro getErrorDescription:-1007] UTF8String],
               getErrorDescription(-1007));
  EXPECT_GT([[VexoDAREvuro getErrorDescription:-1007] length], 0u);
  [VexoDAREvuro setDeviceId:nil];  // no effect, no crash
}

TEST(VexoDarEvuroClassTest, HttpClientIsKeptAndNilCountsAsSet) {
  ObjcBridgeScope scope;
  [VexoDAREvuro setHttpClient:nil];
  EXPECT_TRUE([VexoDAREvuro isHttpClientSet]);
  EXPECT_EQ([VexoDAREvuro getHttpClient], nil);
  NSObject* client = [[[NSObject alloc] init] autorelease];
  [VexoDAREvuro setHttpClient:client];
  EXPECT_EQ([VexoDAREvuro getHttpClient], client);
  [VexoDAREvuro setHttpClient:nil];
  EXPECT_EQ([VexoDAREvuro getHttpClient], nil);
}

// ---- Instance helpers without engine ----

TEST(VexoDarEvuroTest, DefaultTokenIsBasicWithTheBase64OfTheIds) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  struct Case {
    NSString* appid;
    NSString* room;
    NSString* user;
    const char* token;
  } cases[] = {
      {@"a", @"b", @"c", "Basic YTpiOmM="},
      {@"", @"", @"", "Basic Ojo="},
      {nil, nil, nil, "Basic Ojo="},
      {@"app", @"room-1", @"u\u00e9", "Basic YXBwOnJvb20tMTp1w6k="},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ([[video getDefaultTokenWithAppid:c.appid
                                      ChannelName:c.room
                                           UserID:c.user] UTF8String],
                 c.token);
  }
}

TEST(VexoDarEvuroTest, ResetValueAndStoredState) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video clientRole], 0);
  video.localUid = @"u";
  video.channelName = @"r";
  video.nowClientRole = 2;
  video.transCoding = [[[VexoRTCLiveTranscoding alloc] init] autorelease];
  EXPECT_EQ([video clientRole], 2);
  [video resetValue];
  EXPECT_EQ(video.localUid, nil);
  EXPECT_EQ(video.channelName, nil);
  EXPECT_EQ(video.transCoding, nil);
  EXPECT_EQ([video clientRole], 1);
  EXPECT_NE(video.rtcRoomManager, nil);
  EXPECT_EQ([video.rtcRoomManager count], 0u);
}

TEST(VexoDarEvuroTest, WithoutEngineNothingReachesAnEngine) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video darEvuro], nullptr);
  EXPECT_EQ([video createRTCRoom:@"room"], nil);
  [video destroyRtcRoom:@"room"];
  [video destroyEngine];  // nothing
  [video destroyResource];
  [video destroyResource];  // nothing the second time
  EXPECT_EQ([video.rtcRoomManager count], 0u);
}

TEST(VexoDarEvuroTest, RefusedRoomIsNilAndNothingIsStored) {
  ObjcBridgeScope scope;
  RecordingDarEvuro engine;
  VexoDAREvuro* video = [[VexoDAREvuro alloc] init];
  [video useEngineForTesting:&engine];
  EXPECT_EQ([video createRTCRoom:@"room-x"], nil);
  EXPECT_EQ([video createRTCRoom:nil], nil);  // refused before the engine
  EXPECT_EQ(engine.Calls(), (Calls{"createRTCRoom room-x"}));
  EXPECT_EQ([video.rtcRoomManager count], 0u);
  [video destroyRtcRoom:nil];
  [video destroyRtcRoom:@"unknown"];
  DrainEngineMsgQueue();
  [video destroyResource];
  EXPECT_EQ([video darEvuro], nullptr);
  [video release];
}

TEST(VexoDarEvuroTest, TeardownDetachesTheMixingWrapper) {
  ObjcBridgeScope scope;
  RecordingDarEvuro engine;
  DurationMixingManager manager;
  VexoDAREvuro* video = [[VexoDAREvuro alloc] init];
  [video useEngineForTesting:&engine];
  VexoRTCAudioMixingManager* wrapper =
      [[VexoRTCAudioMixingManager alloc] initWithAudioMixingManager:&manager];
  video.audioMixingManager = wrapper;
  EXPECT_EQ([wrapper getAudioMixingDuration:1], 77);
  [video destroyResource];
  EXPECT_EQ(video.audioMixingManager, nil);
  // The application still holds the wrapper: it no longer reaches the
  // manager of the destroyed engine.
  EXPECT_EQ([wrapper getAudioMixingDuration:1], 0);
  [wrapper release];
  [video release];
}

// ---- With the process's engine (no server) ----

class VexoDarEvuroEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  }
  void TearDown() override {
    [VexoDAREvuro destroy];
    EXPECT_EQ([VexoDAREvuro sharedInstance], nil);
  }
};

TEST_F(VexoDarEvuroEngineTest, SharedRequestsGiveOneObjectAndTheLastDelegate) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* first =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  VexoFakeEventDelegate* second =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  VexoDAREvuro* video = [VexoDAREvuro createDAREvuro:@"objc-video"
                                            delegate:static_cast<id>(first)
                                          parameters:@{@"k" : @"v"}];
  ASSERT_NE(video, nil);
  ASSERT_NE([video darEvuro], nullptr);
  EXPECT_EQ([VexoDAREvuro sharedInstance], video);
  EXPECT_STREQ([video.appid UTF8String], "objc-video");
  // The engine reports the network type once its monitor has looked.
  EXPECT_TRUE(WaitForCallStartingWith(
      first, "rtcEngine:networkTypeChangedToType:", [video darEvuro]))
      << ::testing::PrintToString([first calls]);

  VexoDAREvuro* again = [VexoDAREvuro createDAREvuro:@"other-app"
                                            delegate:static_cast<id>(second)
                                          parameters:nil];
  EXPECT_EQ(again, video);
  EXPECT_STREQ([again.appid UTF8String], "objc-video");
  EXPECT_EQ(video.delegate, static_cast<id>(second));
  EXPECT_EQ(video.monitorDelegate, nil);
  [first clearCalls];

  // A refused room id: the engine tells the current delegate only.
  EXPECT_EQ([video createRTCRoom:@"a b"], nil);
  DrainCallbacks([video darEvuro]);
  const std::string refused =
      "rtcEngine:onCreateRoomStateChanged:errorCode: a b -1007";
  EXPECT_TRUE(HasCall([second calls], refused))
      << ::testing::PrintToString([second calls]);
  EXPECT_FALSE(HasCall([first calls], refused));
  EXPECT_EQ([video.rtcRoomManager count], 0u);
}

// Requests from several threads at once meet one shared object on the
// engine message queue.
TEST_F(VexoDarEvuroEngineTest, ConcurrentRequestsShareOneObject) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  VexoDAREvuro* seen[kThreads] = {};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] {
      ObjcBridgeScope scope;
      seen[i] = [VexoDAREvuro createDAREvuro:@"objc-video"
                                    delegate:nil
                                  parameters:nil];
      [VexoDAREvuro sharedInstance];
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  ObjcBridgeScope scope;
  for (VexoDAREvuro* video : seen)
    EXPECT_EQ(video, [VexoDAREvuro sharedInstance]);
  EXPECT_NE([[VexoDAREvuro sharedInstance] darEvuro], nullptr);
}

TEST_F(VexoDarEvuroEngineTest, DestroyThenCreateMakesANewObjectAndEngine) {
  ObjcBridgeScope scope;
  VexoDAREvuro* first = [VexoDAREvuro createDAREvuro:@"objc-video"
                                            delegate:nil
                                          parameters:nil];
  ASSERT_NE([first darEvuro], nullptr);
  [first retain];
  [VexoDAREvuro destroy];
  EXPECT_EQ([VexoDAREvuro sharedInstance], nil);
  EXPECT_EQ([first darEvuro], nullptr);
  EXPECT_EQ([first createRTCRoom:@"room"], nil);
  [VexoDAREvuro destroy];  // nothing the second time
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));

  VexoDAREvuro* second = [VexoDAREvuro createDAREvuro:@"objc-video"
                                             delegate:nil
                                           parameters:nil];
  EXPECT_NE(second, first);
  EXPECT_NE([second darEvuro], nullptr);
  EXPECT_EQ([VexoDAREvuro sharedInstance], second);
  // destroyEngine on the shared object drops it as +destroy does.
  [second destroyEngine];
  EXPECT_EQ([VexoDAREvuro sharedInstance], nil);
  [first release];
}

TEST_F(VexoDarEvuroEngineTest, FailedCreationStillGivesAnObjectAndRetries) {
  ObjcBridgeScope scope;
  VexoDAREvuro* failed = [VexoDAREvuro createDAREvuro:nil
                                             delegate:nil
                                           parameters:nil];
  ASSERT_NE(failed, nil);
  EXPECT_EQ([failed darEvuro], nullptr);
  EXPECT_EQ([failed createRTCRoom:@"room"], nil);
  [failed destroyEngine];  // no engine: nothing, the object stays shared
  EXPECT_EQ([VexoDAREvuro sharedInstance], failed);
  // A later request finds the shared object as it is...
  EXPECT_EQ([VexoDAREvuro createDAREvuro:@"objc-video"
                                delegate:nil
                              parameters:nil],
            failed);
  // ...until it is destroyed: then the export is called again.
  [VexoDAREvuro destroy];
  VexoDAREvuro* made = [VexoDAREvuro createDAREvuro:@"objc-video"
                                           delegate:nil
                                         parameters:nil];
  EXPECT_NE([made darEvuro], nullptr);
}

TEST_F(VexoDarEvuroEngineTest, AnInitialiserBesideTheSharedObjectGetsNoEngine) {
  ObjcBridgeScope scope;
  VexoDAREvuro* shared = [VexoDAREvuro createDAREvuro:@"objc-video"
                                             delegate:nil
                                           parameters:nil];
  ASSERT_NE([shared darEvuro], nullptr);
  VexoDAREvuro* other = [[VexoDAREvuro alloc] initWithAppId:@"objc-video"
                                                   delegate:nil
                                                 parameters:nil];
  EXPECT_EQ([other darEvuro], nullptr);
  EXPECT_EQ([other createRTCRoom:@"room"], nil);
  [other destroyEngine];
  [other release];
  // The shared object's engine lives on.
  VexoRTCRoom* room = [shared createRTCRoom:@"room-kept"];
  EXPECT_NE(room, nil);
  [room destroyResource];
}

TEST_F(VexoDarEvuroEngineTest, InitialiserObjectsOwnTheEngineOneAtATime) {
  ObjcBridgeScope scope;
  VexoDAREvuro* holder = [[VexoDAREvuro alloc]
      initWithAppId:@"objc-video"
           delegate:nil
         parameters:@{@"bad" : [[[NSObject alloc] init] autorelease]}];
  ASSERT_NE([holder darEvuro], nullptr);  // not JSON: created without them
  VexoDAREvuro* shared = [VexoDAREvuro createDAREvuro:@"objc-video"
                                             delegate:nil
                                           parameters:nil];
  EXPECT_EQ([shared darEvuro], nullptr);
  [VexoDAREvuro destroy];
  EXPECT_NE([holder darEvuro], nullptr);
  // The holder's release destroys the engine; the next object gets one.
  [holder release];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  VexoDAREvuro* next = [[VexoDAREvuro alloc] initWithAppId:@"objc-video"
                                                  delegate:nil
                                                parameters:nil];
  EXPECT_NE([next darEvuro], nullptr);
  [next release];
}

TEST_F(VexoDarEvuroEngineTest, RoomDictionaryKeepsTheLastRoomPerId) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [VexoDAREvuro createDAREvuro:@"objc-video"
                                            delegate:nil
                                          parameters:nil];
  ASSERT_NE([video darEvuro], nullptr);
  VexoRTCRoom* first = [[video createRTCRoom:@"room-1"] retain];
  VexoRTCRoom* other = [[video createRTCRoom:@"room-2"] retain];
  ASSERT_NE(first, nil);
  ASSERT_NE(other, nil);
  // The engine refuses an id whose room is still held: nothing changes.
  EXPECT_EQ([video createRTCRoom:@"room-1"], nil);
  EXPECT_EQ([video.rtcRoomManager objectForKey:@"room-1"], first);
  // Once that room ended, a new room of the id replaces the entry.
  [first destroyResource];
  VexoRTCRoom* second = [[video createRTCRoom:@"room-1"] retain];
  ASSERT_NE(second, nil);
  EXPECT_EQ([video.rtcRoomManager count], 2u);
  EXPECT_EQ([video.rtcRoomManager objectForKey:@"room-1"], second);
  [video destroyRtcRoom:@"room-1"];
  DrainEngineMsgQueue();
  EXPECT_EQ([video.rtcRoomManager objectForKey:@"room-1"], nil);
  EXPECT_EQ([video.rtcRoomManager objectForKey:@"room-2"], other);
  [second destroyResource];
  // Teardown ends the room left in the dictionary and empties it.
  [video retain];
  [VexoDAREvuro destroy];
  EXPECT_EQ([video.rtcRoomManager count], 0u);
  [video release];
  [first release];
  [second release];
  [other release];
}

}  // namespace
}  // namespace vexo
