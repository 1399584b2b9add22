#include "sdk/objc/vexo_rtc_engine_event_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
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
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "stats/traces/callback_names.h"
#include "tests/sdk/objc/fake_event_delegates.h"

// An engine kit that notes whether its last release ran on the engine
// message queue.
@interface VexoRtcEngineKitTeardownThreadProbe : VexoRTCEngineKit
@end

namespace vexo {
namespace {
// -1 before the probe went, else whether it went on the engine queue.
std::atomic<int> engine_kit_probe_dealloc_on_queue{-1};
}  // namespace
}  // namespace vexo

@implementation VexoRtcEngineKitTeardownThreadProbe
- (void)dealloc {
  vexo::engine_kit_probe_dealloc_on_queue.store(vexo::IsOnEngineMsgQueue() ? 1
                                                                           : 0);
  [super dealloc];
}
@end

// A delegate and monitor delegate whose warning, leave and verbose log
// events say they arrived, then wait until the test lets them go.
@interface VexoRtcEngineKitHeldEventDelegate
    : NSObject <VexoRTCEngineDelegate, VexoRTCMonitorDelegate> {
 @public
  std::promise<void>* _entered;
  std::shared_future<void>* _go;
}
@end

@implementation VexoRtcEngineKitHeldEventDelegate
- (void)hold {
  _entered->set_value();
  _go->wait();
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine onWarning:(NSInteger)warningCode {
  [self hold];
}
- (void)rtcEngine:(VexoRTCEngineKit*)engine
    onLeaveRoomWithStats:(VexoRTCRoomStats*)stats {
  [self hold];
}
- (void)onVerboseLogWithLevel:(NSInteger)level
                     filename:(NSString*)filename
                          tag:(NSString*)tag
                         line:(NSInteger)line
                 functionName:(NSString*)functionName
                       format:(NSString*)format {
  [self hold];
}
@end

namespace vexo {
namespace {

using Calls = std::vector<std::string>;

template <typename E>
E As(int value) {
  return static_cast<E>(value);
}

// Returns once every block submitted to the engine message queue so far
// has run.
void DrainEngineMsgQueue() {
  RunOnEngineMsgQueue(
      ^{
      },
      true);
}

vexortc::NetworkQualityStats Quality(const char* uid, int tx, int rx) {
  vexortc::NetworkQualityStats stats;
  stats.uid = uid;
  stats.tx_quality = As<vexortc::NetworkQuality>(tx);
  stats.rx_quality = As<vexortc::NetworkQuality>(rx);
  return stats;
}

struct KitCase {
  const char* name;
  std::function<void(VexoRtcEngineEventHandler&)> fire;
  Calls expected;
};

const std::vector<KitCase>& KitFilterCases() {
  using H = VexoRtcEngineEventHandler;
  static const std::vector<KitCase> cases = {
      {"mixing error 701 is dropped",
       [](H& h) {
         h.onAudioMixingStateChanged(1, As<vexortc::AudioMixingState>(3),
                                     As<vexortc::AudioMixingError>(701));
       },
       {}},
      {"mixing error 0 passes",
       [](H& h) {
         h.onAudioMixingStateChanged(1, As<vexortc::AudioMixingState>(3),
                                     As<vexortc::AudioMixingError>(0));
       },
       {"rtcEngine:onAudioMixingStateChanged:state:error: 1 3 0"}},
      {"route 0",
       [](H& h) { h.onAudioRouteChanged(As<vexortc::AudioRoute>(0)); },
       {}},
      {"route 6",
       [](H& h) { h.onAudioRouteChanged(As<vexortc::AudioRoute>(6)); },
       {}},
      {"route 1",
       [](H& h) { h.onAudioRouteChanged(As<vexortc::AudioRoute>(1)); },
       {"rtcEngine:onAudioRouteChanged: 1"}},
      {"playback device 5",
       [](H& h) {
         h.onAudioPlaybackDeviceChanged(As<vexortc::AudioPlaybackDevice>(5));
       },
       {"rtcEngine:onAudioPlaybackDeviceChanged: 5"}},
      {"network quality 6 and -1 arrive as 0, 5 as 5",
       [](H& h) {
         vexortc::NetworkQualityStats remotes[2] = {Quality("a", 6, 5),
                                                    Quality("b", -1, 2)};
         h.onNetworkQuality(Quality("me", 5, 6), remotes, 2);
       },
       {"rtcEngine:onNetworkQuality:remoteQualities: me 5/0 remotes 2 a:0/5 "
        "b:0/2"}},
      {"network quality without remote records",
       [](H& h) { h.onNetworkQuality(Quality("me", 1, 1), nullptr, 3); },
       {"rtcEngine:onNetworkQuality:remoteQualities: me 1/1 remotes 0"}},
      {"local stream qualities",
       [](H& h) {
         vexortc::LocalStreamStats stats;
         stats.local_tx_quality = As<vexortc::NetworkQuality>(6);
         stats.local_rx_quality = As<vexortc::NetworkQuality>(5);
         stats.audio_stats.send_kbitrate = 48;
         stats.video_stats.encoded_frame_width = 640;
         h.onLocalStreamStats(stats);
       },
       {"rtcEngine:onLocalStreamStats: 0/5 48 640"}},
      {"remote stream qualities",
       [](H& h) {
         vexortc::RemoteStreamStats stats;
         stats.uid = "peer";
         stats.remote_tx_quality = As<vexortc::NetworkQuality>(-1);
         stats.remote_rx_quality = As<vexortc::NetworkQuality>(3);
         stats.audio_stats.jitter = 7;
         stats.audio_stats.frozen_rate = 4;
         stats.video_stats.jitter = 9;
         stats.video_stats.video_index = 1;
         h.onRemoteStreamStats(stats);
       },
       {"rtcEngine:onRemoteStreamStats: peer 0/3 jitter 7/9 frozen 4 index "
        "1"}},
      {"subscribe state 2 with the screen flag",
       [](H& h) {
         vexortc::SubscribeConfig config;
         config.is_screen = true;
         config.video_index = 2;
         h.onStreamSubscribed(As<vexortc::SubscribeState>(2), "u", config);
       },
       {"rtcEngine:onStreamSubscribed:userId:subscribeConfig: 2 u YES 2 -1"}},
      {"subscribe state 0",
       [](H& h) {
         h.onStreamSubscribed(As<vexortc::SubscribeState>(0), "u",
                              vexortc::SubscribeConfig());
       },
       {"rtcEngine:onStreamSubscribed:userId:subscribeConfig: 0 u NO 0 -1"}},
      {"subscribe state 4",
       [](H& h) {
         h.onStreamSubscribed(As<vexortc::SubscribeState>(4), "u",
                              vexortc::SubscribeConfig());
       },
       {"rtcEngine:onStreamSubscribed:userId:subscribeConfig: 0 u NO 0 -1"}},
      {"alarm mode 2 reason 7",
       [](H& h) {
         h.onPerformanceAlarms(As<vexortc::PerformanceAlarmMode>(2), "r",
                               As<vexortc::PerformanceAlarmReason>(7),
                               vexortc::SourceWantedData());
       },
       {"rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:"
        " 1 r 3 0x0@0"}},
      {"echo result 9",
       [](H& h) { h.onEchoTestResult(As<vexortc::EchoTestResult>(9)); },
       {"rtcEngine:onEchoTestResult: 7"}},
      {"first local frame of index 1",
       [](H& h) {
         h.onFirstLocalVideoFrameCaptured(vexortc::kStreamIndexScreen,
                                          vexortc::VideoFrameInfo());
       },
       {}},
      {"first local frame of index 0",
       [](H& h) {
         vexortc::VideoFrameInfo info;
         info.width = 320;
         info.height = 240;
         h.onFirstLocalVideoFrameCaptured(vexortc::kStreamIndexMain, info);
       },
       {"rtcEngine:onFirstLocalVideoFrameCaptured:withFrameInfo: 0 320x240 "
        "r0"}},
      {"mute all audio 1",
       [](H& h) { h.onMuteAllRemoteAudio("u", As<vexortc::MuteState>(1)); },
       {"rtcEngine:onMuteAllRemoteAudio:muteState: u 1"}},
      {"mute all audio 2 arrives as 0",
       [](H& h) { h.onMuteAllRemoteAudio("u", As<vexortc::MuteState>(2)); },
       {"rtcEngine:onMuteAllRemoteAudio:muteState: u 0"}},
      {"mute all video 2 arrives as 2",
       [](H& h) { h.onMuteAllRemoteVideo("u", As<vexortc::MuteState>(2)); },
       {"rtcEngine:onMuteAllRemoteVideo:withMuteState: u 2"}},
      {"recording error -1 zero-extended",
       [](H& h) {
         h.onRecordingStateUpdate(
             vexortc::kStreamIndexMain, As<vexortc::RecordingState>(1),
             As<vexortc::RecordingErrorCode>(-1), vexortc::RecordingInfo());
       },
       {"rtcEngine:onRecordingStateUpdate:state:error_code:recording_info: 0 "
        "1 4294967295  0"}},
      {"volume indication, negative count",
       [](H& h) {
         vexortc::AudioVolumeInfo info;
         h.onAudioVolumeIndication(&info, -1, 9);
       },
       {"rtcEngine:onAudioVolumeIndication:totalRemoteVolume: 0 total 9"}},
      {"volume indication, two speakers",
       [](H& h) {
         vexortc::AudioVolumeInfo infos[2];
         infos[0].uid = "a";
         infos[0].linear_volume = 10;
         infos[1].uid = nullptr;
         infos[1].linear_volume = 20;
         h.onAudioVolumeIndication(infos, 2, 30);
       },
       {"rtcEngine:onAudioVolumeIndication:totalRemoteVolume: 2 a:10 :20 "
        "total 30"}},
      {"room stats carry the total kbit/s",
       [](H& h) {
         vexortc::RtcRoomStats stats;
         stats.tx_kbitrate = 300;
         stats.rtt = 40;
         h.onRoomStats(stats);
       },
       {"rtcEngine:onRoomStats: 300 40"}},
      {"the two empty operations",
       [](H& h) {
         h.onRoomModeChanged(As<vexortc::RtcRoomMode>(1));
         h.onUserEnableLocalVideo("u", true);
         h.onNeedAvatar("u");
       },
       {}},
  };
  return cases;
}

class VexoRtcEngineEventHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjcBridgeScope scope;
    kit_ = [[VexoRTCEngineKit alloc] init];
    delegate_ = [[VexoFakeEventDelegate alloc] init];
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [kit_ release];
    [delegate_ release];
    DrainEngineMsgQueue();
  }

  VexoRTCEngineKit* kit_ = nil;
  VexoFakeEventDelegate* delegate_ = nil;
};

TEST_F(VexoRtcEngineEventHandlerTest, FiltersAndMappingsWithTheKitFirst) {
  VexoRtcEngineEventHandler bridge(kit_, delegate_);
  const int64_t alive = ObjcValueObjectsAlive();
  for (const KitCase& c : KitFilterCases()) {
    SCOPED_TRACE(c.name);
    [delegate_ clearCalls];
    c.fire(bridge);
    EXPECT_EQ([delegate_ calls], c.expected);
    if (!c.expected.empty())
      EXPECT_EQ([delegate_ lastFirst], kit_);
  }
  {
    ObjcBridgeScope scope;
    [delegate_ record:@selector(init) args:"" first:nil object:@"x"];
  }
  EXPECT_EQ(ObjcValueObjectsAlive(), alive);
}

TEST_F(VexoRtcEngineEventHandlerTest, KitForwardsOnlyWhatItsDelegateOffers) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* play_only = [[[VexoFakeEventDelegate alloc]
      initOffering:{"rtcEngine:onVideoFramePlayStateChanged:state:"}]
      autorelease];
  // No delegate at all: every event is dropped.
  VexoRtcEngineEventHandler* bridge = [kit_ engineEventHandler];
  for (const KitCase& c : KitFilterCases())
    c.fire(*bridge);

  kit_.delegate = static_cast<id>(play_only);
  for (const KitCase& c : KitFilterCases())
    c.fire(*bridge);
  vexortc::RtcUser user;
  user.user_id = "viewer";
  bridge->onVideoFramePlayStateChanged(
      user, static_cast<vexortc::FirstFramePlayState>(1));
  bridge->onAudioFramePlayStateChanged(
      user, static_cast<vexortc::FirstFramePlayState>(1));
  EXPECT_EQ([play_only calls],
            (Calls{"rtcEngine:onVideoFramePlayStateChanged:state: viewer 1"}));
  EXPECT_EQ([play_only lastFirst], kit_);
}

