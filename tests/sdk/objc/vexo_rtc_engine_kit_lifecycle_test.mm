// The engine kit's creation, sharing and teardown over the real game engine
// of createGameRtcEngine; engine events are fired into the kit's event
// bridge directly.
#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_event_handler.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "tests/sdk/objc/fake_event_delegates.h"

// Counts its deallocations and the teardown calls it got (a room object
// stored in the kit's room dictionary, or an object a block holds).
@interface VexoKitLifecycleProbe : NSObject {
 @public
  int* _deallocs;
  int _teardowns;
}
- (instancetype)initCounting:(int*)deallocs;
- (void)destroyResourceInternal;
@end

@implementation VexoKitLifecycleProbe
- (instancetype)initCounting:(int*)deallocs {
  if ((self = [super init]))
    _deallocs = deallocs;
  return self;
}
- (void)destroyResourceInternal {
  ++_teardowns;
}
- (void)dealloc {
  if (_deallocs)
    ++*_deallocs;
  [super dealloc];
}
@end

namespace vexo {
namespace {

using Calls = std::vector<std::string>;

// The UTF-8 text of `text`, "(nil)" for nil.
std::string Utf8(NSString* text) {
  return text ? std::string([text UTF8String]) : std::string("(nil)");
}
bool Has(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}
#define EXPECT_NSEQ(expected, actual) EXPECT_EQ(Utf8(expected), Utf8(actual))

class EngineKitLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  }
  void TearDown() override {
    [VexoRTCEngineKit destroy];
    EngineFactory::WaitForPendingReleases(std::chrono::seconds(10));
  }
  VexoFakeEventDelegate* MakeDelegate() {
    return [[[VexoFakeEventDelegate alloc] init] autorelease];
  }
};

TEST_F(EngineKitLifecycleTest, TwoSharedRequestsWithDifferentDelegates) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* first = MakeDelegate();
  VexoFakeEventDelegate* second = MakeDelegate();
  EXPECT_EQ(nil, [VexoRTCEngineKit sharedInstance]);
  VexoRTCEngineKit* kit =
      [VexoRTCEngineKit sharedEngineWithAppId:@"kit-app"
                                     delegate:static_cast<id>(first)];
  ASSERT_NE(nil, kit);
  ASSERT_NE(nullptr, [kit rtcEngine]);
  vexortc::IRtcEngine* engine = [kit rtcEngine];
  VexoRTCEngineKit* again =
      [VexoRTCEngineKit sharedEngineWithAppId:@"ignored-app"
                                     delegate:static_cast<id>(second)];
  EXPECT_EQ(kit, again);
  EXPECT_EQ(kit, [VexoRTCEngineKit sharedInstance]);
  EXPECT_EQ(engine, [kit rtcEngine]);
  EXPECT_NSEQ(@"kit-app", [kit appid]);
  EXPECT_EQ(static_cast<id>(second), static_cast<id>([kit delegate]));

  // The engine's own reports may arrive beside the fired event.
  [first clearCalls];
  [second clearCalls];
  [kit engineEventHandler]->onEchoTestResult(
      static_cast<vexortc::EchoTestResult>(2));
  EXPECT_FALSE(Has([first calls], "rtcEngine:onEchoTestResult: 2"));
  EXPECT_TRUE(Has([second calls], "rtcEngine:onEchoTestResult: 2"));
}

TEST_F(EngineKitLifecycleTest, TwoArgumentRequestClearsTheMonitorDelegate) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* delegate = MakeDelegate();
  VexoFakeEventDelegate* monitor = MakeDelegate();
  VexoRTCEngineKit* kit = [VexoRTCEngineKit
      sharedEngineWithAppId:@"kit-app"
                   delegate:static_cast<id>(delegate)
            monitorDelegate:static_cast<id<VexoRTCMonitorDelegate>>(monitor)];
  EXPECT_EQ(static_cast<id>(monitor), static_cast<id>([kit monitorDelegate]));
  [VexoRTCEngineKit sharedEngineWithAppId:@"kit-app"
                                 delegate:static_cast<id>(delegate)];
  EXPECT_EQ(nil, [kit monitorDelegate]);
}

