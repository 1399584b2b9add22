#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_push_single_stream_param.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

// Records the mixing and push events it gets as lines.
@interface VexoTranscodingTestObserver : NSObject <LiveTranscodingDelegate> {
 @public
  std::vector<std::string>* _events;
}
@end

@implementation VexoTranscodingTestObserver
- (instancetype)init {
  if ((self = [super init]))
    _events = new std::vector<std::string>();
  return self;
}
- (void)dealloc {
  delete _events;
  [super dealloc];
}
- (void)onStreamMixingEvent:(NSUInteger)event
                     taskId:(NSString*)taskId
                      error:(NSInteger)error
                    mixType:(NSUInteger)mixType {
  _events->push_back("mixing " + std::to_string(event) + " " +
                     [taskId UTF8String] + " " + std::to_string(error) + " " +
                     std::to_string(mixType));
}
- (void)onStreamPushEvent:(NSUInteger)event
                   taskId:(NSString*)taskId
                    error:(NSInteger)error {
  _events->push_back("push " + std::to_string(event) + " " +
                     [taskId UTF8String] + " " + std::to_string(error));
}
@end

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the double overrides engine operations.
using Calls = std::vector<std::string>;

// Keeps the observers it is given and writes the parameters into its lines.
class TranscodingRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  ITranscoderObserver* mixing = nullptr;
  IPushSingleStreamToCDNObserver* push = nullptr;

  int startLiveTranscoding(const char* task,
                           ITranscoderParam* param,
                           ITranscoderObserver* observer) override {
    mixing = observer;
    Note("startLiveTranscoding " + std::string(task) + " room " +
         Text(param->getRoomId()) + (observer ? " observer" : " none"));
    return -1;
  }
  int updateLiveTranscoding(const char* task,
                            ITranscoderParam* param) override {
    Note("updateLiveTranscoding " + std::string(task) + " room " +
         Text(param->getRoomId()));
    return -1;
  }
  void startPushSingleStreamToCDN(
      const char* task,
      const PushSingleStreamParam& param,
      IPushSingleStreamToCDNObserver* observer) override {
    push = observer;
    Note("startPushSingleStreamToCDN " + std::string(task) + " " +
         Text(param.room_id) + " " + Text(param.user_id) + " " +
         Text(param.uri) + " " + std::to_string(param.is_screen_stream));
  }
};

VexoRTCLiveTranscoding* Transcoding(NSString* room) {
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  transcoding.roomId = room;
  return transcoding;
}

class VexoDarEvuroLiveTranscodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }

  ObjcBridgeScope scope_;
  TranscodingRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroLiveTranscodingTest, TasksGetTheirParametersAndEvents) {
  VexoTranscodingTestObserver* observer =
      [[[VexoTranscodingTestObserver alloc] init] autorelease];
  VexoRTCLiveTranscoding* first = Transcoding(@"room-t");
  // The engine's -1 is not passed on.
  EXPECT_EQ([video_ startLiveTranscoding:@"task-1"
                             transcoding:first
                                observer:observer],
            0);
  EXPECT_EQ(video_.transCoding, first);
  ITranscoderObserver* bridge = engine_.mixing;
  ASSERT_NE(bridge, nullptr);
  VexoRTCLiveTranscoding* second = Transcoding(@"room-u");
  EXPECT_EQ([video_ updateLiveTranscoding:@"task-1" transcoding:second], 0);
  EXPECT_EQ(video_.transCoding, second);
  EXPECT_EQ([video_ startLiveTranscoding:@"task-2"
                             transcoding:first
                                observer:nil],
            0);
  EXPECT_EQ(engine_.mixing, bridge);  // made once
  EXPECT_EQ([video_ stopLiveTranscoding:@"task-1"], 0);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"startLiveTranscoding task-1 room room-t observer",
                   "updateLiveTranscoding task-1 room room-u",
                   "startLiveTranscoding task-2 room room-t observer",
                   "stopLiveTranscoding task-1"}));

  bridge->onStreamMixingEvent(static_cast<StreamMixingEvent>(3), "task-1",
                              static_cast<StreamMixingErrorCode>(0),
                              static_cast<StreamMixingType>(1));
  bridge->onStreamMixingEvent(static_cast<StreamMixingEvent>(3), "task-2",
                              static_cast<StreamMixingErrorCode>(0),
                              static_cast<StreamMixingType>(1));
  EXPECT_EQ(*observer->_events, (Calls{"mixing 3 task-1 0 1"}));
}

