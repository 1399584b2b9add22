#include "sdk/objc/vexo_rtc_room_event_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "stats/traces/callback_names.h"
#include "tests/sdk/objc/fake_event_delegates.h"

namespace vexo {
namespace {

using Calls = std::vector<std::string>;

template <typename E>
E As(int value) {
  return static_cast<E>(value);
}

struct RoomCase {
  const char* name;
  std::function<void(VexoRtcRoomEventHandler&)> fire;
  Calls expected;
};

vexortc::NetworkQualityStats RoomQuality(const char* uid) {
  vexortc::NetworkQualityStats stats;
  stats.uid = uid;
  return stats;
}

const std::vector<RoomCase>& RoomCases() {
  using H = VexoRtcRoomEventHandler;
  static const std::vector<RoomCase> cases = {
      {"remote stats: qualities and equal frame rates",
       [](H& h) {
         vexortc::RemoteStreamStats stats;
         stats.uid = "peer";
         stats.remote_tx_quality = As<vexortc::NetworkQuality>(6);
         stats.remote_rx_quality = As<vexortc::NetworkQuality>(5);
         stats.video_stats.renderer_output_frame_rate = 24;
         stats.video_stats.decoder_output_frame_rate = 25;
         h.onRemoteStreamStats(stats);
       },
       {"rtcRoom:onRemoteStreamStats: peer 0/5 fps 24/24"}},
      {"local stats: a negative quality arrives as 0",
       [](H& h) {
         vexortc::LocalStreamStats stats;
         stats.local_tx_quality = As<vexortc::NetworkQuality>(-1);
         stats.local_rx_quality = As<vexortc::NetworkQuality>(4);
         h.onLocalStreamStats(stats);
       },
       {"rtcRoom:onLocalStreamStats: 0/4"}},
      {"subscribe state 2",
       [](H& h) {
         vexortc::SubscribeConfig config;
         config.video_index = 1;
         h.onStreamSubscribed(As<vexortc::SubscribeState>(2), "u", config);
       },
       {"rtcRoom:onStreamSubscribed:userId:subscribeConfig: 2 u 1"}},
      {"subscribe state 0",
       [](H& h) {
         h.onStreamSubscribed(As<vexortc::SubscribeState>(0), "u",
                              vexortc::SubscribeConfig());
       },
       {"rtcRoom:onStreamSubscribed:userId:subscribeConfig: 0 u 0"}},
      {"subscribe state 4",
       [](H& h) {
         h.onStreamSubscribed(As<vexortc::SubscribeState>(4), "u",
                              vexortc::SubscribeConfig());
       },
       {"rtcRoom:onStreamSubscribed:userId:subscribeConfig: 0 u 0"}},
      {"stream add without descriptions",
       [](H& h) {
         vexortc::MediaStreamInfo stream;
         stream.user_id = "pub";
         h.onStreamAdd(stream);
       },
       {"rtcRoom:onStreamAdd: pub 0 max nil"}},
      {"stream add with a count but no array",
       [](H& h) {
         vexortc::MediaStreamInfo stream;
         stream.user_id = "pub";
         stream.video_stream_description_count = 4;
         h.onStreamAdd(stream);
       },
       {"rtcRoom:onStreamAdd: pub 0 max nil"}},
      {"stream add with two descriptions",
       [](H& h) {
         vexortc::VideoSolutionDescription descriptions[2];
         descriptions[0].width = 1280;
         descriptions[0].height = 720;
         descriptions[1].width = 640;
         descriptions[1].height = 360;
         vexortc::MediaStreamInfo stream;
         stream.user_id = "pub";
         stream.video_stream_descriptions = descriptions;
         stream.video_stream_description_count = 2;
         stream.max_profile = descriptions[0];
         h.onStreamAdd(stream);
       },
       {"rtcRoom:onStreamAdd: pub 2 max set"}},
      {"forward stream states, count 0",
       [](H& h) {
         vexortc::ForwardStreamStateInfo info;
         h.onForwardStreamStateChanged(&info, 0);
       },
       {"rtcRoom:onForwardStreamStateChanged: 0"}},
      {"forward stream states, negative count",
       [](H& h) {
         vexortc::ForwardStreamStateInfo info;
         h.onForwardStreamStateChanged(&info, -2);
       },
       {"rtcRoom:onForwardStreamStateChanged: 0"}},
      {"network quality without remote records",
       [](H& h) { h.onNetworkQuality(RoomQuality("me"), nullptr, 0); },
       {"rtcRoom:onNetworkQuality:remoteQualities: me remotes 0"}},
      {"binary message of size 0",
       [](H& h) {
         const uint8_t byte = 7;
         h.onRoomBinaryMessageReceived("u", 0, &byte);
       },
       {"rtcRoom:onRoomBinaryMessageReceived:message: u 0"}},
      {"binary message without data",
       [](H& h) { h.onRoomBinaryMessageReceived("u", 12, nullptr); },
       {"rtcRoom:onRoomBinaryMessageReceived:message: u 0"}},
      {"room stats leave the total kbit/s at 0",
       [](H& h) {
         vexortc::RtcRoomStats stats;
         stats.duration = 12;
         stats.tx_kbitrate = 900;
         h.onRoomStats(stats);
       },
       {"rtcRoom:onRoomStats: 12 0"}},
      {"leave stats are filled as the room stats",
       [](H& h) {
         vexortc::RtcRoomStats stats;
         stats.duration = 30;
         stats.tx_kbitrate = 900;
         stats.rtt = 55;
         stats.tx_screen_kbitrate = 120;
         h.onLeaveRoom(stats);
       },
       {"rtcRoom:onLeaveRoomWithStats: 30 0 55 120"}},
      {"mute all remote audio passes through the room",
       [](H& h) { h.onMuteAllRemoteAudio("u", As<vexortc::MuteState>(1)); },
       {"rtcRoom:onMuteAllRemoteAudio:muteState: u 1"}},
      {"publish notice to the delegate",
       [](H& h) {
         h.onUserPublishStream("pub", As<vexortc::MediaStreamType>(3));
       },
       {"rtcRoom:onUserPublishStream:type: pub 3"}},
      {"unpublish notice to the delegate",
       [](H& h) {
         h.onUserUnpublishScreen("pub", As<vexortc::MediaStreamType>(2),
                                 As<vexortc::StreamRemoveReason>(1));
       },
       {"rtcRoom:onUserUnpublishScreen:type:reason: pub 2 1"}},
  };
  return cases;
}

class VexoRtcRoomEventHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjcBridgeScope scope;
    room_ = [[VexoRTCRoom alloc] initWithRtcRoom:nullptr roomId:@"room-1"];
    delegate_ = [[VexoFakeEventDelegate alloc] init];
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [room_ release];
    [delegate_ release];
  }