TEST_F(VexoRtcEngineEventHandlerTest, ClientPropertyPointsTheBridgeAtIt) {
  ObjcBridgeScope scope;
  VexoRtcEngineEventHandler* bridge = [kit_ engineEventHandler];
  [kit_ setClientProperty:delegate_];
  DrainEngineMsgQueue();
  EXPECT_EQ(kit_.delegate, delegate_);
  bridge->onEchoTestResult(static_cast<vexortc::EchoTestResult>(2));
  EXPECT_EQ([delegate_ calls], (Calls{"rtcEngine:onEchoTestResult: 2"}));
  EXPECT_EQ([delegate_ lastFirst], kit_);
}

vexortc::RtcRoomStats FullRoomStats() {
  vexortc::RtcRoomStats stats;
  stats.tx_lostrate = 0.5f;
  stats.rx_lostrate = 0.25f;
  stats.rtt = 80;
  stats.duration = 61;
  stats.tx_bytes = 1000;
  stats.tx_kbitrate = 500;
  stats.tx_screen_kbitrate = 70;
  stats.tx_audio_kbitrate = 32;
  stats.user_count = 3;
  stats.tx_jitter = 4;
  stats.rx_cellular_kbitrate = 9;
  return stats;
}

// What a leave block saw.
struct LeaveRecord {
  std::atomic<int> runs{0};
  std::atomic<bool> on_engine_queue{false};
  std::atomic<int> delegate_calls_before{-1};
  VexoRTCRoomStats* stats = nil;  // Retained by the block's first run.
};

