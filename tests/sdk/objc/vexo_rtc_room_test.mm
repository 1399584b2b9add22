#include "sdk/objc/vexo_rtc_room.h"

#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_room_event_handler.h"
#include "sdk/objc/vexo_rtc_room_stream_forwarding.h"
#include "stats/traces/callback_names.h"
#include "tests/sdk/objc/recording_rtc_room.h"

using Calls = std::vector<std::string>;

// Room owners that record destroyRtcRoom: and keep their rooms in a
// dictionary, as the facades do.
@interface VexoTestDarEvuroOwner : VexoDAREvuro {
 @public
  NSMutableDictionary* _rooms;
  std::vector<std::string>* _destroyed;
}
@end

@implementation VexoTestDarEvuroOwner
- (instancetype)init {
  if ((self = [super init])) {
    _rooms = [[NSMutableDictionary alloc] init];
    _destroyed = new std::vector<std::string>();
  }
  return self;
}
- (void)destroyRtcRoom:(NSString*)roomId {
  _destroyed->push_back(roomId ? [roomId UTF8String] : "<nil>");
  if (roomId)
    [_rooms removeObjectForKey:roomId];
}
- (void)dealloc {
  [_rooms release];
  delete _destroyed;
  [super dealloc];
}
@end

@interface VexoTestEngineKitOwner : VexoRTCEngineKit {
 @public
  std::vector<std::string>* _destroyed;
}
@end

@implementation VexoTestEngineKitOwner
- (instancetype)init {
  if ((self = [super init]))
    _destroyed = new std::vector<std::string>();
  return self;
}
- (void)destroyRtcRoom:(NSString*)roomId {
  _destroyed->push_back(roomId ? [roomId UTF8String] : "<nil>");
}
- (void)dealloc {
  delete _destroyed;
  [super dealloc];
}
@end

// An object that would be an owner by its selector, but is no facade.
@interface VexoTestStranger : NSObject {
 @public
  int _destroyCalls;
}
@end

@implementation VexoTestStranger
- (void)destroyRtcRoom:(NSString*)roomId {
  ++_destroyCalls;
}
@end

// A room delegate implementing every room selector; it answers
// respondsToSelector: YES only for the offered ones (all when none given)
// and records each call as the selector's name, with the room it got.
@interface VexoTestRoomDelegate : NSObject <VexoRTCRoomDelegate> {
 @public
  std::set<std::string>* _offered;
  std::vector<std::string>* _calls;
  id _lastRoom;
}
- (instancetype)initOffering:(const std::set<std::string>&)offered;
@end

#define VEXO_TEST_ROOM_RECORD(declaration, selector_words, message) \
  -(void)VEXO_RTC_DELEGATE_UNWRAP declaration {                     \
    _calls->push_back(sel_getName(_cmd));                           \
    _lastRoom = rtcRoom;                                            \
  }

@implementation VexoTestRoomDelegate
- (instancetype)initOffering:(const std::set<std::string>&)offered {
  if ((self = [super init])) {
    _offered = new std::set<std::string>(offered);
    _calls = new std::vector<std::string>();
  }
  return self;
}
- (BOOL)respondsToSelector:(SEL)selector {
  if (![super respondsToSelector:selector])
    return NO;
  return [NSObject instancesRespondToSelector:selector] || _offered->empty() ||
         _offered->count(sel_getName(selector)) > 0;
}
- (void)dealloc {
  delete _offered;
  delete _calls;
  [super dealloc];
}
VEXO_RTC_ROOM_FORWARDED_METHODS(VEXO_TEST_ROOM_RECORD)
VEXO_RTC_ROOM_DIRECT_METHODS(VEXO_TEST_ROOM_RECORD)
@end

// A delegate keeping the objects it was given.
@interface VexoTestArgumentsDelegate : NSObject <VexoRTCRoomDelegate> {
 @public
  id _stream;
  NSArray* _infos;
  NSString* _uid;
  NSData* _message;
}
@end

@implementation VexoTestArgumentsDelegate
- (void)rtcRoom:(VexoRTCRoom*)rtcRoom onStreamAdd:(id<VexoRTCStream>)stream {
  _stream = stream;
}
- (void)rtcRoom:(VexoRTCRoom*)rtcRoom onForwardStreamEvent:(NSArray*)infos {
  _infos = infos;
}
- (void)rtcRoom:(VexoRTCRoom*)rtcRoom
    onUserBinaryMessageReceived:(NSString*)uid
                        message:(NSData*)message {
  _uid = uid;
  _message = message;
}
@end

