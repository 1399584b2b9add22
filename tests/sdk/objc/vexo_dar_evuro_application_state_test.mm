#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "rtc/util/logsdk/log_report.h"
#include "sdk/objc/ns_application_notifications.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "stats/traces/telemetry_recorder.h"

// A metadata and video delegate that records what reaches it.
@interface VexoAppStateTestDelegate : NSObject {
 @public
  std::vector<std::string>* _calls;
}
@end

@implementation VexoAppStateTestDelegate
- (instancetype)init {
  if ((self = [super init]))
    _calls = new std::vector<std::string>();
  return self;
}
- (void)dealloc {
  delete _calls;
  [super dealloc];
}
- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp {
  _calls->push_back("metadata " + std::to_string(timestamp));
  return [NSData dataWithBytes:"m" length:1];
}
- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)data
                     atTimestamp:(double)timestamp {
  _calls->push_back("received " + std::string([uid UTF8String]) + " " +
                    std::to_string([data length]) + " " +
                    std::to_string(timestamp));
}
- (void)rtcEngine:(id)engine onAudioPlaybackDeviceChanged:(NSInteger)device {
  _calls->push_back("device " + std::to_string(device));
}
@end

namespace vexo {
namespace {

using Calls = std::vector<std::string>;

// The engine's telemetry app state (common field 28), or -1.
int32_t AppStateOf(vexortc::IDAREvuro* engine) {
  std::shared_ptr<EngineContext> context =
      EngineContextRegistry::FindByComponent(kSlotEngine, engine);
  if (!context)
    return -1;
  std::shared_ptr<LogReport> report =
      GetLogReportComponent(EngineContextRef(context->engine_id()));
  if (!report)
    return -1;
  std::optional<std::any> state =
      std::static_pointer_cast<RecordingTelemetryEventWriter>(
          report->GetEventWriter())
          ->CommonField(28);
  return state ? std::any_cast<int32_t>(*state) : -1;
}

TEST(VexoDarEvuroApplicationStateTest, NotificationsBecomeAppStates) {
  ASSERT_TRUE(EngineFactory::WaitForPendingReleases(std::chrono::seconds(10)));
  ObjcBridgeScope scope;
  InstallTelemetryRecorder();
  VexoDAREvuro* video = [VexoDAREvuro createDAREvuro:@"objc-app-state"
                                            delegate:nil
                                          parameters:nil];
  ASSERT_NE([video darEvuro], nullptr);
  struct Case {
    NSString* name;
    int32_t state;
  } cases[] = {
      {NSApplicationDidHideNotification, 3},
      {NSApplicationDidBecomeActiveNotification, 1},
      {NSApplicationWillUnhideNotification, 0},
      {NSApplicationDidBecomeActiveNotification, 1},
      {NSApplicationWillResignActiveNotification, 0},
  };
  ::NSNotificationCenter* center = [::NSNotificationCenter defaultCenter];
  for (const Case& c : cases) {
    [center postNotificationName:c.name object:nil];
    EXPECT_EQ(AppStateOf([video darEvuro]), c.state) << [c.name UTF8String];
  }
  [video retain];
  [VexoDAREvuro destroy];
  // After teardown the observers still run, with no engine.
  [center postNotificationName:NSApplicationDidHideNotification object:nil];
  [video release];
  // Once the object went nothing observes any more.
  [center postNotificationName:NSApplicationDidHideNotification object:nil];
}

TEST(VexoDarEvuroApplicationStateTest, AdaptersPassCallsOnInSeconds) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video videoFrameMediaMetaDataAtTime:2000], nil);
  [video onAudioPlaybackDeviceChanged:2];  // no delegate: nothing
  VexoAppStateTestDelegate* delegate =
      [[[VexoAppStateTestDelegate alloc] init] autorelease];
  video.mediaMetadataDataDelegate = delegate;
  NSData* metadata = [video videoFrameMediaMetaDataAtTime:2000];
  EXPECT_EQ([metadata length], 1u);
  [video receiveVideoFrameFromUID:@"u"
                 withExtendedData:[NSData dataWithBytes:"ab" length:2]
                      atTimestamp:500];
  video.delegate = (id)delegate;
  RunOnEngineMsgQueue(
      ^{
      },
      true);
  [video onAudioPlaybackDeviceChanged:3];
  [video notifyErrorCode:-1];
  [video forceCrash:1];
  [video forceCrash:0];
  EXPECT_EQ(*delegate->_calls,
            (Calls{"metadata 2.000000", "received u 2 0.500000", "device 3"}));
}

}  // namespace
}  // namespace vexo
