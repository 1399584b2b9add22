#include "sdk/objc/vexo_rtc_engine_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

// A task delegate; `_noDataFrames` leaves out onMixingDataFrame:taskId:.
@interface VexoFakeMixDelegate : NSObject <LiveTranscodingDelegate> {
 @public
  BOOL _pushes;
  BOOL _noDataFrames;
  int _events;
  int _videoFrames;
  int _audioFrames;
  int _dataFrames;
  int _engineEvents;
  id _lastEngine;
  NSUInteger _lastEvent;
  NSInteger _lastError;
}
@end
@implementation VexoFakeMixDelegate
- (BOOL)respondsToSelector:(SEL)selector {
  if (_noDataFrames && sel_isEqual(selector, @selector(onMixingDataFrame:
                                                                  taskId:)))
    return NO;
  return [super respondsToSelector:selector];
}
- (BOOL)isSupportClientPushStream {
  return _pushes;
}
- (void)onStreamMixingEvent:(NSUInteger)event
                     taskId:(NSString*)taskId
                      error:(NSInteger)error
                    mixType:(NSUInteger)mixType {
  ++_events;
  _lastEvent = event;
  _lastError = error;
}
- (void)onMixingVideoFrame:(VexoDAREvuroFrame*)frame taskId:(NSString*)taskId {
  ++_videoFrames;
}
- (void)onMixingAudioFrame:(VexoRTCAudioFrame*)frame taskId:(NSString*)taskId {
  ++_audioFrames;
}
- (void)onMixingDataFrame:(id)frame taskId:(NSString*)taskId {
  ++_dataFrames;
}
- (void)rtcEngine:(id)engine
    onStreamMixingEvent:(NSUInteger)event
                 taskId:(NSString*)taskId
                  error:(NSInteger)error
                mixType:(NSUInteger)mixType {
  ++_engineEvents;
  _lastEngine = engine;
}
@end

namespace vexo {
namespace {

TEST(LiveTranscodingRoutingTest, EventsReachTheTasksDelegate) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  EXPECT_EQ(nil, [kit clientMixDelegateManager]);
  EXPECT_FALSE([kit isSupportClientPushStream]);
  VexoFakeMixDelegate* first = [[VexoFakeMixDelegate alloc] init];
  [kit setTranscodeingMixDelegate:first taskId:@"task-1"];
  EXPECT_NE(nil, [kit clientMixDelegateManager]);
  EXPECT_EQ(first, [kit mixTranscodingDelegate:@"task-1"]);
  [kit onStreamMixingEvent:3 taskId:@"task-1" error:1091 mixType:1];
  [kit onStreamMixingEvent:3 taskId:@"never-registered" error:0 mixType:0];
  [kit onMixingVideoFrame:nil taskId:@"task-1"];
  [kit onMixingAudioFrame:nil taskId:@"task-1"];
  [kit onMixingDataFrame:nil taskId:@"task-1"];
  [kit rtcEngine:@"ignored"
      onStreamMixingEvent:1
                   taskId:@"task-1"
                    error:0
                  mixType:0];
  EXPECT_EQ(1, first->_events);
  EXPECT_EQ(3u, first->_lastEvent);
  EXPECT_EQ(1091, first->_lastError);
  EXPECT_EQ(1, first->_videoFrames);
  EXPECT_EQ(1, first->_audioFrames);
  EXPECT_EQ(1, first->_dataFrames);
  EXPECT_EQ(1, first->_engineEvents);
  EXPECT_EQ(kit, first->_lastEngine);  // The facade, not what it got.