namespace vexo {
namespace {

VexoRTCRoom* NewRoom(RecordingRtcRoom* engine_room, NSString* room_id) {
  return [[VexoRTCRoom alloc] initWithRtcRoom:engine_room roomId:room_id];
}

ForwardStreamConfiguration* Destination(NSString* token, NSString* room_id) {
  ForwardStreamConfiguration* c =
      [[[ForwardStreamConfiguration alloc] init] autorelease];
  c.token = token;
  c.roomId = room_id;
  return c;
}

VexoRTCRemoteVideoConfig* RemoteVideo(int framerate, int width, int height) {
  VexoRTCRemoteVideoConfig* c =
      [[[VexoRTCRemoteVideoConfig alloc] init] autorelease];
  c.framerate = framerate;
  c.width = width;
  c.height = height;
  return c;
}

VexoRTCRoomConfig* JoinConfig(NSInteger profile,
                              BOOL publish,
                              BOOL audio,
                              BOOL video,
                              VexoRTCRemoteVideoConfig* remote) {
  VexoRTCRoomConfig* c = [[[VexoRTCRoomConfig alloc] init] autorelease];
  c.profile = profile;
  c.isAutoPublish = publish;
  c.isAutoSubscribeAudio = audio;
  c.isAutoSubscribeVideo = video;
  c.remoteVideoConfig = remote;
  return c;
}

VexoRTCUserInfo* User(NSString* uid, NSString* extra) {
  VexoRTCUserInfo* u = [[[VexoRTCUserInfo alloc] init] autorelease];
  u.userId = uid;
  u.extraInfo = extra;
  return u;
}

VexoRTCSubscribeVideoConfig* SubscribeVideo(NSInteger index,
                                            NSInteger priority) {
  VexoRTCSubscribeVideoConfig* c =
      [[[VexoRTCSubscribeVideoConfig alloc] init] autorelease];
  c.videoIndex = index;
  c.priority = priority;
  return c;
}

NSData* Bytes(const char* text) {
  return [NSData dataWithBytes:text length:strlen(text)];
}

// One call of the room object: what it returns (as text) and what reaches
// the engine room.
struct CallCase {
  const char* name;
  std::function<std::string(VexoRTCRoom*)> call;
  std::string result;
  Calls engine;
};

std::string Int(long long value) {
  return std::to_string(value);
}

std::string Yes(BOOL value) {
  return value ? "YES" : "NO";
}

std::string Void() {
  return "";
}

const std::vector<CallCase>& LiveRoomCases() {
  static const std::vector<CallCase> cases = {
      {"join: every field from the config",
       [](VexoRTCRoom* r) {
         return Int([r joinRoomByToken:@"tok"
                              userInfo:User(@"alice", @"extra")
                            roomConfig:JoinConfig(1, YES, NO, YES,
                                                  RemoteVideo(15, 640, 360))]);
       },
       "7",
       {"joinRoom tok alice extra profile 1 auto 101 remote 15 640x360"}},
      {"join: remote video of width 0 sends zeros",
       [](VexoRTCRoom* r) {
         return Int([r joinRoomByToken:@"tok"
                              userInfo:User(@"u", nil)
                            roomConfig:JoinConfig(0, NO, NO, NO,
                                                  RemoteVideo(30, 0, 720))]);
       },
       "7",
       {"joinRoom tok u <null> profile 0 auto 000 remote 0 0x0"}},
      {"join: remote video of height 0 sends zeros",
       [](VexoRTCRoom* r) {
         return Int([r joinRoomByToken:@"tok"
                              userInfo:User(@"u", nil)
                            roomConfig:JoinConfig(2, NO, YES, NO,
                                                  RemoteVideo(30, 1280, 0))]);
       },
       "7",
       {"joinRoom tok u <null> profile 2 auto 010 remote 0 0x0"}},
      {"join: nil token, user and config",
       [](VexoRTCRoom* r) {
         return Int([r joinRoomByToken:nil userInfo:nil roomConfig:nil]);
       },
       "7",
       {"joinRoom <null> <null> <null> profile 0 auto 000 remote 0 0x0"}},
      {"visibility",
       [](VexoRTCRoom* r) { return Yes([r setUserVisibility:NO]); },
       "YES",
       {"setUserVisibility 0"}},
      {"multi-device sync with nil",
       [](VexoRTCRoom* r) { return Yes([r setMultiDeviceAVSync:nil]); },
       "YES",
       {"setMultiDeviceAVSync <null>"}},
      {"leave",
       [](VexoRTCRoom* r) { return Int([r leaveRoom]); },
       "0",
       {"leaveRoom"}},
      {"renew token",
       [](VexoRTCRoom* r) { return Int([r renewToken:@"new"]); },
       "0",
       {"updateToken new"}},
      {"remote video config",
       [](VexoRTCRoom* r) {
         return Int([r setRemoteVideoConfig:@"u"
                          remoteVideoConfig:RemoteVideo(24, 320, 180)]);
       },
       "0",
       {"setRemoteVideoConfig u 24 320x180"}},
      {"remote video config nil",
       [](VexoRTCRoom* r) {
         return Int([r setRemoteVideoConfig:@"u" remoteVideoConfig:nil]);
       },
       "0",
       {"setRemoteVideoConfig u 0 0x0"}},
      {"publish stream",
       [](VexoRTCRoom* r) { return Int([r publishStream:3]); },
       "0",
       {"publishStream 3"}},
      {"unpublish stream",
       [](VexoRTCRoom* r) { return Int([r unpublishStream:1]); },
       "0",
       {"unpublishStream 1"}},
      {"publish screen",
       [](VexoRTCRoom* r) { return Int([r publishScreen:2]); },
       "0",
       {"publishScreen 2"}},
      {"unpublish screen",
       [](VexoRTCRoom* r) { return Int([r unpublishScreen:3]); },
       "0",
       {"unpublishScreen 3"}},
      {"subscribe user stream: media 4 sends 0, stream type 5 sends 1",
       [](VexoRTCRoom* r) {
         [r subscribeUserStream:@"u"
                     streamType:5
                      mediaType:4
                    videoConfig:SubscribeVideo(2, 1)];
         return Void();
       },
       "",
       {"subscribeUserStream u 1 0 2 1"}},
      {"subscribe user stream: media 3, main stream, nil video config",
       [](VexoRTCRoom* r) {
         [r subscribeUserStream:@"u" streamType:0 mediaType:3 videoConfig:nil];
         return Void();
       },
       "",
       {"subscribeUserStream u 0 3 0 0"}},
      {"subscribe user stream: negative media and stream type",
       [](VexoRTCRoom* r) {
         [r subscribeUserStream:nil streamType:-1 mediaType:-1 videoConfig:nil];
         return Void();
       },
       "",
       {"subscribeUserStream <null> 1 0 0 0"}},
      {"subscribe stream",
       [](VexoRTCRoom* r) {
         [r subscribeStream:@"u" mediaStreamType:2];
         return Void();
       },
       "",
       {"subscribeStream u 2"}},
      {"unsubscribe stream",
       [](VexoRTCRoom* r) {
         [r unSubscribeStream:@"u" mediaStreamType:3];
         return Void();
       },
       "",
       {"unsubscribeStream u 3"}},
      {"subscribe screen",
       [](VexoRTCRoom* r) {
         [r subscribeScreen:@"u" mediaStreamType:1];
         return Void();
       },
       "",
       {"subscribeScreen u 1"}},
      {"unsubscribe screen",
       [](VexoRTCRoom* r) {
         [r unSubscribeScreen:@"u" mediaStreamType:2];
         return Void();
       },
       "",
       {"unsubscribeScreen u 2"}},
      {"pause 7 sends 2",
       [](VexoRTCRoom* r) {
         [r pauseAllSubscribedStream:7];
         return Void();
       },
       "",
       {"pauseAllSubscribedStream 2"}},
      {"pause -1 sends 2",
       [](VexoRTCRoom* r) {
         [r pauseAllSubscribedStream:-1];
         return Void();
       },
       "",
       {"pauseAllSubscribedStream 2"}},
      {"pause 0 and 1 pass",
       [](VexoRTCRoom* r) {
         [r pauseAllSubscribedStream:0];
         [r pauseAllSubscribedStream:1];
         return Void();
       },
       "",
       {"pauseAllSubscribedStream 0", "pauseAllSubscribedStream 1"}},
      {"resume 3 sends 2, 1 passes",
       [](VexoRTCRoom* r) {
         [r resumeAllSubscribedStream:3];
         [r resumeAllSubscribedStream:1];
         return Void();
       },
       "",
       {"resumeAllSubscribedStream 2", "resumeAllSubscribedStream 1"}},
      {"subscribe self",
       [](VexoRTCRoom* r) {
         [r enableSubscribeSelf:YES];
         return Void();
       },
       "",
       {"enableSubscribeLocalStream 1"}},
      {"user message",
       [](VexoRTCRoom* r) {
         return Int([r sendUserMessage:@"u" message:@"hi" config:2]);
       },
       "42",
       {"sendUserMessage u hi 2"}},
      {"user message with nil texts",
       [](VexoRTCRoom* r) {
         return Int([r sendUserMessage:nil message:nil config:0]);
       },
       "42",
       {"sendUserMessage <null> <null> 0"}},
      {"user binary message",
       [](VexoRTCRoom* r) {
         return Int([r sendUserBinaryMessage:@"u"
                                     message:Bytes("abc")
                                      config:1]);
       },
       "42",
       {"sendUserBinaryMessage u 3 abc 1"}},
      {"room message",
       [](VexoRTCRoom* r) { return Int([r sendRoomMessage:@"hello"]); },
       "42",
       {"sendRoomMessage hello"}},
      {"room binary message",
       [](VexoRTCRoom* r) {
         return Int([r sendRoomBinaryMessage:Bytes("xy")]);
       },
       "42",
       {"sendRoomBinaryMessage 2 xy"}},
      {"room binary message nil",
       [](VexoRTCRoom* r) { return Int([r sendRoomBinaryMessage:nil]); },
       "42",
       {"sendRoomBinaryMessage 0 <null>"}},
      {"forward: three destinations, token first, in order",
       [](VexoRTCRoom* r) {
         return Int([r startForwardStreamToRooms:@[
           Destination(@"t1", @"r1"), Destination(@"t2", @"r2"),
           Destination(@"t3", @"r3")
         ]]);
       },
       "5",
       {"startForwardStreamToRooms 3 [t1 r1] [t2 r2] [t3 r3]"}},
      {"forward: nil texts and a stranger element give null texts",
       [](VexoRTCRoom* r) {
         return Int([r startForwardStreamToRooms:@[
           Destination(nil, @"r1"), @"not a configuration",
           Destination(@"t3", nil)
         ]]);
       },
       "5",
       {"startForwardStreamToRooms 3 [<null> r1] [<null> <null>] [t3 "
        "<null>]"}},
      {"forward: empty array",
       [](VexoRTCRoom* r) { return Int([r startForwardStreamToRooms:@[]]); },
       "-1",
       {}},
      {"forward: nil",
       [](VexoRTCRoom* r) { return Int([r startForwardStreamToRooms:nil]); },
       "-1",
       {}},
      {"forward update",
       [](VexoRTCRoom* r) {
         return Int(
             [r updateForwardStreamToRooms:@[ Destination(@"t", @"r") ]]);
       },
       "5",
       {"updateForwardStreamToRooms 1 [t r]"}},
      {"forward update nil",
       [](VexoRTCRoom* r) { return Int([r updateForwardStreamToRooms:nil]); },
       "-1",
       {}},
      {"forward stop, pause, resume",
       [](VexoRTCRoom* r) {
         [r stopForwardStreamToRooms];
         [r pauseForwardStreamToAllRooms];
         [r resumeForwardStreamToAllRooms];
         return Void();
       },
       "",
       {"stopForwardStreamToRooms", "pauseForwardStreamToAllRooms",
        "resumeForwardStreamToAllRooms"}},
      {"cloud rendering on",
       [](VexoRTCRoom* r) { return Int([r enableCloudRending:@"meta"]); },
       "0",
       {"updateCloudRending "
        "{\"externalService\":\"render\",\"action\":\"started\","
        "\"renderMeta\":\"meta\"}"}},
      {"cloud rendering change",
       [](VexoRTCRoom* r) { return Int([r updateCloudRending:@"m2"]); },
       "0",
       {"updateCloudRending "
        "{\"externalService\":\"render\",\"action\":\"changed\","
        "\"renderMeta\":\"m2\"}"}},
      {"cloud rendering without meta",
       [](VexoRTCRoom* r) { return Int([r enableCloudRending:nil]); },
       "-1",
       {}},
      {"cloud rendering change without meta",
       [](VexoRTCRoom* r) { return Int([r updateCloudRending:nil]); },
       "-1",
       {}},
      {"cloud rendering off",
       [](VexoRTCRoom* r) { return Int([r disableCloudRending]); },
       "0",
       {"updateCloudRending "
        "{\"externalService\":\"render\",\"action\":\"stopped\"}"}},
  };
  return cases;
}

// The JSON documents' key order is the serializer's; compare parsed.
bool SameJsonLine(const std::string& got, const std::string& want) {
  const std::string prefix = "updateCloudRending ";
  if (got.compare(0, prefix.size(), prefix) != 0 ||
      want.compare(0, prefix.size(), prefix) != 0)
    return got == want;
  auto parse = [&](const std::string& line) -> id {
    NSData* data = [NSData dataWithBytes:line.data() + prefix.size()
                                  length:line.size() - prefix.size()];
    return [NSJSONSerialization JSONObjectWithData:data
                                           options:0
                                             error:nullptr];
  };
  id a = parse(got);
  id b = parse(want);
  return a && b && [a isEqual:b];
}

class VexoRtcRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjcBridgeScope scope;
    engine_room_.join_result = 7;
    engine_room_.forward_result = 5;
    engine_room_.message_id = 42;
    room_ = NewRoom(&engine_room_, @"room-1");
    engine_room_.ClearCalls();
  }
  // A room object freed without being ended leaves its bridge installed;
  // every test ends its rooms.
  void TearDown() override {
    ObjcBridgeScope scope;
    [room_ destroyResourceInternal];
    [room_ release];
  }