// Stores a leave block that fills `record` in `kit`.
void SetLeaveRecorder(VexoRTCEngineKit* kit,
                      LeaveRecord* record,
                      VexoFakeEventDelegate* delegate) {
  [kit setLeaveChannelBlock:^(VexoRTCRoomStats* stats) {
    if (record->runs.fetch_add(1) == 0) {
      record->stats = [stats retain];
      record->on_engine_queue = IsOnEngineMsgQueue();
      record->delegate_calls_before =
          delegate ? static_cast<int>([delegate calls].size()) : 0;
    }
  }];
}

TEST_F(VexoRtcEngineEventHandlerTest, LeaveRunsTheBlockOnceAfterTheDelegate) {
  LeaveRecord record;
  kit_.delegate = static_cast<id>(delegate_);
  SetLeaveRecorder(kit_, &record, delegate_);
  VexoRtcEngineEventHandler* bridge = [kit_ engineEventHandler];
  bridge->onLeaveRoom(FullRoomStats());
  DrainEngineMsgQueue();
  EXPECT_EQ(record.runs.load(), 1);
  EXPECT_TRUE(record.on_engine_queue.load());
  // The delegate had its call when the block ran, with the same object.
  EXPECT_EQ(record.delegate_calls_before.load(), 1);
  {
    ObjcBridgeScope scope;
    EXPECT_EQ([delegate_ lastObject], record.stats);
  }
  // A second leave event finds no block.
  bridge->onLeaveRoom(FullRoomStats());
  DrainEngineMsgQueue();
  EXPECT_EQ(record.runs.load(), 1);
  // The leave subset: no total or screen kbit/s, loss rates or rtt.
  EXPECT_EQ([delegate_ calls],
            (Calls{"rtcEngine:onLeaveRoomWithStats: 61 0 0 0",
                   "rtcEngine:onLeaveRoomWithStats: 61 0 0 0"}));
  ASSERT_NE(record.stats, nil);
  EXPECT_EQ(record.stats.txAudioKBitrate, 32);
  EXPECT_EQ(record.stats.userCount, 3);
  EXPECT_EQ(record.stats.txJitter, 4);
  EXPECT_EQ(record.stats.rx_cellular_kbitrate, 9);
  EXPECT_EQ(record.stats.txScreenKBitrate, 0);
  EXPECT_EQ(record.stats.rxLostrate, 0.0f);
  EXPECT_EQ(kit_.leaveChannelBlock, nullptr);
  {
    ObjcBridgeScope scope;
    [record.stats release];
  }
}