// A flag, not a once-token: destroy, then a request, makes a new kit with a
// new engine; destroy twice does nothing the second time.
TEST_F(EngineKitLifecycleTest, DestroyThenRequestMakesANewKitAndEngine) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* delegate = MakeDelegate();
  VexoRTCEngineKit* first = [[VexoRTCEngineKit
      sharedEngineWithAppId:@"kit-app"
                   delegate:static_cast<id>(delegate)] retain];
  ASSERT_NE(nullptr, [first rtcEngine]);
  [VexoRTCEngineKit destroy];
  EXPECT_EQ(nil, [VexoRTCEngineKit sharedInstance]);
  EXPECT_EQ(nullptr, [first rtcEngine]);
  EXPECT_EQ(nullptr, [first engineEventHandler]);
  [VexoRTCEngineKit destroy];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));

  VexoRTCEngineKit* second =
      [VexoRTCEngineKit sharedEngineWithAppId:@"kit-app"
                                     delegate:static_cast<id>(delegate)];
  EXPECT_NE(first, second);
  EXPECT_NE(nullptr, [second rtcEngine]);
  EXPECT_EQ(second, [VexoRTCEngineKit sharedInstance]);
  // The old kit lives on without engine: its methods give no-engine
  // results, its teardown does nothing more.
  [first destroyEngine];
  [first leaveRoom:nil];
  EXPECT_EQ(0, [first clientRole]);
  [first release];
}

// destroyEngine on the shared kit is the class's destroy.
TEST_F(EngineKitLifecycleTest, DestroyEngineOnTheSharedKitDropsIt) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit =
      [VexoRTCEngineKit sharedEngineWithAppId:@"kit-app"
                                     delegate:static_cast<id>(MakeDelegate())];
  [kit retain];
  [kit destroyEngine];
  EXPECT_EQ(nil, [VexoRTCEngineKit sharedInstance]);
  EXPECT_EQ(nullptr, [kit rtcEngine]);
  [kit release];
}

// A nil app id: the export refuses, the kit is still returned without
// engine; after destroy a new request calls the export again.
TEST_F(EngineKitLifecycleTest, NilAppIdGivesAKitWithoutEngine) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* delegate = MakeDelegate();
  VexoRTCEngineKit* kit =
      [VexoRTCEngineKit sharedEngineWithAppId:nil
                                     delegate:static_cast<id>(delegate)];
  ASSERT_NE(nil, kit);
  EXPECT_EQ(nullptr, [kit rtcEngine]);
  EXPECT_EQ(0, [kit clientRole]);
  EXPECT_EQ((Calls{}), [delegate calls]);
  [kit destroyEngine];  // Without engine: nothing, the kit stays shared.
  EXPECT_EQ(kit, [VexoRTCEngineKit sharedInstance]);
  [VexoRTCEngineKit destroy];
  VexoRTCEngineKit* made =
      [VexoRTCEngineKit sharedEngineWithAppId:@"kit-app"
                                     delegate:static_cast<id>(delegate)];
  EXPECT_NE(nullptr, [made rtcEngine]);
}

// The ids the engine refuses, through the two join forms of the header:
// the room-profile form answers 0 (the kit's engine gives this form 0) and
// the form with a room configuration gives the engine's -1; a nil room id
// is the kit's own -1.
TEST_F(EngineKitLifecycleTest, JoinFormsAnswerInvalidIdsAsTheHeaderSays) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] initWithAppId:@"kit-app"
                                                         delegate:nil
                                                       parameters:nil];
  ASSERT_NE(nullptr, [kit rtcEngine]);
  VexoRTCUserInfo* user = [[[VexoRTCUserInfo alloc] init] autorelease];
  user.userId = @"kate";
  VexoRTCRoomConfig* config = [[[VexoRTCRoomConfig alloc] init] autorelease];
  EXPECT_EQ(0, [kit joinRoomByKey:@"token"
                           roomId:@"bad room id!"
                      roomProfile:0
                         userInfo:user]);
  EXPECT_EQ(-1, [kit joinRoomByKey:@"token"
                            roomId:@"bad room id!"
                          userInfo:user
                     rtcRoomConfig:config]);
  EXPECT_EQ(-1, [kit joinRoomByKey:@"token"
                            roomId:nil
                       roomProfile:0
                          userInfo:user]);
  EXPECT_EQ(0, [kit destroyEngine]);
  [kit release];
}

// A private kit: its bridge's delegate is the kit, whose handlers pass the
// events on; its own teardown destroys its own engine.
TEST_F(EngineKitLifecycleTest, PrivateKitForwardsEventsAndOwnsItsEngine) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* delegate = MakeDelegate();
  VexoRTCEngineKit* kit =
      [[VexoRTCEngineKit alloc] initWithAppId:@"kit-app"
                                     delegate:static_cast<id>(delegate)
                                   parameters:nil];
  ASSERT_NE(nullptr, [kit rtcEngine]);
  EXPECT_EQ(nil, [VexoRTCEngineKit sharedInstance]);
  EXPECT_EQ(0, [kit clientRole]);
  [delegate clearCalls];
  [kit engineEventHandler]->onEchoTestResult(
      static_cast<vexortc::EchoTestResult>(3));
  EXPECT_TRUE(Has([delegate calls], "rtcEngine:onEchoTestResult: 3"));
  [kit release];
  // The engine went with the kit: a new engine can be made at once.
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  VexoRTCEngineKit* next =
      [[VexoRTCEngineKit alloc] initWithAppId:@"kit-app"
                                     delegate:static_cast<id>(delegate)
                                   parameters:@{@"rtc.aid" : @"1"}];
  EXPECT_NE(nullptr, [next rtcEngine]);
  [next release];
}