  RecordingRtcRoom engine_room_;
  VexoRTCRoom* room_ = nil;
};

TEST_F(VexoRtcRoomTest, InitInstallsTheBridge) {
  ObjcBridgeScope scope;
  RecordingRtcRoom engine_room;
  VexoRTCRoom* room = [NewRoom(&engine_room, @"r") autorelease];
  EXPECT_EQ(engine_room.Calls(), Calls{"setRtcRoomEventHandler set"});
  EXPECT_NE(engine_room.handler(), nullptr);
  EXPECT_TRUE([[room getRoomId] isEqualToString:@"r"]);
  EXPECT_TRUE([room.roomId isEqualToString:@"r"]);
  EXPECT_EQ(room.delegate, nil);
  EXPECT_EQ(room.engine, nil);
  EXPECT_EQ(room.rangeAudio, nil);
  EXPECT_EQ([room clientRole], 0);
  room.nowClientRole = 2;
  EXPECT_EQ([room clientRole], 2);
  [room destroy];
}

TEST_F(VexoRtcRoomTest, MethodsReachTheEngineRoom) {
  for (const CallCase& c : LiveRoomCases()) {
    SCOPED_TRACE(c.name);
    ObjcBridgeScope scope;
    engine_room_.ClearCalls();
    EXPECT_EQ(c.call(room_), c.result);
    const Calls got = engine_room_.Calls();
    ASSERT_EQ(got.size(), c.engine.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(SameJsonLine(got[i], c.engine[i]))
          << got[i] << " vs " << c.engine[i];
  }
}

TEST_F(VexoRtcRoomTest, EngineResultsPassWhereTheyCount) {
  ObjcBridgeScope scope;
  engine_room_.join_result = -2;
  engine_room_.forward_result = -1;
  engine_room_.message_id = -1;
  EXPECT_EQ(
      [room_ joinRoomByToken:@"t" userInfo:User(@"u", nil) roomConfig:nil], -2);
  EXPECT_EQ([room_ startForwardStreamToRooms:@[ Destination(nil, nil) ]], -1);
  EXPECT_EQ([room_ sendRoomMessage:@"m"], -1);
}

// Each method of a room that has ended answers its no-room value and
// reaches nothing.
TEST_F(VexoRtcRoomTest, AnEndedRoomAnswersWithoutTheEngine) {
  [room_ destroy];
  ASSERT_TRUE(engine_room_.destroyed());
  engine_room_.ClearCalls();
  ObjcBridgeScope scope;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"join", "-3"},         {"visibility", "NO"},     {"sync", "NO"},
      {"leave", "0"},         {"renew", "0"},           {"remote video", "0"},
      {"publish", "0"},       {"user message", "0"},    {"binary", "0"},
      {"room message", "0"},  {"room binary", "0"},     {"forward", "0"},
      {"forward nil", "0"},   {"forward update", "0"},  {"cloud on", "0"},
      {"cloud nil", "0"},     {"cloud change", "0"},    {"cloud off", "0"},
      {"range audio", "nil"}, {"spatial audio", "nil"},
  };
  const std::vector<std::string> got = {
    Int([room_ joinRoomByToken:@"t" userInfo:User(@"u", nil) roomConfig:nil]),
    Yes([room_ setUserVisibility:YES]),
    Yes([room_ setMultiDeviceAVSync:@"a"]),
    Int([room_ leaveRoom]),
    Int([room_ renewToken:@"t"]),
    Int([room_ setRemoteVideoConfig:@"u" remoteVideoConfig:nil]),
    Int([room_ publishStream:3]),
    Int([room_ sendUserMessage:@"u" message:@"m" config:0]),
    Int([room_ sendUserBinaryMessage:@"u" message:Bytes("a") config:0]),
    Int([room_ sendRoomMessage:@"m"]),
    Int([room_ sendRoomBinaryMessage:Bytes("a")]),
    Int([room_ startForwardStreamToRooms:@[ Destination(@"t", @"r") ]]),
    Int([room_ startForwardStreamToRooms:nil]),
    Int([room_ updateForwardStreamToRooms:@[]]),
    Int([room_ enableCloudRending:@"m"]),
    Int([room_ enableCloudRending:nil]),
    Int([room_ updateCloudRending:@"m"]),
    Int([room_ disableCloudRending]),
    [room_ getRangeAudio] ? "set" : "nil",
    [room_ getSpatialAudio] ? "set" : "nil",
  };
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], expected[i].second) << expected[i].first;
  [room_ unpublishStream:1];
  [room_ publishScreen:1];
  [room_ unpublishScreen:1];
  [room_ subscribeUserStream:@"u" streamType:1 mediaType:1 videoConfig:nil];
  [room_ subscribeStream:@"u" mediaStreamType:1];
  [room_ unSubscribeStream:@"u" mediaStreamType:1];
  [room_ subscribeScreen:@"u" mediaStreamType:1];
  [room_ unSubscribeScreen:@"u" mediaStreamType:1];
  [room_ pauseAllSubscribedStream:0];
  [room_ resumeAllSubscribedStream:0];
  [room_ enableSubscribeSelf:YES];
  [room_ stopForwardStreamToRooms];
  [room_ pauseForwardStreamToAllRooms];
  [room_ resumeForwardStreamToAllRooms];
  EXPECT_TRUE(engine_room_.Calls().empty());
}