TEST_F(VexoDarEvuroLiveTranscodingTest, NilTranscodingUpdateIsRefused) {
  video_.transCoding = Transcoding(@"r");
  EXPECT_EQ([video_ updateLiveTranscoding:@"task" transcoding:nil], -1);
  EXPECT_EQ(video_.transCoding, nil);
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST_F(VexoDarEvuroLiveTranscodingTest, PushEventsReachTheLastObserver) {
  VexoTranscodingTestObserver* first =
      [[[VexoTranscodingTestObserver alloc] init] autorelease];
  VexoTranscodingTestObserver* second =
      [[[VexoTranscodingTestObserver alloc] init] autorelease];
  VexoRTCPushSingleStreamParam* param =
      [[[VexoRTCPushSingleStreamParam alloc] init] autorelease];
  param.roomId = @"r";
  param.userId = @"u";
  param.url = @"rtmp://127.0.0.1/live";
  param.isScreen = YES;
  EXPECT_EQ([video_ startPushSingleStreamToCDN:@"p1"
                                  singleStream:param
                                      observer:first],
            0);
  IPushSingleStreamToCDNObserver* bridge = engine_.push;
  ASSERT_NE(bridge, nullptr);
  // A nil parameter is refused but still replaces the observer.
  EXPECT_EQ([video_ startPushSingleStreamToCDN:@"p2"
                                  singleStream:nil
                                      observer:second],
            -1);
  EXPECT_EQ(video_.singleStreamPushDelegate, second);
  param.isScreen = NO;
  param.url = nil;
  EXPECT_EQ([video_ startPushSingleStreamToCDN:@"p3"
                                  singleStream:param
                                      observer:second],
            0);
  EXPECT_EQ(engine_.push, bridge);
  EXPECT_EQ([video_ stopPushStreamToCDN:@"p1"], 0);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"startPushSingleStreamToCDN p1 r u rtmp://127.0.0.1/live 1",
                   "startPushSingleStreamToCDN p3 r u (null) 0",
                   "stopPushStreamToCDN p1"}));
  bridge->onStreamPushEvent(static_cast<SingleStreamPushEvent>(2), "p1", 0);
  bridge->onStreamPushEvent(static_cast<SingleStreamPushEvent>(4), "p3", 7);
  EXPECT_TRUE(first->_events->empty());
  EXPECT_EQ(*second->_events, (Calls{"push 2 p1 0", "push 4 p3 7"}));
}

TEST_F(VexoDarEvuroLiveTranscodingTest, SilentMixDelegateCountsAsNo) {
  // A delegate that does not answer isSupportClientPushStream.
  NSObject* silent = [[[NSObject alloc] init] autorelease];
  [video_ startLiveTranscoding:@"task-s"
                   transcoding:Transcoding(@"r")
                      observer:(id)silent];
  ASSERT_NE(engine_.mixing, nullptr);
  EXPECT_FALSE(engine_.mixing->isSupportClientPushStream());
  EXPECT_FALSE([video_ isSupportClientPushStream]);
}

TEST(VexoDarEvuroLiveTranscodingNoEngineTest, NoEngineGivesZero) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  EXPECT_EQ([video startLiveTranscoding:@"t"
                            transcoding:Transcoding(@"r")
                               observer:nil],
            0);
  EXPECT_EQ([video updateLiveTranscoding:@"t" transcoding:nil], 0);
  EXPECT_EQ([video stopLiveTranscoding:@"t"], 0);
  EXPECT_EQ(
      [video startPushSingleStreamToCDN:@"p" singleStream:nil observer:nil], 0);
  EXPECT_EQ([video stopPushStreamToCDN:@"p"], 0);
  EXPECT_EQ(video.transCoding, nil);
}

}  // namespace
}  // namespace vexo
