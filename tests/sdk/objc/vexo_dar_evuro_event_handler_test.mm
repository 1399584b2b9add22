#include "sdk/objc/vexo_dar_evuro_event_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "tests/sdk/objc/fake_event_delegates.h"

// A video object that notes whether its last release ran on the engine
// message queue.
@interface VexoDarEvuroTeardownThreadProbe : VexoDAREvuro
@end

namespace vexo {
namespace {
// -1 before the probe went, else whether it went on the engine queue.
std::atomic<int> dar_evuro_probe_dealloc_on_queue{-1};
}  // namespace
}  // namespace vexo

@implementation VexoDarEvuroTeardownThreadProbe
- (void)dealloc {
  vexo::dar_evuro_probe_dealloc_on_queue.store(vexo::IsOnEngineMsgQueue() ? 1
                                                                          : 0);
  [super dealloc];
}
@end

// A delegate whose echo-test event says it arrived, then waits until the
// test lets it go.
@interface VexoDarEvuroHeldEventDelegate : NSObject <VexoDAREvuroDelegate> {
 @public
  std::promise<void>* _entered;
  std::shared_future<void>* _go;
}
@end

@implementation VexoDarEvuroHeldEventDelegate
- (void)rtcEngine:(VexoDAREvuro*)engine onEchoTestResult:(NSInteger)result {
  _entered->set_value();
  _go->wait();
}
@end