TEST_F(VexoRtcRoomTest, DestroyTwiceEndsTheEngineRoomOnce) {
  [room_ destroy];
  [room_ destroy];
  [room_ destroyResource];
  [room_ destroyResourceInternal];
  EXPECT_EQ(engine_room_.Calls(), Calls{"destroy"});
  EXPECT_EQ([room_ leaveRoom], 0);
  EXPECT_EQ(engine_room_.Calls(), Calls{"destroy"});
}

TEST_F(VexoRtcRoomTest, DestroyOnTheEngineMessageQueueRunsInline) {
  __block bool on_queue = false;
  // The engine room's destroy runs in the block's call; mark it there.
  RunOnEngineMsgQueue(
      ^{
        [room_ destroy];  // inline: already on the queue
        on_queue = engine_room_.destroyed();
      },
      true);
  EXPECT_TRUE(on_queue);
}

// The wrappers of the room's range and spatial audio.
TEST_F(VexoRtcRoomTest, RangeAudioWrapperIsMadeOnceAndAskedAgainWhenAbsent) {
  ObjcBridgeScope scope;
  VexoRTCRangeAudio* first = [room_ getRangeAudio];
  VexoRTCRangeAudio* second = [room_ getRangeAudio];
  ASSERT_NE(first, nil);
  EXPECT_EQ(first, second);
  EXPECT_EQ(room_.rangeAudio, first);
  VexoRTCSpatialAudio* spatial = [room_ getSpatialAudio];
  ASSERT_NE(spatial, nil);
  EXPECT_EQ([room_ getSpatialAudio], spatial);
  EXPECT_EQ(engine_room_.Calls(), (Calls{"getRangeAudio", "getSpatialAudio"}));

  RecordingRtcRoom bare;
  bare.has_range_audio = false;
  bare.has_spatial_audio = false;
  VexoRTCRoom* room = [NewRoom(&bare, @"bare") autorelease];
  bare.ClearCalls();
  EXPECT_EQ([room getRangeAudio], nil);
  EXPECT_EQ([room getRangeAudio], nil);
  EXPECT_EQ([room getSpatialAudio], nil);
  EXPECT_EQ([room getSpatialAudio], nil);
  EXPECT_EQ(bare.Calls(), (Calls{"getRangeAudio", "getRangeAudio",
                                 "getSpatialAudio", "getSpatialAudio"}));
  [room destroy];
}