  VexoRTCRoom* room_ = nil;
  VexoFakeEventDelegate* delegate_ = nil;
};

TEST_F(VexoRtcRoomEventHandlerTest, EventsReachTheRoomsDelegate) {
  // setRtcRoomDelegate: stores on the engine message queue.
  [room_ setRtcRoomDelegate:static_cast<id>(delegate_)];
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  VexoRtcRoomEventHandler bridge(room_, room_);
  const int64_t alive = ObjcValueObjectsAlive();
  for (const RoomCase& c : RoomCases()) {
    SCOPED_TRACE(c.name);
    [delegate_ clearCalls];
    c.fire(bridge);
    EXPECT_EQ([delegate_ calls], c.expected);
    if (!c.expected.empty())
      EXPECT_EQ([delegate_ lastFirst], room_);
  }
  {
    ObjcBridgeScope scope;
    [delegate_ record:@selector(init) args:"" first:nil object:@"x"];
  }
  EXPECT_EQ(ObjcValueObjectsAlive(), alive);
}

TEST_F(VexoRtcRoomEventHandlerTest, ADelegateOfferingOneSelector) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* remote_only = [[[VexoFakeEventDelegate alloc]
      initOffering:{"rtcRoom:onRemoteStreamStats:"}] autorelease];
  room_.delegate = static_cast<id>(remote_only);
  VexoRtcRoomEventHandler bridge(room_, room_);
  for (const RoomCase& c : RoomCases())
    c.fire(bridge);
  EXPECT_EQ([remote_only calls],
            (Calls{"rtcRoom:onRemoteStreamStats: peer 0/5 fps 24/24"}));
}

TEST_F(VexoRtcRoomEventHandlerTest, NoRoomOrNoDelegateDropsEverything) {
  // No delegate: nothing is sent and nothing breaks.
  VexoRtcRoomEventHandler bridge(room_, room_);
  for (const RoomCase& c : RoomCases())
    c.fire(bridge);
  // The room gone: not even the publish notices find a delegate.
  room_.delegate = static_cast<id>(delegate_);
  {
    ObjcBridgeScope scope;
    [room_ release];
    room_ = nil;
  }
  for (const RoomCase& c : RoomCases())
    c.fire(bridge);
  EXPECT_TRUE([delegate_ calls].empty());
}

TEST_F(VexoRtcRoomEventHandlerTest, TheRoomsOwnBridgeAndTeardown) {
  room_.delegate = static_cast<id>(delegate_);
  [room_ destroy];
  [room_ destroy];  // nothing the second time
  // The room's forwarding methods still answer when called directly.
  {
    ObjcBridgeScope scope;
    [room_ rtcRoom:room_ onRoomWarning:-1];
  }
  EXPECT_TRUE([delegate_ calls].empty());  // The fake has no such method.
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// A room of the process's engine: a publish notice recorded on the
// engine's bus reaches the delegate set with setRtcRoomDelegate:, on
// "rtc_callback_queue", with the Objective-C room first.
TEST(VexoRtcRoomEngineTest, PublishNoticesReachTheRoomsDelegate) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoDAREvuro* facade = [[VexoDAREvuro alloc] initWithAppId:@"objc-room"
                                                    delegate:nil
                                             monitorDelegate:nil
                                                  parameters:nil];
  ASSERT_NE([facade darEvuro], nullptr);
  vexortc::IRTCRoom* rtc_room = [facade darEvuro]->createRTCRoom("room-e2e");
  ASSERT_NE(rtc_room, nullptr);
  VexoRTCRoom* room = [[VexoRTCRoom alloc] initWithRtcRoom:rtc_room
                                                    roomId:@"room-e2e"];
  VexoFakeEventDelegate* delegate =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  [room setRtcRoomDelegate:static_cast<id>(delegate)];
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
  BusMessage record(kBusRoomCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name", MakeCallbackNameParam(kOnUserPublishStream));
  record.AddParam("room_id", MakeTextParam("room-e2e"));
  record.AddParam("session_id", MakeTextParam("s"));
  record.AddParam("user_id", MakeTextParam("publisher"));
  record.AddParam("type", MakeIntParam(3));
  record.Post(ref);
  manager->callback_queue()->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  EXPECT_EQ([delegate calls],
            (Calls{"rtcRoom:onUserPublishStream:type: publisher 3"}));
  EXPECT_EQ([delegate lastFirst], room);

  [room destroy];
  [room release];
  [facade destroyResource];
  [facade release];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vexo