  // A second delegate for the same task takes its later events.
  VexoFakeMixDelegate* second = [[VexoFakeMixDelegate alloc] init];
  second->_noDataFrames = YES;
  [kit setTranscodeingMixDelegate:second taskId:@"task-1"];
  [kit onStreamMixingEvent:4 taskId:@"task-1" error:0 mixType:0];
  [kit onMixingDataFrame:nil taskId:@"task-1"];
  [kit onMixingAudioFrame:nil taskId:@"task-1"];
  EXPECT_EQ(1, first->_events);
  EXPECT_EQ(1, second->_events);
  EXPECT_EQ(0, second->_dataFrames);
  EXPECT_EQ(1, second->_audioFrames);
  [kit release];
  [first release];
  [second release];
}

TEST(LiveTranscodingRoutingTest, PushSupportIsAnyDelegatesYes) {
  VexoDAREvuro* engine = [[VexoDAREvuro alloc] init];
  VexoFakeMixDelegate* no = [[VexoFakeMixDelegate alloc] init];
  VexoFakeMixDelegate* yes = [[VexoFakeMixDelegate alloc] init];
  yes->_pushes = YES;
  {
    ObjcBridgeScope scope;
    [engine setTranscodeingMixDelegate:no taskId:@"a"];
    EXPECT_FALSE([engine isSupportClientPushStream]);
    [engine setTranscodeingMixDelegate:yes taskId:@"b"];
    EXPECT_TRUE([engine isSupportClientPushStream]);
  }
  [yes release];  // A delegate that went answers nothing.
  {
    ObjcBridgeScope scope;
    EXPECT_FALSE([engine isSupportClientPushStream]);
    EXPECT_EQ(nil, [engine mixTranscodingDelegate:@"b"]);
  }
  [engine release];
  [no release];
}

// Registrations while events flow on another thread: the map is locked.
TEST(LiveTranscodingRoutingTest, RegistrationDuringEventDelivery) {
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoFakeMixDelegate* delegate = [[VexoFakeMixDelegate alloc] init];
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    while (!stop.load()) {
      ObjcBridgeScope scope;
      [kit onStreamMixingEvent:1 taskId:@"t0" error:0 mixType:0];
      [kit isSupportClientPushStream];
    }
  });
  for (int i = 0; i < 200; ++i) {
    ObjcBridgeScope scope;
    [kit setTranscodeingMixDelegate:delegate
                             taskId:[NSString stringWithFormat:@"t%d", i % 7]];
  }
  stop.store(true);
  engine.join();
  ObjcBridgeScope scope;
  [kit release];
  [delegate release];
}

}  // namespace
}  // namespace vexo

#include "sdk/objc/vexo_rtc_transcoder_responder_objc.h"
#include "tests/sdk/objc/fake_video_frame.h"

namespace vexo {
namespace {

// The transcoding bridge's calls reach the facade's routing and from there
// the task's delegate.
TEST(TranscoderResponderObjCTest, BridgeCallsReachTheTasksDelegate) {
  ObjcBridgeScope scope;
  VexoRTCEngineKit* kit = [[VexoRTCEngineKit alloc] init];
  VexoFakeMixDelegate* delegate = [[VexoFakeMixDelegate alloc] init];
  delegate->_pushes = YES;
  [kit setTranscodeingMixDelegate:delegate taskId:@"task"];
  auto responder = std::make_shared<TranscoderResponderObjC>(kit);
  TranscoderObserverBridge bridge(responder);
  EXPECT_TRUE(bridge.isSupportClientPushStream());
  bridge.onStreamMixingEvent(static_cast<vexortc::StreamMixingEvent>(2), "task",
                             static_cast<vexortc::StreamMixingErrorCode>(0),
                             static_cast<vexortc::StreamMixingType>(1));
  EXPECT_EQ(1, delegate->_events);
  EXPECT_EQ(2u, delegate->_lastEvent);
  FakeVideoFrame frame(32, 16);
  bridge.onStreamMixingVideoFrame("task", &frame);
  bridge.onStreamMixingVideoFrame("other", &frame);
  EXPECT_EQ(1, delegate->_videoFrames);
  bridge.onStreamMixingAudioFrame("task", nullptr);
  EXPECT_EQ(1, delegate->_audioFrames);
  [kit release];
  EXPECT_FALSE(bridge.isSupportClientPushStream());
  [delegate release];
}

}  // namespace
}  // namespace vexo