TEST_F(VexoRtcRoomTest, AnEndedRoomsWrappersAnswerTheirNullResults) {
  ObjcBridgeScope scope;
  VexoRTCRangeAudio* range = [room_ getRangeAudio];
  VexoRTCSpatialAudio* spatial = [room_ getSpatialAudio];
  NSObject* observer = [[[NSObject alloc] init] autorelease];
  [range registerRangeAudioObserver:observer];
  ASSERT_NE(engine_room_.range_audio().observer(), nullptr);
  engine_room_.ClearCalls();

  [room_ destroy];
  // The observer leaves the engine before the engine room goes.
  EXPECT_EQ(engine_room_.Calls(),
            (Calls{"range.registerRangeAudioObserver null", "destroy"}));
  EXPECT_EQ(engine_room_.range_audio().observer(), nullptr);
  engine_room_.ClearCalls();

  // The room keeps its wrappers; they no longer reach the engine.
  EXPECT_EQ(room_.rangeAudio, range);
  EXPECT_EQ(room_.spatialAudio, spatial);
  ReceiveRange* receive = [[[ReceiveRange alloc] init] autorelease];
  receive.max = 10;
  Position* position = [[[Position alloc] init] autorelease];
  EXPECT_EQ([range updateReceiveRange:receive], -1);
  EXPECT_EQ([range updatePosition:position], -1);
  EXPECT_EQ([range setAttenuationModel:2 coefficient:0.5f], -1);
  [range enableRangeAudio:YES];
  [range registerRangeAudioObserver:observer];
  EXPECT_EQ([spatial updatePosition:position], -1);
  EXPECT_EQ([spatial updateSelfOrientation:nil], -1);
  [spatial enableSpatialAudio:YES];
  [spatial disableRemoteOrientation];
  EXPECT_TRUE(engine_room_.Calls().empty());
}

// A room object freed without -destroy leaves the engine room, but its
// range audio wrapper takes the internal observer off the engine before it
// is freed.
TEST(VexoRtcRoomLifetimeTest, AFreedRoomLeavesNoObserverBehind) {
  RecordingRtcRoom engine_room;
  {
    ObjcBridgeScope scope;
    VexoRTCRoom* room = NewRoom(&engine_room, @"r");
    [[room getRangeAudio]
        registerRangeAudioObserver:[[[NSObject alloc] init] autorelease]];
    [room release];
  }
  EXPECT_FALSE(engine_room.destroyed());
  EXPECT_EQ(engine_room.range_audio().observer(), nullptr);
  EXPECT_EQ(engine_room.Calls().back(),
            "range.registerRangeAudioObserver null");
  // The bridge stays installed and finds no room: events are dropped.
  ASSERT_NE(engine_room.handler(), nullptr);
  engine_room.handler()->onRoomWarning(-1);
  engine_room.handler()->onUserPublishStream("u",
                                             vexortc::kMediaStreamTypeAudio);
  delete engine_room.handler();
}

// Owners: either facade is recorded (weakly) and told of the room's end.
TEST(VexoRtcRoomOwnerTest, EitherFacadeIsRecordedAndTold) {
  ObjcBridgeScope scope;
  RecordingRtcRoom engine_room_a;
  RecordingRtcRoom engine_room_b;
  VexoTestDarEvuroOwner* video =
      [[[VexoTestDarEvuroOwner alloc] init] autorelease];
  VexoTestEngineKitOwner* kit =
      [[[VexoTestEngineKitOwner alloc] init] autorelease];
  VexoRTCRoom* a = [NewRoom(&engine_room_a, @"a") autorelease];
  VexoRTCRoom* b = [NewRoom(&engine_room_b, @"b") autorelease];
  [a setEngine:video];
  [b setEngine:kit];
  EXPECT_EQ(a.engine, video);
  EXPECT_EQ(b.engine, kit);
  [a destroy];
  [b destroyResource];
  EXPECT_EQ(*video->_destroyed, std::vector<std::string>{"a"});
  EXPECT_EQ(*kit->_destroyed, std::vector<std::string>{"b"});
  EXPECT_EQ(a.engine, nil);
  [a destroy];
  EXPECT_EQ(video->_destroyed->size(), 1u);
  EXPECT_TRUE(engine_room_a.destroyed());
  EXPECT_TRUE(engine_room_b.destroyed());
}

TEST(VexoRtcRoomOwnerTest, OtherObjectsAreNoOwners) {
  ObjcBridgeScope scope;
  RecordingRtcRoom engine_room;
  VexoTestDarEvuroOwner* video =
      [[[VexoTestDarEvuroOwner alloc] init] autorelease];
  VexoTestStranger* stranger = [[[VexoTestStranger alloc] init] autorelease];
  VexoRTCRoom* room = [NewRoom(&engine_room, @"r") autorelease];
  [room setEngine:video];
  [room setEngine:nil];       // ignored
  [room setEngine:stranger];  // ignored
  EXPECT_EQ(room.engine, video);
  [room destroy];
  EXPECT_EQ(stranger->_destroyCalls, 0);
  EXPECT_EQ(video->_destroyed->size(), 1u);
}

TEST(VexoRtcRoomOwnerTest, TheOwnersTeardownIsNotReportedBack) {
  ObjcBridgeScope scope;
  RecordingRtcRoom engine_room;
  VexoTestDarEvuroOwner* video =
      [[[VexoTestDarEvuroOwner alloc] init] autorelease];
  VexoRTCRoom* room = [NewRoom(&engine_room, @"r") autorelease];
  [room setEngine:video];
  [room destroyResourceInternal];
  EXPECT_TRUE(engine_room.destroyed());
  EXPECT_TRUE(video->_destroyed->empty());
  EXPECT_EQ(room.engine, nil);
}