namespace vexo {
namespace {

using Calls = std::vector<std::string>;

struct DarEvuroCase {
  const char* name;
  std::function<void(VexoDarEvuroEventHandler&)> fire;
  Calls expected;
};

vexortc::RemoteStreamKey Key(const char* user) {
  vexortc::RemoteStreamKey key;
  key.room_id = "room";
  key.user_id = user;
  key.stream_index = vexortc::kStreamIndexScreen;
  return key;
}

template <typename E>
E As(int value) {
  return static_cast<E>(value);
}

// The filters and mappings of the bridge, one event each, to a delegate
// that implements every selector the table uses.
const std::vector<DarEvuroCase>& FilterCases() {
  using H = VexoDarEvuroEventHandler;
  static const std::vector<DarEvuroCase> cases = {
      {"mixing error 701 is dropped",
       [](H& h) {
         h.onAudioMixingStateChanged(3, As<vexortc::AudioMixingState>(1),
                                     As<vexortc::AudioMixingError>(701));
       },
       {}},
      {"mixing error 700 passes",
       [](H& h) {
         h.onAudioMixingStateChanged(3, As<vexortc::AudioMixingState>(1),
                                     As<vexortc::AudioMixingError>(700));
       },
       {"rtcEngine:onAudioMixingStateChanged:state:error: 3 1 700"}},
      {"mixing error 702 passes",
       [](H& h) {
         h.onAudioMixingStateChanged(3, As<vexortc::AudioMixingState>(2),
                                     As<vexortc::AudioMixingError>(702));
       },
       {"rtcEngine:onAudioMixingStateChanged:state:error: 3 2 702"}},
      {"playback device 0",
       [](H& h) {
         h.onAudioPlaybackDeviceChanged(As<vexortc::AudioPlaybackDevice>(0));
       },
       {}},
      {"playback device 6",
       [](H& h) {
         h.onAudioPlaybackDeviceChanged(As<vexortc::AudioPlaybackDevice>(6));
       },
       {}},
      {"playback device 1",
       [](H& h) {
         h.onAudioPlaybackDeviceChanged(As<vexortc::AudioPlaybackDevice>(1));
       },
       {"rtcEngine:onAudioPlaybackDeviceChanged: 1"}},
      {"route 0",
       [](H& h) { h.onAudioRouteChanged(As<vexortc::AudioRoute>(0)); },
       {}},
      {"route -1",
       [](H& h) { h.onAudioRouteChanged(As<vexortc::AudioRoute>(-1)); },
       {}},
      {"route 5",
       [](H& h) { h.onAudioRouteChanged(As<vexortc::AudioRoute>(5)); },
       {"rtcEngine:onAudioRouteChanged: 5"}},
      {"alarm mode 5 reason 7",
       [](H& h) {
         vexortc::SourceWantedData data;
         data.width = 640;
         data.height = 360;
         data.frame_rate = 15;
         h.onPerformanceAlarms(As<vexortc::PerformanceAlarmMode>(5), "r1",
                               As<vexortc::PerformanceAlarmReason>(7), data);
       },
       {"rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:"
        " 1 r1 3 640x360@15"}},
      {"alarm mode 0 reason -1 (unsigned)",
       [](H& h) {
         h.onPerformanceAlarms(As<vexortc::PerformanceAlarmMode>(0), "r1",
                               As<vexortc::PerformanceAlarmReason>(-1),
                               vexortc::SourceWantedData());
       },
       {"rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:"
        " 0 r1 3 0x0@0"}},
      {"alarm reason 2 kept",
       [](H& h) {
         h.onPerformanceAlarms(As<vexortc::PerformanceAlarmMode>(1), "",
                               As<vexortc::PerformanceAlarmReason>(2),
                               vexortc::SourceWantedData());
       },
       {"rtcEngine:onPerformanceAlarmsWithMode:roomId:reason:sourceWantedData:"
        " 1  2 0x0@0"}},
      {"echo result 9",
       [](H& h) { h.onEchoTestResult(As<vexortc::EchoTestResult>(9)); },
       {"rtcEngine:onEchoTestResult: 7"}},
      {"echo result 6",
       [](H& h) { h.onEchoTestResult(As<vexortc::EchoTestResult>(6)); },
       {"rtcEngine:onEchoTestResult: 6"}},
      {"echo result -1",
       [](H& h) { h.onEchoTestResult(As<vexortc::EchoTestResult>(-1)); },
       {"rtcEngine:onEchoTestResult: 7"}},
      {"first local frame of the screen stream",
       [](H& h) {
         h.onFirstLocalVideoFrameCaptured(vexortc::kStreamIndexScreen,
                                          vexortc::VideoFrameInfo());
       },
       {}},
      {"first local frame of the main stream",
       [](H& h) {
         vexortc::VideoFrameInfo info;
         info.width = 1280;
         info.height = 720;
         info.rotation = vexortc::kVideoRotation90;
         h.onFirstLocalVideoFrameCaptured(vexortc::kStreamIndexMain, info);
       },
       {"rtcEngine:onFirstLocalVideoFrameCaptured:withFrameInfo: 0 1280x720 "
        "r90"}},
      {"recording error -1 stays negative, state -1 zero-extended",
       [](H& h) {
         vexortc::RecordingInfo info;
         info.file_path = "/tmp/a.mp4";
         info.video_codec_type = As<vexortc::VideoCodecType>(1);
         h.onRecordingStateUpdate(vexortc::kStreamIndexMain,
                                  As<vexortc::RecordingState>(-1),
                                  As<vexortc::RecordingErrorCode>(-1), info);
       },
       {"rtcEngine:onRecordingStateUpdate:state:error_code:recording_info: 0 "
        "4294967295 -1 /tmp/a.mp4 1"}},
      {"network type -1",
       [](H& h) { h.onNetworkTypeChanged(As<vexortc::NetworkType>(-1)); },
       {"rtcEngine:networkTypeChangedToType: -1"}},
      {"device type -1 stays negative, state and error zero-extended",
       [](H& h) {
         h.onMediaDeviceStateChanged("dev", As<vexortc::MediaDeviceType>(-1),
                                     As<vexortc::MediaDeviceState>(-1),
                                     As<vexortc::MediaDeviceError>(2));
       },
       {"rtcEngine:onMediaDeviceStateChanged:device_type:device_state:device_"
        "error: dev -1 4294967295 2"}},
      {"mute audio 2 arrives as 0",
       [](H& h) { h.onUserMuteAudio("r", "u", As<vexortc::MuteState>(2)); },
       {"rtcEngine:onUserMuteAudio:uid:muteState: r u 0"}},
      {"mute audio 1 arrives as 1",
       [](H& h) { h.onUserMuteAudio("r", "u", As<vexortc::MuteState>(1)); },
       {"rtcEngine:onUserMuteAudio:uid:muteState: r u 1"}},
      {"mute video 2 arrives as 2",
       [](H& h) { h.onUserMuteVideo("r", "u", As<vexortc::MuteState>(2)); },
       {"rtcEngine:onUserMuteVideo:uid:withMuteState: r u 2"}},
      {"remote audio properties, count 0",
       [](H& h) { h.onRemoteAudioPropertiesReport(nullptr, 0, 40); },
       {"rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume: 0 total "
        "40"}},
      {"remote audio properties, negative count",
       [](H& h) {
         vexortc::RemoteAudioPropertiesInfo info;
         h.onRemoteAudioPropertiesReport(&info, -3, 1);
       },
       {"rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume: 0 total "
        "1"}},
      {"remote audio properties, count without array",
       [](H& h) { h.onRemoteAudioPropertiesReport(nullptr, 5, 2); },
       {"rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume: 0 total "
        "2"}},
      {"remote audio properties, two records in order",
       [](H& h) {
         vexortc::RemoteAudioPropertiesInfo infos[2];
         infos[0].stream_key = Key("a");
         infos[0].audio_properties_info.linear_volume = 11;
         infos[0].audio_properties_info.vad = 1;
         infos[0].audio_properties_info.spectrum[256] = 0.75f;
         infos[1].stream_key = Key("b");
         infos[1].audio_properties_info.linear_volume = 22;
         infos[1].audio_properties_info.vad = -1;
         h.onRemoteAudioPropertiesReport(infos, 2, 33);
       },
       {"rtcEngine:onRemoteAudioPropertiesReport:totalRemoteVolume: 2 "
        "a:11/257 vad 1 last x4 3 b:22/257 vad -1 last x4 0 total 33"}},
      {"binary message of size 0",
       [](H& h) {
         const uint8_t byte = 1;
         h.onUserBinaryMessageReceivedOutsideRoom("u", 0, &byte);
       },
       {"rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message: u 0"}},
      {"binary message of negative size, null user",
       [](H& h) {
         const uint8_t byte = 1;
         h.onUserBinaryMessageReceivedOutsideRoom(nullptr, -4, &byte);
       },
       {"rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message:  0"}},
      {"binary message of 3 bytes",
       [](H& h) {
         const uint8_t bytes[3] = {1, 2, 3};
         h.onUserBinaryMessageReceivedOutsideRoom("u", 3, bytes);
       },
       {"rtcEngine:onUserBinaryMessageReceivedOutsideRoom:message: u 3"}},
      {"server acknowledgement without data",
       [](H& h) {
         vexortc::ServerACKMsg msg;
         msg.length = 16;
         h.onServerMessageSendResult(5, 0, msg);
       },
       {"rtcEngine:onServerMessageSendResult:error:message: 5 0 0"}},
      {"server acknowledgement of 4 octets",
       [](H& h) {
         char octets[4] = {'a', 'c', 'k', '!'};
         vexortc::ServerACKMsg msg;
         msg.length = 4;
         msg.ACKMsg = octets;
         h.onServerMessageSendResult(6, 200, msg);
       },
       {"rtcEngine:onServerMessageSendResult:error:message: 6 200 4"}},
      {"SEI message with a negative length and a null key text",
       [](H& h) {
         vexortc::RemoteStreamKey key = Key(nullptr);
         const uint8_t byte = 1;
         h.onSEIMessageReceived(key, &byte, -1);
       },
       {"rtcEngine:onSEIMessageReceived:andMessage: room//1 0"}},
      {"a text that is not UTF-8 arrives as nil",
       [](H& h) {
         vexortc::RemoteStreamKey key = Key("\xff\xfe");
         h.onSEIMessageReceived(key, nullptr, 0);
       },
       {"rtcEngine:onSEIMessageReceived:andMessage: room/<nil>/1 0"}},
      {"an event the fake does not implement",
       [](H& h) { h.onWarning(-2017); },
       {}},
  };
  return cases;
}

class VexoDarEvuroEventHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObjcBridgeScope scope;
    facade_ = [[VexoDAREvuro alloc] init];
    delegate_ = [[VexoFakeEventDelegate alloc] init];
    monitor_ = [[VexoFakeEventDelegate alloc] init];
    facade_.monitorDelegate = monitor_;
  }
  void TearDown() override {
    ObjcBridgeScope scope;
    [facade_ release];
    [delegate_ release];
    [monitor_ release];
  }

