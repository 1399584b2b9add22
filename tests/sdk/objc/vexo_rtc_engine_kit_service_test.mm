// The engine kit (with its own game engine) and a room object of the video
// object in one process, against the local test service on 127.0.0.1
// (started in-process by the test, stopped at its end): both join one
// room, each side's delegate sees the other join and leave, and the kit's
// leave block runs once, after its delegate got the leave, on the engine
// message queue. E2E_ENGINE_LOG=1 in the environment prints the engine's
// log.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"

// Records, in order, "joined <uid>", "left <uid>" and "leave-room" of both
// delegate protocols (the kit's and the room's), from any thread.
@interface VexoKitServiceDelegate : NSObject {
 @public
  std::mutex* _mutex;
  std::vector<std::string>* _events;
}
- (std::vector<std::string>)events;
- (bool)saw:(const std::string&)event;
@end

@implementation VexoKitServiceDelegate
- (instancetype)init {
  if ((self = [super init])) {
    _mutex = new std::mutex();
    _events = new std::vector<std::string>();
  }
  return self;
}
- (void)dealloc {
  delete _events;
  delete _mutex;
  [super dealloc];
}
- (void)add:(const std::string&)event {
  std::lock_guard<std::mutex> lock(*_mutex);
  _events->push_back(event);
}
- (std::vector<std::string>)events {
  std::lock_guard<std::mutex> lock(*_mutex);
  return *_events;
}
- (bool)saw:(const std::string&)event {
  std::lock_guard<std::mutex> lock(*_mutex);
  for (const std::string& seen : *_events) {
    if (seen == event)
      return true;
  }
  return false;
}
- (void)rtcEngine:(id)engine
     onUserJoined:(VexoRTCUserInfo*)userInfo
          elapsed:(NSInteger)elapsed {
  [self add:std::string("joined ") + [userInfo.userId UTF8String]];
}
- (void)rtcEngine:(id)engine
      onUserLeave:(NSString*)uid
           reason:(NSUInteger)reason {
  [self add:std::string("left ") + [uid UTF8String]];
}
- (void)rtcEngine:(id)engine onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
  [self add:"leave-room"];
}
- (void)rtcRoom:(id)room
    onUserJoined:(VexoRTCUserInfo*)userInfo
         elapsed:(NSInteger)elapsed {
  [self add:std::string("joined ") + [userInfo.userId UTF8String]];
}
- (void)rtcRoom:(id)room onUserLeave:(NSString*)uid reason:(NSInteger)reason {
  [self add:std::string("left ") + [uid UTF8String]];
}
@end

// Calls -destroyEngine on the kit from inside its first room-state
// delegate call and keeps the answer.
@interface VexoKitDestroyInCallbackDelegate : NSObject {
 @public
  std::atomic<int> _answer;
  std::atomic<bool> _returned;
}
@end