TEST(VexoRtcRoomOwnerTest, AGoneOwnerIsNotCalled) {
  ObjcBridgeScope scope;
  RecordingRtcRoom engine_room;
  VexoRTCRoom* room = [NewRoom(&engine_room, @"r") autorelease];
  VexoTestDarEvuroOwner* video = [[VexoTestDarEvuroOwner alloc] init];
  [room setEngine:video];
  [video release];
  EXPECT_EQ(room.engine, nil);
  [room destroy];
  EXPECT_TRUE(engine_room.destroyed());
}

// The owner's dictionary holds the only reference: the room lives on
// until its own teardown returned, then goes.
TEST(VexoRtcRoomOwnerTest, TheRoomOutlivesTheOwnersLastReference) {
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry == 0 ? "destroy" : "destroyResource");
    RecordingRtcRoom engine_room;
    ObjcWeakSlot<id> watch;
    {
      ObjcBridgeScope scope;
      VexoTestDarEvuroOwner* video =
          [[[VexoTestDarEvuroOwner alloc] init] autorelease];
      VexoRTCRoom* room = NewRoom(&engine_room, @"r");
      [room setEngine:video];
      [video->_rooms setObject:room forKey:@"r"];
      [room release];
      watch.Store(room);
      if (entry == 0)
        [room destroy];
      else
        [room destroyResource];
      EXPECT_EQ([video->_rooms count], 0u);
      EXPECT_TRUE(engine_room.destroyed());
    }
    EXPECT_EQ(watch.LoadRetained(), nil);
  }
}

// Room events: every event of the bridge, fired once each.
struct RoomEvent {
  const char* selector;
  std::function<void(VexoRtcRoomEventHandler&)> fire;
};

const std::vector<RoomEvent>& RoomEvents() {
  using H = VexoRtcRoomEventHandler;
  static const std::vector<RoomEvent> events = {
      {"rtcRoom:onRoomStateChanged:withUid:state:extraInfo:",
       [](H& h) { h.onRoomStateChanged("r", "u", 0, "{}"); }},
      {"rtcRoom:onStreamStateChanged:withUid:state:extraInfo:",
       [](H& h) { h.onStreamStateChanged("r", "u", 1, ""); }},
      {"rtcRoom:onLeaveRoomWithStats:",
       [](H& h) { h.onLeaveRoom(vexortc::RtcRoomStats()); }},
      {"rtcRoom:onRoomWarning:", [](H& h) { h.onRoomWarning(-2001); }},
      {"rtcRoom:onRoomError:", [](H& h) { h.onRoomError(-1001); }},
      {"onTokenWillExpire:", [](H& h) { h.onTokenWillExpire(); }},
      {"rtcRoom:onRoomStats:",
       [](H& h) { h.onRoomStats(vexortc::RtcRoomStats()); }},
      {"rtcRoom:onLocalStreamStats:",
       [](H& h) { h.onLocalStreamStats(vexortc::LocalStreamStats()); }},
      {"rtcRoom:onRemoteStreamStats:",
       [](H& h) { h.onRemoteStreamStats(vexortc::RemoteStreamStats()); }},
      {"rtcRoom:onUserJoined:elapsed:",
       [](H& h) {
         vexortc::UserInfo user;
         user.uid = "u";
         h.onUserJoined(user, 10);
       }},
      {"rtcRoom:onUserLeave:reason:",
       [](H& h) {
         h.onUserLeave("u", static_cast<vexortc::UserOfflineReason>(0));
       }},
      {"rtcRoom:onMuteAllRemoteAudio:muteState:",
       [](H& h) { h.onMuteAllRemoteAudio("u", vexortc::kMuteStateOn); }},
      {"rtcRoom:onMuteAllRemoteVideo:withMuteState:",
       [](H& h) { h.onMuteAllRemoteVideo("u", vexortc::kMuteStateOff); }},
      {"rtcRoom:didStreamRemoved:stream:reason:",
       [](H& h) {
         vexortc::MediaStreamInfo stream;
         stream.user_id = "u";
         h.onStreamRemove(stream, static_cast<vexortc::StreamRemoveReason>(0));
       }},
      {"rtcRoom:onStreamAdd:",
       [](H& h) {
         vexortc::MediaStreamInfo stream;
         stream.user_id = "u";
         h.onStreamAdd(stream);
       }},
      {"rtcRoom:onUserPublishStream:type:",
       [](H& h) { h.onUserPublishStream("u", vexortc::kMediaStreamTypeBoth); }},
      {"rtcRoom:onUserUnpublishStream:type:reason:",
       [](H& h) {
         h.onUserUnpublishStream("u", vexortc::kMediaStreamTypeAudio,
                                 static_cast<vexortc::StreamRemoveReason>(0));
       }},
      {"rtcRoom:onUserPublishScreen:type:",
       [](H& h) {
         h.onUserPublishScreen("u", vexortc::kMediaStreamTypeVideo);
       }},
      {"rtcRoom:onUserUnpublishScreen:type:reason:",
       [](H& h) {
         h.onUserUnpublishScreen("u", vexortc::kMediaStreamTypeVideo,
                                 static_cast<vexortc::StreamRemoveReason>(1));
       }},
      {"rtcRoom:onStreamSubscribed:userId:subscribeConfig:",
       [](H& h) {
         h.onStreamSubscribed(static_cast<vexortc::SubscribeState>(1), "u",
                              vexortc::SubscribeConfig());
       }},
      {"rtcRoom:onStreamPublishSuccess:isScreen:",
       [](H& h) { h.onStreamPublishSuccess("u", true); }},
      {"rtcRoom:onRoomMessageReceived:message:",
       [](H& h) { h.onRoomMessageReceived("u", "m"); }},
      {"rtcRoom:onRoomBinaryMessageReceived:message:",
       [](H& h) {
         const uint8_t bytes[] = {1, 2};
         h.onRoomBinaryMessageReceived("u", 2, bytes);
       }},
      {"rtcRoom:onUserMessageReceived:message:",
       [](H& h) { h.onUserMessageReceived("u", "m"); }},
      {"rtcRoom:onUserBinaryMessageReceived:message:",
       [](H& h) {
         const uint8_t bytes[] = {3};
         h.onUserBinaryMessageReceived("u", 1, bytes);
       }},
      {"rtcRoom:onUserMessageSendResult:error:",
       [](H& h) { h.onUserMessageSendResult(9, 0); }},
      {"rtcRoom:onRoomMessageSendResult:error:",
       [](H& h) { h.onRoomMessageSendResult(9, 100); }},
      {"rtcRoom:onVideoStreamBanned:isBanned:",
       [](H& h) { h.onVideoStreamBanned("u", true); }},
      {"rtcRoom:onAVSyncStateChange:",
       [](H& h) {
         h.onAVSyncStateChange(static_cast<vexortc::AVSyncState>(1));
       }},
      {"rtcRoom:onAudioStreamBanned:isBanned:",
       [](H& h) { h.onAudioStreamBanned("u", false); }},
      {"rtcRoom:onForwardStreamStateChanged:",
       [](H& h) {
         vexortc::ForwardStreamStateInfo info;
         info.room_id = "r2";
         h.onForwardStreamStateChanged(&info, 1);
       }},
      {"rtcRoom:onForwardStreamEvent:",
       [](H& h) {
         vexortc::ForwardStreamEventInfo info;
         info.room_id = "r2";
         h.onForwardStreamEvent(&info, 1);
       }},
      {"rtcRoom:onNetworkQuality:remoteQualities:",
       [](H& h) {
         vexortc::NetworkQualityStats local;
         local.uid = "me";
         h.onNetworkQuality(local, nullptr, 0);
       }},
  };
  return events;
}

