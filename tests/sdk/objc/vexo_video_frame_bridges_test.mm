#include "sdk/objc/vexo_video_frame_bridges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "tests/sdk/objc/fake_video_frame.h"

// Records what reaches it. Implements the selectors it is asked to.
@interface VexoFakeVideoObserver : NSObject {
 @public
  BOOL _local;
  BOOL _remote;
  BOOL _merge;
  int _calls;
  BOOL _lastFrameWasNil;
  NSString* _lastUser;
  NSString* _lastRoom;
  int _lastBufferRetainCount;
}
@end
@implementation VexoFakeVideoObserver
- (BOOL)respondsToSelector:(SEL)selector {
  if (sel_isEqual(selector, @selector(onLocalVideoFrame:)))
    return _local;
  if (sel_isEqual(selector, @selector(onRemoteVideoFrame:user:room:)))
    return _remote;
  if (sel_isEqual(selector, @selector(OnMergeFrame:user:room:)))
    return _merge;
  if (sel_isEqual(selector, @selector(onLocalScreenFrame:)) ||
      sel_isEqual(selector, @selector(onRemoteScreenFrame:user:room:)))
    return NO;
  return [super respondsToSelector:selector];
}
- (void)record:(VexoDAREvuroFrame*)frame user:(NSString*)u room:(NSString*)r {
  ++_calls;
  _lastFrameWasNil = frame == nil;
  _lastBufferRetainCount =
      frame ? nbr::CVPixelBufferGetRetainCount(frame.textureBuf) : 0;
  [_lastUser release];
  [_lastRoom release];
  _lastUser = [u copy];
  _lastRoom = [r copy];
}
- (void)onLocalVideoFrame:(VexoDAREvuroFrame*)frame {
  [self record:frame user:nil room:nil];
}
- (void)onRemoteVideoFrame:(VexoDAREvuroFrame*)frame
                      user:(NSString*)userId
                      room:(NSString*)roomId {
  [self record:frame user:userId room:roomId];
}
- (void)OnMergeFrame:(VexoDAREvuroFrame*)frame
                user:(NSString*)userId
                room:(NSString*)roomId {
  [self record:frame user:userId room:roomId];
}
- (void)dealloc {
  [_lastUser release];
  [_lastRoom release];
  [super dealloc];
}
@end

// A renderer; `_format` < 0 means it lacks -pixelFormat.
@interface VexoFakeRenderer : NSObject {
 @public
  int32_t _format;
  int _frames;
  int _stops;
  int _disposes;
  NSInteger _lastCamera;
  nbr::CVPixelBufferRef _lastBuffer;
}
@end
@implementation VexoFakeRenderer
- (BOOL)respondsToSelector:(SEL)selector {
  if (sel_isEqual(selector, @selector(pixelFormat)))
    return _format >= 0;
  return [super respondsToSelector:selector];
}
- (int32_t)pixelFormat {
  return _format;
}
- (void)renderPixelBuffer:(nbr::CVPixelBufferRef)pixelBuffer
                 rotation:(NSInteger)rotation
                 cameraId:(NSInteger)cameraId
             extendedData:(NSData*)extendedData {
  ++_frames;
  _lastCamera = cameraId;
  _lastBuffer = pixelBuffer;
}
- (int32_t)getRenderElapse {
  return 17;
}
- (void)shouldStop {
  ++_stops;
}
- (void)shouldDispose {
  ++_disposes;
}
@end

@interface VexoFakeSink : NSObject {
 @public
  int _frames;
  NSInteger _lastContentType;
  int _stops;
}
@end
@implementation VexoFakeSink
- (void)renderPixelBuffer:(nbr::CVPixelBufferRef)pixelBuffer
                 rotation:(NSInteger)rotation
              contentType:(NSInteger)contentType
             extendedData:(NSData*)extendedData {
  ++_frames;
  _lastContentType = contentType;
}
- (void)shouldStop {
  ++_stops;
}
@end

// Returns what it is told to: the frame given, nil, or a new frame.
@interface VexoFakeProcessor : NSObject <VexoRTCVideoProcessor> {
 @public
  int _mode;  // 0 same frame, 1 nil, 2 a new BGRA frame.
  nbr::CVPixelBufferRef _given;
  nbr::CVPixelBufferRef _made;
}
@end
@implementation VexoFakeProcessor
- (VexoDAREvuroFrame*)processVideoFrame:(VexoDAREvuroFrame*)frame {
  _given = frame.textureBuf;
  if (_mode == 0)
    return frame;
  if (_mode == 1)
    return nil;
  VexoDAREvuroFrame* made = [[VexoDAREvuroFrame new] autorelease];
  made.textureBuf =
      vexo::MakePatternPixelBuffer(nbr::kCVPixelFormatType_32BGRA, 16, 16);
  _made = made.textureBuf;
  return made;
}
@end

