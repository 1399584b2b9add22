// The engine kit's room operations against a recording double of the game
// engine (conversions, results, refusals) and against the real game engine
// (game voice, the join's records).
#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/sdk/objc/engine_kit_engine_seam.h"
#include "tests/sdk/objc/fake_event_delegates.h"
#include "tests/sdk/objc/recording_rtc_engine.h"

namespace vexo {
namespace {

using Calls = std::vector<std::string>;
using objc_test::RecordingRtcEngine;

// The double with the records the kit fills written out.
class KitRecordingEngine : public RecordingRtcEngine {
 public:
  int joinRoom(const char* token,
               const char* room_id,
               const vexortc::UserInfo& user_info,
               vexortc::RoomProfileType profile) override {
    Note(Line("joinRoom", Arg(token), Arg(room_id), Arg(user_info.uid),
              Arg(user_info.extra_info), Arg(profile)));
    return static_cast<int>(Answer("joinRoom"));
  }
  int joinRoom(const char* token,
               const char* room_id,
               const vexortc::UserInfo& user_info,
               const vexortc::RoomConfig& config) override {
    Note(Line("joinRoomConfig", Arg(token), Arg(room_id), Arg(user_info.uid),
              Arg(config.room_profile_type), Arg(config.is_auto_publish),
              Arg(config.is_auto_subscribe_audio),
              Arg(config.is_auto_subscribe_video),
              Arg(config.remote_video_config.framerate),
              Arg(config.remote_video_config.resolution_width),
              Arg(config.remote_video_config.resolution_height)));
    return static_cast<int>(Answer("joinRoom"));
  }
  void subscribeStream(const char* user_id,
                       const vexortc::SubscribeConfig& c) override {
    Note(Line("subscribeStreamConfig", Arg(user_id), Arg(c.is_screen),
              Arg(c.sub_video), Arg(c.sub_audio), Arg(c.video_index),
              Arg(c.priority), Arg(c.svc_layer), Arg(c.framerate),
              Arg(c.sub_width), Arg(c.sub_height), Arg(c.sub_video_index)));
  }
  void setRemoteVideoConfig(const char* user_id,
                            const vexortc::RemoteVideoConfig& c) override {
    Note(Line("setRemoteVideoConfig", Arg(user_id), Arg(c.framerate),
              Arg(c.resolution_width), Arg(c.resolution_height)));
  }
  void setRemoteVideoCanvas(const char* user_id,
                            vexortc::StreamIndex index,
                            const vexortc::VideoCanvas& canvas) override {
    Note(Line("setRemoteVideoCanvas", Arg(user_id), Arg(index),
              Arg(canvas.view), Arg(canvas.render_mode),
              Arg(canvas.background_color)));
  }
};

class EngineKitRoomsTest : public ::testing::Test {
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
  KitRecordingEngine engine_;
  VexoRTCEngineKit* kit_ = nil;
};

VexoRTCUserInfo* User(NSString* uid) {
  VexoRTCUserInfo* info = [[[VexoRTCUserInfo alloc] init] autorelease];
  info.userId = uid;
  info.extraInfo = @"extra";
  return info;
}

struct RoomCase {
  const char* name;
  std::function<int64_t(VexoRTCEngineKit*)> call;
  Calls expected;
  int64_t result;
};

TEST_F(EngineKitRoomsTest, ConversionsAndResults) {
  using K = VexoRTCEngineKit*;
  const std::vector<RoomCase> cases = {
      {"role 2", [](K k) { return [k setUserRole:2]; }, {"setUserRole 2"}, 1},
      {"role 1", [](K k) { return [k setUserRole:1]; }, {"setUserRole 1"}, 1},
      {"role 3 stored only", [](K k) { return [k setUserRole:3]; }, {}, 1},
      {"visibility",
       [](K k) { return [k setUserVisibility:YES]; },
       {"setUserVisibility 1"},
       1},
      {"av sync",
       [](K k) { return [k setMultiDeviceAVSync:@"a"]; },
       {"setMultiDeviceAVSync a"},
       1},
      {"join by profile",
       [](K k) {
         return [k joinRoomByKey:@"tok"
                          roomId:@"r1"
                     roomProfile:5
                        userInfo:User(@"u1")];
       },
       {"joinRoom tok r1 u1 extra 5"},
       0},
      {"update token",
       [](K k) { return [k updateToken:@"t2"]; },
       {"updateToken t2"},
       0},
      {"publish", [](K k) { return [k publish]; }, {"publish"}, 1},
      {"publish stream",
       [](K k) { return [k publishStream:3]; },
       {"publishStream 3"},
       1},
      {"unpublish", [](K k) { return [k unpublish]; }, {"unpublish"}, 1},
      {"unpublish stream",
       [](K k) { return [k unpublishStream:1]; },
       {"unpublishStream 1"},
       1},
      {"publish screen typed",
       [](K k) {
         [k publishScreen:2];
         return 0;
       },
       {"publishScreen 2"},
       0},
      {"auto subscribe",
       [](K k) { return [k enableAutoSubscribe:5 videoMode:0]; },
       {"enableAutoSubscribe 1 0"},
       1},
      {"un-subscribe screen flag",
       [](K k) {
         [k unSubscribeStream:@"u" isScreen:YES];
         return 0;
       },
       {"unsubscribeStream u 1"},
       0},
      {"pause 7 passes 2",
       [](K k) {
         [k pauseAllSubscribedStream:7];
         return 0;
       },
       {"pauseAllSubscribedStream 2"},
       0},
      {"pause -1 passes 2",
       [](K k) {
         [k pauseAllSubscribedStream:-1];
         return 0;
       },
       {"pauseAllSubscribedStream 2"},
       0},
      {"resume 1",
       [](K k) {
         [k resumeAllSubscribedStream:1];
         return 0;
       },
       {"resumeAllSubscribedStream 1"},
       0},
      {"subscribe user stream screen, media 9 none",
       [](K k) {
         [k subscribeUserStream:@"u" streamType:1 mediaType:9 videoConfig:nil];
         return 0;
       },
       {"subscribeUserStream u 1 0 {}"},
       0},
      {"mute audio state 2 is not muted",
       [](K k) {
         [k muteRemoteAudio:@"u" muteState:2];
         return 0;
       },
       {"muteRemoteAudio u 0"},
       0},
      {"mute all audio 1",
       [](K k) {
         [k muteAllRemoteAudio:1];
         return 0;
       },
       {"muteAllRemoteAudio 1"},
       0},
      {"mute video as given",
       [](K k) { return [k muteRemoteVideo:@"u" withMuteState:2]; },
       {"muteRemoteVideo u 2"},
       0},
      {"priority argument order",
       [](K k) { return [k setRemoteUserPriority:200 uid:@"u"]; },
       {"setRemoteUserPriority u 200"},
       0},
      {"volume",
       [](K k) {
         [k setRemoteAudioPlaybackVolume:@"u" volume:150];
         return 0;
       },
       {"setRemoteAudioPlaybackVolume u 150"},
       0},
      {"indication",
       [](K k) {
         [k setAudioVolumeIndicationInterval:300];
         return 0;
       },
       {"setAudioVolumeIndicationInterval 300"},
       0},
      {"room message",
       [](K k) { return [k sendRoomMessage:@"hi"]; },
       {"sendRoomMessage hi"},
       0},
      {"room binary message",
       [](K k) {
         return [k sendRoomBinaryMessage:[NSData dataWithBytes:"abc" length:3]];
       },
       {"sendRoomBinaryMessage 3 ptr"},
       0},
      {"user message",
       [](K k) { return [k sendUserMessage:@"u" message:@"m" config:1]; },
       {"sendUserMessage u m 1"},
       0},
      {"cloud rendering nil info",
       [](K k) { return [k enableCloudRending:nil]; },
       {},
       -1},
      {"cloud rendering stop",
       [](K k) { return [k disableCloudRending]; },
       {"updateCloudRending {\"action\": \"stopped\",\"externalService\": "
        "\"render\"}"},
       0},
      {"public stream without layout",
       [](K k) { return [k startPushPublicStream:@"s" withLayout:nil]; },
       {},
       -1},
      {"public stream play",
       [](K k) { return [k startPlayPublicStream:@"s"]; },
       {"startPlayPublicStream s"},
       0},
      {"remote video config",
       [](K k) {
         VexoRTCRemoteVideoConfig* c =
             [[[VexoRTCRemoteVideoConfig alloc] init] autorelease];
         c.framerate = 15;
         c.width = 640;
         c.height = 360;
         return [k setRemoteVideoConfig:@"u" remoteVideoConfig:c];
       },
       {"setRemoteVideoConfig u 15 640 360"},
       0},
      {"subscribe with config",
       [](K k) {
         VexoRTCSubscribeConfig* c =
             [[[VexoRTCSubscribeConfig alloc] init] autorelease];
         c.isScreen = YES;
         c.subscribeAudio = YES;
         c.videoIndex = 1;
         c.svcLayer = 2;
         c.framerate = 30;
         c.width = 320;
         c.height = 180;
         c.subVideoIndex = 4;  // Not read.
         [k subscribeStream:@"u" subscribeConfig:c];
         return 0;
       },
       {"subscribeStreamConfig u 1 0 1 1 0 2 30 320 180 -1"},
       0},
  };
  for (const RoomCase& c : cases) {
    ObjcBridgeScope scope;
    engine_.ClearCalls();
    EXPECT_EQ(c.result, c.call(kit_)) << c.name;
    EXPECT_EQ(c.expected, engine_.Calls()) << c.name;
  }
}

TEST_F(EngineKitRoomsTest, EngineResultsComeBack) {
  ObjcBridgeScope scope;
  engine_.SetAnswer("sendRoomMessage", (int64_t{1} << 32) + 9);
  EXPECT_EQ(9, [kit_ sendRoomMessage:@"m"]);  // Cut to 32 bits.
  engine_.SetAnswer("updateToken", -5);
  EXPECT_EQ(0, [kit_ updateToken:@"t"]);
  engine_.SetAnswer("setRemoteUserPriority", -2);
  EXPECT_EQ(-2, [kit_ setRemoteUserPriority:100 uid:@"u"]);
}

// The remote video settings pass only with a width and a height above 0.
TEST_F(EngineKitRoomsTest, RoomConfigJoinRemoteVideoNeedsBothSizes) {
  ObjcBridgeScope scope;
  VexoRTCRoomConfig* config = [[[VexoRTCRoomConfig alloc] init] autorelease];
  config.profile = 2;
  config.isAutoPublish = YES;
  config.isAutoSubscribeVideo = YES;
  VexoRTCRemoteVideoConfig* remote =
      [[[VexoRTCRemoteVideoConfig alloc] init] autorelease];
  remote.framerate = 30;
  remote.width = 640;
  remote.height = 0;
  config.remoteVideoConfig = remote;
  EXPECT_EQ(0, [kit_ joinRoomByKey:@"tok"
                            roomId:@"r"
                          userInfo:User(@"u")
                     rtcRoomConfig:config]);
  remote.height = 360;
  [kit_ joinRoomByKey:@"tok"
               roomId:@"r"
             userInfo:User(@"u")
        rtcRoomConfig:config];
  EXPECT_EQ((Calls{"joinRoomConfig tok r u 2 1 0 1 0 0 0",
                   "joinRoomConfig tok r u 2 1 0 1 30 640 360"}),
            engine_.Calls());
}

// The engine refuses: the kit still records the user and the room.
TEST_F(EngineKitRoomsTest, RefusedJoinStillSetsUserAndRoom) {
  ObjcBridgeScope scope;
  engine_.SetAnswer("joinRoom", -2);
  EXPECT_EQ(-2, [kit_ joinRoomByKey:@"tok"
                             roomId:@"other"
                        roomProfile:0
                           userInfo:User(@"u9")]);
  EXPECT_TRUE([kit_.localUid isEqualToString:@"u9"]);
  EXPECT_TRUE([kit_.channelName isEqualToString:@"other"]);
}

TEST_F(EngineKitRoomsTest, NilTokenOrRoomIdIsRefusedWithoutEngineCall) {
  ObjcBridgeScope scope;
  EXPECT_EQ(-1, [kit_ joinRoomByKey:nil
                             roomId:@"r"
                        roomProfile:0
                           userInfo:User(@"u")]);
  EXPECT_EQ(-1, [kit_ joinRoomByKey:@"t"
                             roomId:nil
                           userInfo:User(@"u")
                      rtcRoomConfig:nil]);
  EXPECT_EQ((Calls{}), engine_.Calls());
}

// Role 3 is stored with one warning line and nothing called (the stored
// role is what the method promises; the engine knows only 1 and 2); leave
// resets the role to 1.
TEST_F(EngineKitRoomsTest, RoleStoredAndResetByLeave) {
  ObjcBridgeScope scope;
  std::vector<std::string> warnings;
  std::mutex warnings_mutex;
  SetEngineLogSink([&](int32_t severity, const std::string&,
                       const SourceLocation&, const std::string&,
                       const std::string& text) {
    std::lock_guard<std::mutex> lock(warnings_mutex);
    if (severity == kEngineLogWarning)
      warnings.push_back(text);
  });
  EXPECT_TRUE([kit_ setUserRole:3]);
  SetEngineLogSink(nullptr);
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("role 3")) << warnings[0];
  EXPECT_EQ(3, [kit_ clientRole]);
  kit_.localUid = @"u";
  EXPECT_EQ(0, [kit_ leaveRoom]);
  EXPECT_EQ(1, [kit_ clientRole]);
  EXPECT_EQ(nil, kit_.localUid);
  EXPECT_EQ((Calls{"leaveRoom"}), engine_.Calls());
}

// leaveRoom: twice before the leave event: the second block only, once,
// after the delegate, on the engine message queue.
TEST_F(EngineKitRoomsTest, SecondLeaveBlockRunsOnceAfterTheDelegate) {
  VexoFakeEventDelegate* delegate = [[VexoFakeEventDelegate alloc] init];
  kit_.delegate = static_cast<id>(delegate);
  std::atomic<int> first_runs{0};
  std::atomic<int> second_runs{0};
  std::atomic<bool> on_queue{false};
  std::atomic<size_t> delegate_calls_before{0};
  std::atomic<int>* first = &first_runs;
  std::atomic<int>* second = &second_runs;
  std::atomic<bool>* queue = &on_queue;
  std::atomic<size_t>* before = &delegate_calls_before;
  {
    ObjcBridgeScope scope;
    [kit_ leaveRoom:^(VexoRTCRoomStats* stats) {
      (void)stats;
      ++*first;
    }];
    [kit_ leaveRoom:^(VexoRTCRoomStats* stats) {
      (void)stats;
      ++*second;
      queue->store(IsOnEngineMsgQueue());
      before->store([delegate calls].size());
    }];
  }
  vexortc::RtcRoomStats stats;
  [kit_ engineEventHandler]->onLeaveRoom(stats);
  [kit_ engineEventHandler]->onLeaveRoom(stats);
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(0, first_runs.load());
  EXPECT_EQ(1, second_runs.load());
  EXPECT_TRUE(on_queue.load());
  EXPECT_GE(delegate_calls_before.load(), 1u);
  EXPECT_EQ((Calls{"leaveRoom", "leaveRoom"}), engine_.Calls());
  ObjcBridgeScope scope;
  [delegate release];
}

struct NoEngineCase {
  const char* name;
  std::function<int64_t(VexoRTCEngineKit*)> call;
  int64_t result;
};

TEST(EngineKitRoomsNoEngineTest, NoEngineResults) {
  using K = VexoRTCEngineKit*;
  const std::vector<NoEngineCase> cases = {
      {"role", [](K k) { return [k setUserRole:2]; }, 0},
      {"join profile",
       [](K k) {
         return [k joinRoomByKey:@"t" roomId:@"r" roomProfile:0 userInfo:nil];
       },
       0},
      {"join config",
       [](K k) {
         return [k joinRoomByKey:@"t"
                          roomId:@"r"
                        userInfo:nil
                   rtcRoomConfig:nil];
       },
       -3},
      {"leave", [](K k) { return [k leaveRoom]; }, 0},
      {"publish", [](K k) { return [k publish]; }, 0},
      {"remote config",
       [](K k) { return [k setRemoteVideoConfig:@"u" remoteVideoConfig:nil]; },
       -1},
      {"room message", [](K k) { return [k sendRoomMessage:@"m"]; }, -1},
      {"user message",
       [](K k) { return [k sendUserMessage:@"u" message:@"m" config:0]; }, 0},
      {"canvas",
       [](K k) {
         return [k setRemoteVideoCanvas:@"u" withIndex:0 withCanvas:nil];
       },
       -1},
      {"cloud", [](K k) { return [k enableCloudRending:@"x"]; }, 0},
      {"public push",
       [](K k) { return [k startPushPublicStream:@"s" withLayout:nil]; }, -1},
      {"rtc mode", [](K k) { return [k setRtcMode:1]; }, -1},
      {"range audio", [](K k) { return [k enableRangeAudio:YES]; }, -1},
  };
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
  for (const NoEngineCase& c : cases)
    EXPECT_EQ(c.result, c.call(kit)) << c.name;
  EXPECT_EQ(0, [kit clientRole]);
  EXPECT_EQ(nil, kit.channelName);
}

// The real game engine: game voice reaches it; the join's records never
// hold the token.
TEST(EngineKitGameEngineTest, GameVoiceAndJoinRecordsWithoutToken) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  InstallTelemetryRecorder();
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit =
      [[[VexoRTCEngineKit alloc] initWithAppId:@"kit-app"
                                      delegate:nil
                                    parameters:nil] autorelease];
  ASSERT_NE(nullptr, [kit rtcEngine]);
  EXPECT_EQ(0, [kit setRtcMode:1]);
  EXPECT_EQ(0, [kit setTeamId:@"team-1"]);
  EXPECT_EQ(0, [kit setAudioSendMode:2]);
  EXPECT_EQ(0, [kit setAudioRecvMode:2]);
  EXPECT_EQ(0, [kit enableRangeAudio:YES]);
  EXPECT_GT(0, [kit updateAudioRecvRange:10 maxRange:5]);  // max < min.

  NSString* token = @"kit-secret-token-4711";
  [kit joinRoomByKey:token roomId:@"room-k" roomProfile:0 userInfo:User(@"ku")];
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, [kit rtcEngine]);
  ASSERT_TRUE(context);
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(EngineContextRef(context->engine_id()));
  ASSERT_TRUE(recorder);
  bool saw_join = false;
  for (const TelemetryCall& call : recorder->Calls()) {
    for (const std::any& arg : call.args) {
      const std::string* text = std::any_cast<std::string>(&arg);
      if (!text)
        continue;
      if (text->find("room-k") != std::string::npos)
        saw_join = true;
      EXPECT_EQ(std::string::npos, text->find("kit-secret-token"))
          << call.operation << ": " << *text;
    }
  }
  EXPECT_TRUE(saw_join);
  [kit leaveRoom];
}

}  // namespace
}  // namespace vexo