TEST_F(VexoRtcEngineEventHandlerTest, LeaveReachesTheKitWhateverTheDelegate) {
  LeaveRecord record;
  // The bridge points at an object without the leave selector.
  VexoFakeEventDelegate* other = [[VexoFakeEventDelegate alloc]
      initOffering:{"rtcEngine:onEchoTestResult:"}];
  kit_.delegate = static_cast<id>(delegate_);
  [kit_ setClientProperty:other];
  DrainEngineMsgQueue();
  SetLeaveRecorder(kit_, &record, nil);
  [kit_ engineEventHandler]->onLeaveRoom(FullRoomStats());
  DrainEngineMsgQueue();
  EXPECT_EQ(record.runs.load(), 1);
  EXPECT_TRUE([other calls].empty());
  EXPECT_EQ(record.stats.duration, 61);
  {
    ObjcBridgeScope scope;
    [record.stats release];
    [other release];
  }
}

TEST_F(VexoRtcEngineEventHandlerTest, LeaveBlockNeverRunsAfterItsKitIsGone) {
  LeaveRecord record;
  SetLeaveRecorder(kit_, &record, nil);
  // Hold the engine message queue so that the completion waits behind.
  std::atomic<bool> release_queue{false};
  std::atomic<bool> queue_held{false};
  std::atomic<bool>* release_flag = &release_queue;
  std::atomic<bool>* held_flag = &queue_held;
  RunOnEngineMsgQueue(
      ^{
        held_flag->store(true);
        while (!release_flag->load())
          std::this_thread::yield();
      },
      false);
  while (!queue_held.load())
    std::this_thread::yield();
  [kit_ engineEventHandler]->onLeaveRoom(FullRoomStats());
  {
    ObjcBridgeScope scope;
    [kit_ release];
    kit_ = nil;
  }
  release_queue = true;
  DrainEngineMsgQueue();
  EXPECT_EQ(record.runs.load(), 0);
}