  VexoDAREvuro* facade_ = nil;
  VexoFakeEventDelegate* delegate_ = nil;
  VexoFakeEventDelegate* monitor_ = nil;
};

TEST_F(VexoDarEvuroEventHandlerTest, FiltersAndMappings) {
  VexoDarEvuroEventHandler bridge(facade_, delegate_);
  for (const DarEvuroCase& c : FilterCases()) {
    SCOPED_TRACE(c.name);
    [delegate_ clearCalls];
    c.fire(bridge);
    EXPECT_EQ([delegate_ calls], c.expected);
    if (!c.expected.empty())
      EXPECT_EQ([delegate_ lastFirst], facade_);
  }
}

TEST_F(VexoDarEvuroEventHandlerTest, EventsBuildNothingThatOutlivesTheCall) {
  VexoDarEvuroEventHandler bridge(facade_, delegate_);
  const int64_t before = ObjcValueObjectsAlive();
  for (const DarEvuroCase& c : FilterCases())
    c.fire(bridge);
  {
    ObjcBridgeScope scope;
    [delegate_ clearCalls];
    // The fake keeps the last object argument; let it go.
    [delegate_ record:@selector(init) args:"" first:nil object:@"x"];
  }
  EXPECT_EQ(ObjcValueObjectsAlive(), before);
}