void FireAll(VexoRtcRoomEventHandler& bridge) {
  ObjcBridgeScope scope;
  for (const RoomEvent& event : RoomEvents())
    event.fire(bridge);
}

class VexoRtcRoomDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjcBridgeScope scope;
    room_ = NewRoom(&engine_room_, @"room-d");
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [room_ destroyResourceInternal];
    [room_ release];
  }
  VexoRtcRoomEventHandler& bridge() {
    return *static_cast<VexoRtcRoomEventHandler*>(engine_room_.handler());
  }

  RecordingRtcRoom engine_room_;
  VexoRTCRoom* room_ = nil;
};

TEST_F(VexoRtcRoomDelegateTest, EveryEventReachesADelegateAnsweringIt) {
  VexoTestRoomDelegate* delegate =
      [[VexoTestRoomDelegate alloc] initOffering:{}];
  room_.delegate = delegate;
  Calls expected;
  for (const RoomEvent& event : RoomEvents())
    expected.push_back(event.selector);
  FireAll(bridge());
  EXPECT_EQ(*delegate->_calls, expected);
  EXPECT_EQ(delegate->_lastRoom, room_);
  ObjcBridgeScope scope;
  [delegate release];
}

TEST_F(VexoRtcRoomDelegateTest, ADelegateGetsOnlyTheSelectorsItAnswers) {
  for (const RoomEvent& only : RoomEvents()) {
    SCOPED_TRACE(only.selector);
    VexoTestRoomDelegate* delegate =
        [[VexoTestRoomDelegate alloc] initOffering:{only.selector}];
    room_.delegate = delegate;
    FireAll(bridge());
    EXPECT_EQ(*delegate->_calls, Calls{only.selector});
    EXPECT_EQ(delegate->_lastRoom, room_);
    room_.delegate = nil;
    ObjcBridgeScope scope;
    [delegate release];
  }
}

TEST_F(VexoRtcRoomDelegateTest, TheRoomPassesTheSameObjectsOn) {
  ObjcBridgeScope scope;
  VexoTestArgumentsDelegate* delegate =
      [[[VexoTestArgumentsDelegate alloc] init] autorelease];
  room_.delegate = delegate;
  NSObject* stream = [[[NSObject alloc] init] autorelease];
  NSArray* infos = @[ @1 ];
  NSString* uid = @"peer";
  NSData* message = Bytes("z");
  [room_ rtcRoom:room_ onStreamAdd:static_cast<id<VexoRTCStream>>(stream)];
  [room_ rtcRoom:room_ onForwardStreamEvent:infos];
  [room_ rtcRoom:room_ onUserBinaryMessageReceived:uid message:message];
  EXPECT_EQ(delegate->_stream, stream);
  EXPECT_EQ(delegate->_infos, infos);
  EXPECT_EQ(delegate->_uid, uid);
  EXPECT_EQ(delegate->_message, message);
}

TEST_F(VexoRtcRoomDelegateTest, WithoutADelegateEverythingIsDropped) {
  FireAll(bridge());  // nothing to see, nothing breaks
  VexoTestRoomDelegate* delegate =
      [[VexoTestRoomDelegate alloc] initOffering:{}];
  room_.delegate = delegate;
  {
    ObjcBridgeScope scope;
    [delegate release];  // the weak delegate reads nil from now on
  }
  EXPECT_EQ(room_.delegate, nil);
  FireAll(bridge());
}

TEST_F(VexoRtcRoomDelegateTest, TheQueuedDelegateTakesEffectAfterTheStore) {
  VexoTestRoomDelegate* delegate =
      [[VexoTestRoomDelegate alloc] initOffering:{"rtcRoom:onRoomError:"}];
  __block bool stored_inline = false;
  RunOnEngineMsgQueue(
      ^{
        [room_ setRtcRoomDelegate:delegate];  // inline on the queue
        stored_inline = room_.delegate == delegate;
      },
      true);
  EXPECT_TRUE(stored_inline);
  [room_ setRtcRoomDelegate:nil];
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(room_.delegate, nil);
  FireAll(bridge());
  EXPECT_TRUE(delegate->_calls->empty());
  ObjcBridgeScope scope;
  [delegate release];
}

TEST_F(VexoRtcRoomDelegateTest, EventsForAFreedRoomReachNobody) {
  VexoTestRoomDelegate* delegate =
      [[VexoTestRoomDelegate alloc] initOffering:{}];
  room_.delegate = delegate;
  vexortc::IRTCRoomEventHandler* handler = engine_room_.handler();
  {
    ObjcBridgeScope scope;
    [room_ release];
    room_ = nil;
  }
  FireAll(*static_cast<VexoRtcRoomEventHandler*>(handler));
  EXPECT_TRUE(delegate->_calls->empty());
  delete handler;  // left installed by the freed room object
  ObjcBridgeScope scope;
  [delegate release];
}