TEST_F(VexoRtcEngineEventHandlerTest, LogReportNamesTheKitsCallSite) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* monitor =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  kit_.monitorDelegate = monitor;
  [kit_ engineEventHandler]->onLogReport("Audio", "line");
  EXPECT_EQ([monitor calls],
            (Calls{"onVerboseLogWithLevel:filename:tag:line:functionName:"
                   "format: 0 vexo_rtc_engine_event_handler.mm VexoRtc 760 "
                   "onLogReport line",
                   "isConsole"}));
}

TEST_F(VexoRtcEngineEventHandlerTest, GoneReferences) {
  // Only the kit gone: the live delegate still hears, with nil first.
  VexoRtcEngineEventHandler bridge(kit_, delegate_);
  {
    ObjcBridgeScope scope;
    [kit_ release];
    kit_ = nil;
  }
  bridge.onEchoTestResult(static_cast<vexortc::EchoTestResult>(3));
  bridge.onLeaveRoom(FullRoomStats());
  bridge.onLogReport("Engine", "x");
  EXPECT_EQ([delegate_ calls], (Calls{"rtcEngine:onEchoTestResult: 3"}));
  EXPECT_EQ([delegate_ lastFirst], nil);
  {
    ObjcBridgeScope scope;
    [delegate_ release];
    delegate_ = nil;
  }
  for (const KitCase& c : KitFilterCases())
    c.fire(bridge);
}

struct KitLastReleaseCase {
  const char* name;
  std::function<void(VexoRtcEngineEventHandler&)> fire;
};