TEST_F(VexoDarEvuroEventHandlerTest, OnlyOfferedSelectorsAreSent) {
  ObjcBridgeScope scope;
  VexoFakeEventDelegate* screen_only = [[[VexoFakeEventDelegate alloc]
      initOffering:{"rtcEngine:onScreenVideoFrameSendStateChanged:rtcUser:"
                    "state:"}] autorelease];
  VexoDarEvuroEventHandler bridge(facade_, screen_only);
  vexortc::RtcUser user;
  user.user_id = "me";
  user.meta_data = "meta";
  for (const DarEvuroCase& c : FilterCases())
    c.fire(bridge);
  bridge.onScreenVideoFrameSendStateChanged(
      "r", user, static_cast<vexortc::FirstFrameSendState>(1));
  bridge.onVideoFrameSendStateChanged(
      "r", user, static_cast<vexortc::FirstFrameSendState>(1));
  EXPECT_EQ([screen_only calls],
            (Calls{"rtcEngine:onScreenVideoFrameSendStateChanged:rtcUser:"
                   "state: r me meta 1"}));
}

TEST_F(VexoDarEvuroEventHandlerTest, ReplacedAndGoneReferences) {
  VexoDarEvuroEventHandler bridge(facade_, delegate_);
  // A nil delegate stops every event but the log reports.
  bridge.setDelegate(nil);
  bridge.onEchoTestResult(static_cast<vexortc::EchoTestResult>(1));
  bridge.onLogReport("tag", "text");
  EXPECT_TRUE([delegate_ calls].empty());
  EXPECT_FALSE([monitor_ calls].empty());

  // With the facade gone the delegate still hears, with nil first.
  VexoFakeEventDelegate* other = [[VexoFakeEventDelegate alloc] init];
  bridge.setDelegate(other);
  {
    ObjcBridgeScope scope;
    [facade_ release];
    facade_ = nil;
  }
  bridge.onEchoTestResult(static_cast<vexortc::EchoTestResult>(1));
  EXPECT_EQ([other calls], (Calls{"rtcEngine:onEchoTestResult: 1"}));
  EXPECT_EQ([other lastFirst], nil);
  // And with the delegate gone too nothing happens.
  {
    ObjcBridgeScope scope;
    [other release];
  }
  bridge.onEchoTestResult(static_cast<vexortc::EchoTestResult>(1));
}