namespace vexo {
namespace {

TEST(VideoFrameObserverObjCTest, OnlyImplementedCallbacksConvertAndDeliver) {
  ObjcBridgeScope scope;
  VexoFakeVideoObserver* observer = [[VexoFakeVideoObserver alloc] init];
  observer->_local = YES;
  VideoFrameObserverObjC bridge(observer);
  FakeVideoFrame frame(32, 16);
  EXPECT_TRUE(bridge.onLocalVideoFrame(&frame));
  EXPECT_EQ(1, observer->_calls);
  EXPECT_FALSE(observer->_lastFrameWasNil);
  // The observer saw the conversion's single reference.
  EXPECT_EQ(1, observer->_lastBufferRetainCount);
  EXPECT_FALSE(bridge.onLocalScreenFrame(&frame));
  EXPECT_FALSE(bridge.onRemoteVideoFrame("room", "user", &frame));
  EXPECT_FALSE(bridge.onRemoteScreenFrame("room", "user", &frame));
  EXPECT_FALSE(bridge.onMergeFrame("room", "user", &frame));
  EXPECT_EQ(1, observer->_calls);
  EXPECT_EQ(1u, bridge.CacheCountForTesting());
  [observer release];
}

TEST(VideoFrameObserverObjCTest, RemoteAndMergeFramesCarryUserThenRoom) {
  ObjcBridgeScope scope;
  VexoFakeVideoObserver* observer = [[VexoFakeVideoObserver alloc] init];
  observer->_remote = YES;
  observer->_merge = YES;
  VideoFrameObserverObjC bridge(observer);
  FakeVideoFrame frame(32, 16);
  EXPECT_TRUE(bridge.onRemoteVideoFrame("room-1", "user-1", &frame));
  EXPECT_TRUE([observer->_lastUser isEqual:@"user-1"]);
  EXPECT_TRUE([observer->_lastRoom isEqual:@"room-1"]);
  EXPECT_TRUE(bridge.onMergeFrame("room-2", nullptr, &frame));
  EXPECT_TRUE([observer->_lastUser isEqual:@""]);
  EXPECT_TRUE([observer->_lastRoom isEqual:@"room-2"]);
  EXPECT_EQ(2, observer->_calls);
  [observer release];
}

TEST(VideoFrameObserverObjCTest, FailedConversionStillDeliversNil) {
  ObjcBridgeScope scope;
  VexoFakeVideoObserver* observer = [[VexoFakeVideoObserver alloc] init];
  observer->_local = YES;
  VideoFrameObserverObjC bridge(observer);
  FakeVideoFrame broken(32, 16);
  broken.drop_planes_ = true;
  EXPECT_TRUE(bridge.onLocalVideoFrame(&broken));
  EXPECT_TRUE(observer->_lastFrameWasNil);
  EXPECT_TRUE(bridge.onLocalVideoFrame(nullptr));
  EXPECT_EQ(2, observer->_calls);
  [observer release];
}

TEST(VideoFrameObserverObjCTest, OneCachePerFrameShape) {
  ObjcBridgeScope scope;
  VexoFakeVideoObserver* observer = [[VexoFakeVideoObserver alloc] init];
  observer->_local = YES;
  observer->_remote = YES;
  VideoFrameObserverObjC bridge(observer);
  FakeVideoFrame small(32, 16), large(64, 48);
  for (int i = 0; i < 3; ++i) {
    bridge.onLocalVideoFrame(&small);
    bridge.onRemoteVideoFrame("r", "u", &large);
  }
  EXPECT_EQ(2u, bridge.CacheCountForTesting());
  [observer release];
}

// The observer goes on another thread while frames flow: calls then
// return false, and nothing touches the freed object.
TEST(VideoFrameObserverObjCTest, ObserverReleasedWhileFramesFlow) {
  VexoFakeVideoObserver* observer = [[VexoFakeVideoObserver alloc] init];
  observer->_local = YES;
  VideoFrameObserverObjC bridge(observer);
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::thread engine([&] {
    FakeVideoFrame frame(16, 16);
    while (!stop.load()) {
      if (bridge.onLocalVideoFrame(&frame))
        delivered.fetch_add(1);
    }
  });
  while (delivered.load() < 20) {
  }
  {
    ObjcBridgeScope scope;
    [observer release];
  }
  stop.store(true);
  engine.join();
  FakeVideoFrame frame(16, 16);
  EXPECT_FALSE(bridge.onLocalVideoFrame(&frame));
}

TEST(VideoSinkObjCTest, RendererWithPixelFormatGetsFramesUntilRelease) {
  ObjcBridgeScope scope;
  VexoFakeRenderer* renderer = [[VexoFakeRenderer alloc] init];
  renderer->_format = 2;
  VideoSinkObjC* sink = VideoSinkObjC::ForRenderer("", "", nullptr, renderer);
  EXPECT_EQ(2, sink->cache_format());
  FakeVideoFrame frame(32, 16);
  frame.camera_id_ = 1;
  EXPECT_TRUE(sink->onFrame(&frame));
  EXPECT_EQ(1, renderer->_frames);
  EXPECT_EQ(1, renderer->_lastCamera);
  EXPECT_EQ(17, sink->getRenderElapse());
  sink->release();
  EXPECT_EQ(1, renderer->_stops);
  EXPECT_EQ(1, renderer->_disposes);
  [renderer release];
}

TEST(VideoSinkObjCTest, RendererWithoutPixelFormatNeverGetsFrames) {
  ObjcBridgeScope scope;
  VexoFakeRenderer* renderer = [[VexoFakeRenderer alloc] init];
  renderer->_format = -1;
  VideoSinkObjC* sink =
      VideoSinkObjC::ForRenderer("room", "user", nullptr, renderer);
  EXPECT_FALSE(sink->has_cache());
  FakeVideoFrame frame(32, 16);
  EXPECT_FALSE(sink->onFrame(&frame));
  EXPECT_EQ(0, renderer->_frames);
  sink->release();
  [renderer release];
}

TEST(VideoSinkObjCTest, SinkObjectGetsContentTypeAndNoStopMessages) {
  ObjcBridgeScope scope;
  VexoFakeSink* target = [[VexoFakeSink alloc] init];
  VideoSinkObjC* sink = VideoSinkObjC::ForSink("", "", nullptr, target, 1);
  FakeVideoFrame frame(32, 16);
  frame.black_ = true;
  EXPECT_TRUE(sink->onFrame(&frame));
  EXPECT_EQ(1, target->_frames);
  EXPECT_EQ(1, target->_lastContentType);
  EXPECT_EQ(0, sink->getRenderElapse());
  sink->release();
  EXPECT_EQ(0, target->_stops);
  [target release];
}

// An unsupported format (5) only lets pixel buffers of exactly that
// layout through; here none exist, so frames convert to nothing.
TEST(VideoSinkObjCTest, UnsupportedFormatDeliversNothingButDoesNotFail) {
  ObjcBridgeScope scope;
  VexoFakeSink* target = [[VexoFakeSink alloc] init];
  VideoSinkObjC* sink = VideoSinkObjC::ForSink("", "", nullptr, target, 5);
  FakeVideoFrame frame(32, 16);
  EXPECT_TRUE(sink->onFrame(&frame));
  EXPECT_EQ(0, target->_frames);
  sink->release();
  [target release];
}

TEST(VideoSinkObjCTest, FramesForAGoneRendererReachNobody) {
  ObjcBridgeScope scope;
  VexoFakeRenderer* renderer = [[VexoFakeRenderer alloc] init];
  renderer->_format = 1;
  VideoSinkObjC* sink = VideoSinkObjC::ForRenderer("", "", nullptr, renderer);
  VideoSinkObjC* other = VideoSinkObjC::ForRenderer("", "", nullptr, renderer);
  FakeVideoFrame frame(16, 16);
  EXPECT_TRUE(other->onFrame(&frame));
  [renderer release];  // The renderer went: frames convert, reach nobody.
  EXPECT_TRUE(other->onFrame(&frame));
  EXPECT_EQ(0, other->getRenderElapse());
  other->release();
  sink->release();
}

struct ProcessorCase {
  int mode;
  bool want_frame;
  bool same_buffer;
};

TEST(VideoProcessorObjCTest, ReturnedFrameGoesOnIntoTheEngine) {
  const ProcessorCase kCases[] = {
      {0, true, true}, {1, false, false}, {2, true, false}};
  for (const ProcessorCase& c : kCases) {
    SCOPED_TRACE(c.mode);
    ObjcBridgeScope scope;
    VexoFakeProcessor* processor = [[VexoFakeProcessor alloc] init];
    processor->_mode = c.mode;
    VideoProcessorObjC bridge(processor, 1);
    FakeVideoFrame frame(32, 16);
    vexortc::IVideoFrame* out = bridge.processVideoFrame(&frame);
    EXPECT_EQ(c.want_frame, out != nullptr);
    if (out) {
      nbr::CVPixelBufferRef expected =
          c.same_buffer ? processor->_given : processor->_made;
      EXPECT_EQ(expected, out->pixelBuffer());
      // Only the engine frame holds the buffer now.
      EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(expected));
      out->release();
    }
    [processor release];
  }
}

TEST(VideoProcessorObjCTest, GoneOrLackingProcessorGivesNull) {
  ObjcBridgeScope scope;
  NSObject* plain = [[NSObject alloc] init];
  VideoProcessorObjC lacking(plain, 1);
  FakeVideoFrame frame(32, 16);
  EXPECT_EQ(nullptr, lacking.processVideoFrame(&frame));
  [plain release];
  VideoProcessorObjC gone(nil, 1);
  EXPECT_EQ(nullptr, gone.processVideoFrame(&frame));
  FakeVideoFrame broken(32, 16);
  broken.drop_planes_ = true;
  EXPECT_EQ(nullptr, gone.processVideoFrame(&broken));
}

}  // namespace
}  // namespace vexo