// Teardown: managers dropped, room objects ended and the dictionary
// emptied, engine destroyed, bridge deleted, leave block released.
TEST_F(EngineKitLifecycleTest, TeardownReleasesWhatTheKitHolds) {
  int deallocs = 0;
  VexoRTCEngineKit* kit = nil;
  VexoKitLifecycleProbe* room = nil;
  {
    ObjcBridgeScope scope;
    kit = [[VexoRTCEngineKit alloc] initWithAppId:@"kit-app"
                                         delegate:nil
                                       parameters:nil];
    ASSERT_NE(nullptr, [kit rtcEngine]);
    room = [[VexoKitLifecycleProbe alloc] initCounting:&deallocs];
    [[kit rtcRoomManager] setObject:room forKey:@"room-1"];
    kit.leaveChannelBlock = ^(VexoRTCRoomStats* stats) {
      (void)stats;
    };
    kit.localUid = @"user-1";
  }
  EXPECT_EQ(0, deallocs);
  {
    ObjcBridgeScope scope;
    [kit destroyResource];
  }
  EXPECT_EQ(1, room->_teardowns);
  EXPECT_EQ(0u, [[kit rtcRoomManager] count]);
  EXPECT_EQ(nullptr, [kit rtcEngine]);
  EXPECT_EQ(nullptr, [kit engineEventHandler]);
  EXPECT_EQ(nil, [kit leaveChannelBlock]);
  EXPECT_EQ(nil, [kit audioMixingManager]);
  EXPECT_EQ(0, deallocs);  // The dictionary let go; the test holds it.
  {
    ObjcBridgeScope scope;
    [kit destroyResource];  // Again: nothing more.
  }
  EXPECT_EQ(1, room->_teardowns);
  [kit release];
  [room release];
  EXPECT_EQ(1, deallocs);
}

TEST(EngineKitValuesTest, ResetValueAndStoredValues) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
  EXPECT_EQ(0, [kit clientRole]);
  EXPECT_NE(nil, [kit rtcRoomManager]);
  kit.localUid = @"u";
  kit.channelName = @"r";
  kit.nowClientRole = 2;
  kit.transCoding = [[[VexoRTCLiveTranscoding alloc] init] autorelease];
  [kit resetValue];
  EXPECT_EQ(nil, kit.localUid);
  EXPECT_EQ(nil, kit.channelName);
  EXPECT_EQ(1, [kit clientRole]);
  EXPECT_EQ(nil, kit.transCoding);

  NSMutableString* host = [NSMutableString stringWithString:@"signal"];
  kit.signalHost = host;
  [host appendString:@"-changed"];
  EXPECT_NSEQ(@"signal-changed", kit.signalHost);  // Strong, not copied.
  kit.isFirstConnect = YES;
  EXPECT_TRUE(kit.isFirstConnect);

  // "Basic " and Base64 of "a:c:u"; nil parts as "".
  EXPECT_NSEQ(@"Basic YTpjOnU=", [kit getDefaultTokenWithAppid:@"a"
                                                   ChannelName:@"c"
                                                        UserID:@"u"]);
  EXPECT_NSEQ(@"Basic Ojo=", [kit getDefaultTokenWithAppid:nil
                                               ChannelName:nil
                                                    UserID:nil]);
  // Without engine the room dictionary is not touched.
  [[kit rtcRoomManager] setObject:@"x" forKey:@"room"];
  [kit destroyRtcRoom:@"room"];
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(1u, [[kit rtcRoomManager] count]);
}

TEST(EngineKitClassMethodsTest, HttpClientIsTheKitsOwn) {
  ObjcBridgeScope scope;
  NSObject* client = [[[NSObject alloc] init] autorelease];
  [VexoRTCEngineKit setHttpClient:client];
  EXPECT_TRUE([VexoRTCEngineKit isHttpClientSet]);
  EXPECT_EQ(client, [VexoRTCEngineKit getHttpClient]);
  EXPECT_NE(client, [VexoDAREvuro getHttpClient]);
  [VexoRTCEngineKit setHttpClient:nil];
  EXPECT_TRUE([VexoRTCEngineKit isHttpClientSet]);
  EXPECT_EQ(nil, [VexoRTCEngineKit getHttpClient]);
  EXPECT_NSEQ([VexoDAREvuro getSdkVersion], [VexoRTCEngineKit getSdkVersion]);
  EXPECT_EQ([VexoDAREvuro getSdkVersionNum],
            [VexoRTCEngineKit getSdkVersionNum]);
  EXPECT_EQ(-1, [VexoRTCEngineKit setParameters:nil]);
}

}  // namespace
}  // namespace vexo