// An engine thread that holds the last reference to the video object for an
// event does not tear the object down on that thread (the teardown stops
// the engine threads and waits for them): the reference is handed back on
// the engine message queue, where the object then goes.
TEST_F(VexoDarEvuroEventHandlerTest, LastReleaseOfAnEventRunsOnTheEngineQueue) {
  dar_evuro_probe_dealloc_on_queue.store(-1);
  VexoDarEvuroTeardownThreadProbe* probe = nil;
  VexoDarEvuroHeldEventDelegate* held = nil;
  {
    ObjcBridgeScope scope;
    probe = [[VexoDarEvuroTeardownThreadProbe alloc] init];
    held = [[VexoDarEvuroHeldEventDelegate alloc] init];
  }
  std::promise<void> entered;
  std::promise<void> go;
  std::shared_future<void> go_future = go.get_future().share();
  held->_entered = &entered;
  held->_go = &go_future;
  VexoDarEvuroEventHandler bridge(probe, held);
  // Stands in for "rtc_callback_queue".
  std::thread engine_thread([&bridge] {
    bridge.onEchoTestResult(static_cast<vexortc::EchoTestResult>(1));
  });
  entered.get_future().wait();
  {
    ObjcBridgeScope scope;
    [probe release];
  }
  // The event still holds the object.
  EXPECT_EQ(-1, dar_evuro_probe_dealloc_on_queue.load());
  go.set_value();
  engine_thread.join();
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  EXPECT_EQ(1, dar_evuro_probe_dealloc_on_queue.load());
  ObjcBridgeScope scope;
  [held release];
}

struct LogCase {
  const char* name;
  const char* type;
  const char* content;
  bool console;
  std::vector<const char*> offered;
  Calls expected;
  bool console_line;
};

TEST_F(VexoDarEvuroEventHandlerTest, LogReports) {
  const std::vector<LogCase> cases = {
      {"monitor log with a JSON object",
       "live_webrtc_monitor_log",
       "{\"k\":1}",
       false,
       {},
       {"onMonitorLog:withType: {k = 1; } live_webrtc_monitor_log"},
       false},
      {"monitor log that is not JSON",
       "live_webrtc_monitor_log",
       "{not json",
       true,
       {},
       {},
       false},
      {"monitor log of a bare number",
       "live_webrtc_monitor_log",
       "42",
       false,
       {},
       {"onMonitorLog:withType: 42 live_webrtc_monitor_log"},
       false},
      {"other type to a verbose delegate",
       "Engine",
       "hello",
       false,
       {},
       {"onVerboseLogWithLevel:filename:tag:line:functionName:format: 0 "
        "vexo_dar_evuro_event_handler.mm VexoRtc LINE onLogReport hello",
        "isConsole"},
       false},
      {"other type to a console-only delegate",
       "Engine",
       "to the console %@ %s",
       true,
       {"isConsole"},
       {"isConsole"},
       true},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    ObjcBridgeScope scope;
    VexoFakeEventDelegate* monitor =
        [[[VexoFakeEventDelegate alloc] initOffering:c.offered] autorelease];
    monitor->_console = c.console;
    facade_.monitorDelegate = monitor;
    VexoDarEvuroEventHandler bridge(facade_, delegate_);
    ::testing::internal::CaptureStderr();
    bridge.onLogReport(c.type, c.content);
    const std::string console = ::testing::internal::GetCapturedStderr();
    Calls calls = [monitor calls];
    // The verbose line names the bridge's own call site.
    for (std::string& call : calls) {
      const size_t at = call.find(" VexoRtc ");
      if (at == std::string::npos)
        continue;
      const size_t line_start = at + 9;
      const size_t line_end = call.find(' ', line_start);
      EXPECT_GT(std::stoi(call.substr(line_start, line_end - line_start)), 0);
      call.replace(line_start, line_end - line_start, "LINE");
    }
    // GNUstep prints dictionaries on one line with its own spacing.
    for (std::string& call : calls) {
      std::string squeezed;
      for (char ch : call)
        if (ch != '\n')
          squeezed += ch;
      call = squeezed;
    }
    EXPECT_EQ(calls, c.expected);
    EXPECT_EQ(console.find("[VexoRtc][Nimbra] to the console %@ %s") !=
                  std::string::npos,
              c.console_line)
        << console;
    EXPECT_TRUE([delegate_ calls].empty());
  }
}

TEST_F(VexoDarEvuroEventHandlerTest, LogReportsNeedTheFacadeAndItsMonitor) {
  VexoDarEvuroEventHandler bridge(facade_, delegate_);
  facade_.monitorDelegate = nil;
  bridge.onLogReport("Engine", "x");
  VexoDarEvuroEventHandler orphan(nil, delegate_);
  orphan.onLogReport("Engine", "x");
  EXPECT_TRUE([monitor_ calls].empty());
  EXPECT_TRUE([delegate_ calls].empty());
}

}  // namespace
}  // namespace vexo