// An engine thread that holds the last reference to the kit for an event
// does not tear the kit down on that thread (the teardown stops the engine
// threads and waits for them): the reference is handed back on the engine
// message queue, where the kit then goes. The queue is kept busy until the
// event is over, so that nothing the event queued can end the kit first.
TEST(VexoRtcEngineEventHandlerTeardownTest,
     LastReleaseOfAnEventRunsOnTheEngineQueue) {
  using H = VexoRtcEngineEventHandler;
  const std::vector<KitLastReleaseCase> cases = {
      {"delegate event", [](H& h) { h.onWarning(4); }},
      {"log report", [](H& h) { h.onLogReport("Audio", "line"); }},
      {"leave room", [](H& h) { h.onLeaveRoom(FullRoomStats()); }},
  };
  for (const KitLastReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine_kit_probe_dealloc_on_queue.store(-1);
    VexoRtcEngineKitTeardownThreadProbe* probe = nil;
    VexoRtcEngineKitHeldEventDelegate* held = nil;
    {
      ObjcBridgeScope scope;
      probe = [[VexoRtcEngineKitTeardownThreadProbe alloc] init];
      held = [[VexoRtcEngineKitHeldEventDelegate alloc] init];
      probe.delegate = held;
      probe.monitorDelegate = held;
    }
    std::promise<void> entered;
    std::promise<void> go;
    std::shared_future<void> go_future = go.get_future().share();
    held->_entered = &entered;
    held->_go = &go_future;
    std::promise<void> open_queue;
    std::shared_future<void> queue_open = open_queue.get_future().share();
    RunOnEngineMsgQueue(
        ^{
          queue_open.wait();
        },
        false);
    VexoRtcEngineEventHandler bridge(probe, held);
    // Stands in for "rtc_callback_queue".
    std::thread engine_thread([&bridge, &c] { c.fire(bridge); });
    entered.get_future().wait();
    {
      ObjcBridgeScope scope;
      [probe release];
    }
    go.set_value();
    engine_thread.join();
    // The event is over; the kit waits for the engine queue.
    EXPECT_EQ(-1, engine_kit_probe_dealloc_on_queue.load());
    open_queue.set_value();
    DrainEngineMsgQueue();
    EXPECT_EQ(1, engine_kit_probe_dealloc_on_queue.load());
    ObjcBridgeScope scope;
    [held release];
  }
}

// A delegate released on another thread while events flow: every call
// loads its own reference, so the delegate is never freed mid-call.
TEST_F(VexoRtcEngineEventHandlerTest, DelegateReleasedWhileEventsFlow) {
  VexoRtcEngineEventHandler bridge(kit_, delegate_);
  std::atomic<bool> stop{false};
  std::thread events([&] {
    vexortc::NetworkQualityStats remotes[3] = {
        Quality("a", 1, 2), Quality("b", 3, 4), Quality("c", 5, 6)};
    while (!stop.load())
      bridge.onNetworkQuality(Quality("me", 1, 1), remotes, 3);
  });
  while ([delegate_ calls].size() < 50)
    std::this_thread::yield();
  std::thread releaser([&] {
    ObjcBridgeScope scope;
    VexoFakeEventDelegate* gone = delegate_;
    delegate_ = nil;
    [gone release];
  });
  releaser.join();
  stop = true;
  events.join();
  bridge.onEchoTestResult(static_cast<vexortc::EchoTestResult>(1));
}

// The kit over a real engine: a callback record on the engine's bus reaches
// the delegate on "rtc_callback_queue".
TEST(VexoRtcEngineKitEngineTest, CallbackRecordsReachTheDelegate) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* delegate =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  VexoRTCEngineKit* kit =
      [[VexoRTCEngineKit alloc] initWithAppId:@"objc-app"
                                     delegate:static_cast<id>(delegate)
                              monitorDelegate:nil
                                   parameters:@{@"rtc.aid" : @"1"}];
  ASSERT_NE([kit rtcEngine], nullptr);
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, [kit rtcEngine]);
  ASSERT_TRUE(context);
  EngineContextRef ref(context->engine_id());
  std::shared_ptr<EventHandlerManager> manager = GetEventHandlerManager(ref);
  ASSERT_TRUE(manager);

  BusMessage record(kBusEngineCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name", MakeCallbackNameParam(kOnError));
  record.AddParam("err", MakeIntParam(-1001));
  record.Post(ref);
  // The record's task on "rtc_callback_queue" has run after this one.
  manager->callback_queue()->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  // Other records of the engine (its network type report) may come before
  // or after this one.
  Calls calls = [delegate calls];
  EXPECT_NE(std::find(calls.begin(), calls.end(), "rtcEngine:onError: -1001"),
            calls.end())
      << ::testing::PrintToString(calls);
  EXPECT_EQ([delegate lastFirst], kit);

  [kit destroyResource];
  EXPECT_EQ([kit rtcEngine], nullptr);
  EXPECT_EQ([kit engineEventHandler], nullptr);
  [kit release];
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace vexo