// Events arrive on the engine's callback thread while the application
// swaps and drops delegates: each event reaches the delegate of that moment
// or nobody, and a freed delegate is never called.
TEST_F(VexoRtcRoomDelegateTest, DelegatesChangeWhileEventsArrive) {
  constexpr int kEvents = 2000;
  VexoTestRoomDelegate* kept =
      [[VexoTestRoomDelegate alloc] initOffering:{"rtcRoom:onRoomWarning:"}];
  std::thread engine_thread([this] {
    for (int i = 0; i < kEvents; ++i) {
      ObjcBridgeScope scope;
      bridge().onRoomWarning(i);
    }
  });
  for (int i = 0; i < 200; ++i) {
    ObjcBridgeScope scope;
    VexoTestRoomDelegate* passing =
        [[VexoTestRoomDelegate alloc] initOffering:{}];
    room_.delegate = passing;
    [passing release];  // gone at once: the room's reference is weak
    if (i % 2)
      room_.delegate = kept;
    else
      [room_ setRtcRoomDelegate:kept];
  }
  engine_thread.join();
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_LE(kept->_calls->size(), static_cast<size_t>(kEvents));
  ObjcBridgeScope scope;
  room_.delegate = nil;
  [kept release];
}

// The engine kit's copies act on the kit's engine; a kit without one
// calls nothing.
TEST(VexoRtcEngineKitForwardingTest, AKitWithoutEngineAnswersZero) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
  ASSERT_EQ([kit rtcEngine], nullptr);
  EXPECT_EQ([kit startForwardStreamToRooms:@[ Destination(@"t", @"r") ]], 0);
  EXPECT_EQ([kit updateForwardStreamToRooms:nil], 0);
  [kit enableSubscribeSelf:YES];
  [kit stopForwardStreamToRooms];
  [kit pauseForwardStreamToAllRooms];
  [kit resumeForwardStreamToAllRooms];
}

TEST(ForwardStreamDestinationsTest, EntriesFollowTheArray) {
  ObjcBridgeScope scope;
  ForwardStreamDestinations none(nil);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.configuration().dest_count, 0);
  NSArray* array = @[ Destination(@"t1", @"r1"), @5, Destination(nil, @"r3") ];
  ForwardStreamDestinations three(array);
  ASSERT_FALSE(three.empty());
  const vexortc::ForwardStreamConfiguration& c = three.configuration();
  ASSERT_EQ(c.dest_count, 3);
  EXPECT_STREQ(c.forward_stream_dests[0].token, "t1");
  EXPECT_STREQ(c.forward_stream_dests[0].room_id, "r1");
  EXPECT_EQ(c.forward_stream_dests[1].token, nullptr);
  EXPECT_EQ(c.forward_stream_dests[1].room_id, nullptr);
  EXPECT_EQ(c.forward_stream_dests[2].token, nullptr);
  EXPECT_STREQ(c.forward_stream_dests[2].room_id, "r3");
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// One room of the process's engine, end to end: room events recorded on
// the engine's bus reach the room's delegate on both routes (through the
// room object and direct), and ending the room detaches its range audio.
TEST(VexoRtcRoomEngineEndToEndTest, EventsAndRangeAudioOfAnEngineRoom) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoDAREvuro* facade = [[VexoDAREvuro alloc] initWithAppId:@"objc-room-e2e"
                                                    delegate:nil
                                             monitorDelegate:nil
                                                  parameters:nil];
  ASSERT_NE([facade darEvuro], nullptr);
  vexortc::IRTCRoom* rtc_room = [facade darEvuro]->createRTCRoom("room-ends");
  ASSERT_NE(rtc_room, nullptr);
  VexoRTCRoom* room = [[VexoRTCRoom alloc] initWithRtcRoom:rtc_room
                                                    roomId:@"room-ends"];
  VexoTestRoomDelegate* delegate =
      [[[VexoTestRoomDelegate alloc] initOffering:{}] autorelease];
  [room setRtcRoomDelegate:delegate];
  RunOnEngineMsgQueue(
      ^{
      },
      true);

  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, [facade darEvuro]);
  ASSERT_TRUE(context);
  EngineContextRef ref(context->engine_id());
  std::shared_ptr<EventHandlerManager> manager = GetEventHandlerManager(ref);
  ASSERT_TRUE(manager);
  using Param = std::shared_ptr<BusParam>;
  auto post = [&](int32_t name, const char* key, Param value, const char* key2,
                  Param value2) {
    BusMessage record(kBusRoomCallback, VEXO_FROM_HERE);
    record.AddParam("callback_name", MakeCallbackNameParam(name));
    record.AddParam("room_id", MakeTextParam("room-ends"));
    record.AddParam("session_id", MakeTextParam("s"));
    record.AddParam(key, value);
    if (key2)
      record.AddParam(key2, value2);
    record.Post(ref);
  };
  post(kOnMuteAllRemoteAudio, "user_id", MakeTextParam("peer"), "mute_state",
       MakeIntParam(1));
  post(kOnUserPublishStream, "user_id", MakeTextParam("peer"), "type",
       MakeIntParam(3));
  post(kOnWarning, "warn", MakeIntParam(-2001), nullptr, nullptr);
  manager->callback_queue()->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  EXPECT_EQ(
      *delegate->_calls,
      (Calls{"rtcRoom:onMuteAllRemoteAudio:muteState:",
             "rtcRoom:onUserPublishStream:type:", "rtcRoom:onRoomWarning:"}));
  EXPECT_EQ(delegate->_lastRoom, room);

  VexoRTCRangeAudio* range = [room getRangeAudio];
  ASSERT_NE(range, nil);
  [range registerRangeAudioObserver:[[[NSObject alloc] init] autorelease]];
  ReceiveRange* receive = [[[ReceiveRange alloc] init] autorelease];
  receive.min = 1;
  receive.max = 20;
  EXPECT_EQ([range updateReceiveRange:receive], 0);
  VexoRTCSpatialAudio* spatial = [room getSpatialAudio];
  ASSERT_NE(spatial, nil);

  [room destroy];
  EXPECT_EQ([range updateReceiveRange:receive], -1);
  EXPECT_EQ([spatial updatePosition:[[[Position alloc] init] autorelease]], -1);
  EXPECT_EQ([room getRangeAudio], nil);
  EXPECT_EQ([room joinRoomByToken:@"t" userInfo:nil roomConfig:nil], -3);
  [room release];
  [facade destroyResource];
  [facade release];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vexo