@implementation VexoKitDestroyInCallbackDelegate
- (instancetype)init {
  if ((self = [super init])) {
    _answer.store(1);
    _returned.store(false);
  }
  return self;
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onRoomStateChanged:(NSString*)roomId
               withUid:(NSString*)uid
                 state:(NSInteger)state
             extraInfo:(NSString*)extraInfo {
  if (_returned.load())
    return;
  _answer.store([engine destroyEngine]);
  _returned.store(true);
}
@end

namespace vexo {
namespace {

constexpr char kKitServiceRoom[] = "kit-e2e-room";

std::string EventsText(VexoKitServiceDelegate* delegate) {
  std::string text;
  for (const std::string& event : [delegate events])
    text += event + "\n";
  return text;
}

class EngineKitServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    e2e::RouteEngineLogsFromEnvironment();
    e2e::PointEnginesAt(local_);
    host_ = local_.https_host();
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    // Back to the offline hosts every test of this program starts with.
    DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }
  std::vector<std::string> Members() {
    return local_.service().node()->Members(kKitServiceRoom);
  }
  bool MembersAre(const std::vector<std::string>& members) {
    return e2e::WaitUntil([&] { return Members() == members; }, 60000);
  }

  e2e::LocalService local_;
  std::string host_;
};

TEST_F(EngineKitServiceTest, KitAndRoomSeeEachOtherJoinAndLeave) {
  ObjcBridgeScope scope;
  NSString* host = [NSString stringWithUTF8String:host_.c_str()];
  NSDictionary* parameters =
      @{@"config_hosts" : @[ host ],
        @"access_hosts" : @[ host ]};
  NSString* room_id = [NSString stringWithUTF8String:kKitServiceRoom];
  VexoKitServiceDelegate* kit_events =
      [[[VexoKitServiceDelegate alloc] init] autorelease];
  VexoKitServiceDelegate* room_events =
      [[[VexoKitServiceDelegate alloc] init] autorelease];

  VexoDAREvuro* video = [[VexoDAREvuro alloc] initWithAppId:@"kit-e2e-app"
                                                   delegate:nil
                                                 parameters:parameters];
  ASSERT_NE([video darEvuro], nullptr);
  VexoRTCRoom* room = [video createRTCRoom:room_id];
  ASSERT_NE(room, nil);
  [room setRtcRoomDelegate:static_cast<id>(room_events)];

  VexoRTCEngineKit* kit =
      [[VexoRTCEngineKit alloc] initWithAppId:@"kit-e2e-app"
                                     delegate:static_cast<id>(kit_events)
                                   parameters:parameters];
  ASSERT_NE([kit rtcEngine], nullptr);

  VexoRTCUserInfo* alice = [[[VexoRTCUserInfo alloc] init] autorelease];
  alice.userId = @"alice";
  VexoRTCRoomConfig* config = [[[VexoRTCRoomConfig alloc] init] autorelease];
  NSString* room_token = [video getDefaultTokenWithAppid:@"kit-e2e-app"
                                             ChannelName:room_id
                                                  UserID:@"alice"];
  ASSERT_EQ(0, [room joinRoomByToken:room_token
                            userInfo:alice
                          roomConfig:config]);
  ASSERT_TRUE(MembersAre({"alice"})) << EventsText(room_events);

  VexoRTCUserInfo* kate = [[[VexoRTCUserInfo alloc] init] autorelease];
  kate.userId = @"kate";
  NSString* kit_token = [kit getDefaultTokenWithAppid:@"kit-e2e-app"
                                          ChannelName:room_id
                                               UserID:@"kate"];
  ASSERT_EQ(0, [kit joinRoomByKey:kit_token
                           roomId:room_id
                      roomProfile:0
                         userInfo:kate]);
  ASSERT_TRUE(MembersAre({"alice", "kate"}))
      << "kit:\n"
      << EventsText(kit_events) << "room:\n"
      << EventsText(room_events);
  // Each side hears of the other.
  EXPECT_TRUE(
      e2e::WaitUntil([&] { return [room_events saw:"joined kate"]; }, 60000))
      << EventsText(room_events);
  EXPECT_TRUE(
      e2e::WaitUntil([&] { return [kit_events saw:"joined alice"]; }, 60000))
      << EventsText(kit_events);

  // The room leaves: the kit hears it; the room comes back (the kit hears
  // that too), so it is there to hear the kit leave.
  EXPECT_EQ(0, [room leaveRoom]);
  EXPECT_TRUE(
      e2e::WaitUntil([&] { return [kit_events saw:"left alice"]; }, 60000))
      << EventsText(kit_events);
  ASSERT_TRUE(MembersAre({"kate"}));
  ASSERT_EQ(0, [room joinRoomByToken:room_token
                            userInfo:alice
                          roomConfig:config]);
  ASSERT_TRUE(MembersAre({"alice", "kate"}));

  // The kit leaves with a block: it runs once, on the engine message queue,
  // after the kit's delegate got the leave.
  std::atomic<int> runs{0};
  std::atomic<bool> on_queue{false};
  std::atomic<bool> after_delegate{false};
  std::atomic<int>* runs_ptr = &runs;
  std::atomic<bool>* on_queue_ptr = &on_queue;
  std::atomic<bool>* after_ptr = &after_delegate;
  EXPECT_EQ(0, [kit leaveRoom:^(VexoRTCRoomStats* stats) {
              (void)stats;
              ++*runs_ptr;
              on_queue_ptr->store(IsOnEngineMsgQueue());
              after_ptr->store([kit_events saw:"leave-room"]);
            }]);
  EXPECT_TRUE(e2e::WaitUntil([&] { return runs.load() > 0; }, 60000))
      << EventsText(kit_events);
  EXPECT_TRUE(
      e2e::WaitUntil([&] { return [room_events saw:"left kate"]; }, 60000))
      << EventsText(room_events);
  ASSERT_TRUE(MembersAre({"alice"}));
  // Nothing more runs the block: the queue has run everything queued so
  // far.
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(1, runs.load());
  EXPECT_TRUE(on_queue.load());
  EXPECT_TRUE(after_delegate.load());

  EXPECT_EQ(0, [room leaveRoom]);
  [room destroy];
  [kit destroyEngine];
  [kit release];
  [video destroyEngine];
  [video release];
  EXPECT_TRUE(MembersAre({}));
}

// -destroyEngine inside a delegate call would wait for the very thread that
// runs the call: it is refused there (-1, the engine stays, the call
// returns), and the same kit is destroyed afterwards from the test's thread.
TEST_F(EngineKitServiceTest, DestroyInsideADelegateCallIsRefused) {
  ObjcBridgeScope scope;
  NSString* host = [NSString stringWithUTF8String:host_.c_str()];
  NSDictionary* parameters =
      @{@"config_hosts" : @[ host ],
        @"access_hosts" : @[ host ]};
  VexoKitDestroyInCallbackDelegate* events =
      [[[VexoKitDestroyInCallbackDelegate alloc] init] autorelease];
  VexoRTCEngineKit* kit =
      [[VexoRTCEngineKit alloc] initWithAppId:@"kit-e2e-app"
                                     delegate:static_cast<id>(events)
                                   parameters:parameters];
  ASSERT_NE([kit rtcEngine], nullptr);
  VexoRTCUserInfo* kate = [[[VexoRTCUserInfo alloc] init] autorelease];
  kate.userId = @"kate";
  NSString* room_id = [NSString stringWithUTF8String:kKitServiceRoom];
  ASSERT_EQ(0, [kit joinRoomByKey:[kit getDefaultTokenWithAppid:@"kit-e2e-app"
                                                    ChannelName:room_id
                                                         UserID:@"kate"]
                           roomId:room_id
                      roomProfile:0
                         userInfo:kate]);
  // Before the refusal the delegate call never returned (a deadlock).
  ASSERT_TRUE(e2e::WaitUntil([&] { return events->_returned.load(); }, 30000));
  EXPECT_EQ(events->_answer.load(), -1);
  EXPECT_NE([kit rtcEngine], nullptr);
  ASSERT_TRUE(MembersAre({"kate"}));
  EXPECT_EQ([kit destroyEngine], 0);
  EXPECT_EQ([kit rtcEngine], nullptr);
  [kit release];
  EXPECT_TRUE(MembersAre({}));
}

}  // namespace
}  // namespace vexo
