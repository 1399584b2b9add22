#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

// Receives everything the bridges send; `_metadata` is what it answers.
@interface VexoFakeEncodedTarget
    : NSObject <VexoRTCLocalEncodedVideoFrameObserver,
                VexoRTCRemoteEncodedVideoFrameObserver,
                VexoRTCExternalVideoEncoderEventHandler,
                VexoRTCFacadeMetadataAndFaces> {
 @public
  int _frames;
  BOOL _lastFrameNil;
  const void* _lastBytes;
  NSUInteger _lastStream;
  NSInteger _fps;
  NSInteger _bitrate;
  NSInteger _videoIndex;
  int _keyFrames;
  NSData* _metadata;
  NSData* _received;
  NSString* _receivedFrom;
  double _receivedAt;
  NSUInteger _faces;
  NSUInteger _expressions;
  float _firstAge;
}
@end
@implementation VexoFakeEncodedTarget
- (void)onLocalEncodedVideoFrame:(NSUInteger)streamIndex
                           Frame:(VexoRTCEncodedVideoFrame*)frame {
  ++_frames;
  _lastStream = streamIndex;
  _lastFrameNil = frame == nil;
  _lastBytes = [frame.data bytes];
}
- (void)onRemoteEncodedVideoFrame:(VexoRTCRemoteStreamKey*)streamKey
            withEncodedVideoFrame:(VexoRTCEncodedVideoFrame*)frame {
  ++_frames;
  _lastStream = streamKey.streamIndex;
  _lastFrameNil = frame == nil;
}
- (void)onRateUpdate:(NSUInteger)streamIndex
      withVideoIndex:(NSInteger)videoIndex
             withFps:(NSInteger)fps
         withBitRate:(NSInteger)bitRate {
  _videoIndex = videoIndex;
  _fps = fps;
  _bitrate = bitRate;
}
- (void)onRequestKeyFrame:(NSUInteger)streamIndex
           withVideoIndex:(NSInteger)videoIndex {
  ++_keyFrames;
}
- (NSData*)videoFrameMediaMetaDataAtTime:(double)timestamp {
  return _metadata;
}
- (void)receiveVideoFrameFromUID:(NSString*)uid
                withExtendedData:(NSData*)extendedData
                     atTimestamp:(double)timestamp {
  [_received release];
  [_receivedFrom release];
  _received = [extendedData retain];
  _receivedFrom = [uid copy];
  _receivedAt = timestamp;
}
- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result {
  _faces = [result.faces count];
}
- (void)onExpressionDetectResult:(VexoRTCExpressionDetectResult*)result {
  _expressions = [result.detectInfo count];
  if (_expressions)
    _firstAge = [[result.detectInfo objectAtIndex:0] age];
}
- (void)dealloc {
  [_metadata release];
  [_received release];
  [_receivedFrom release];
  [super dealloc];
}
@end

namespace vexo {
namespace {

class FakeEncodedFrame : public vexortc::IEncodedVideoFrame {
 public:
  explicit FakeEncodedFrame(size_t bytes) : payload(bytes, 7) {}
  int codecType() const override { return 1; }
  int64_t timestampUs() const override { return 33000; }
  int64_t timestampDtsUs() const override { return 32000; }
  int width() const override { return 640; }
  int height() const override { return 360; }
  int pictureType() const override { return 1; }
  int rotation() const override { return 90; }
  uint8_t* data() const override {
    return payload.empty() ? nullptr : const_cast<uint8_t*>(payload.data());
  }
  int dataSize() const override { return static_cast<int>(payload.size()); }
  vexortc::IEncodedVideoFrame* shallowCopy() const override { return nullptr; }
  void release() override {}
  std::vector<uint8_t> payload;
};

TEST(EncodedVideoFrameBridgeTest, FramesReachObserversOverTheEnginesBytes) {
  ObjcBridgeScope scope;
  VexoFakeEncodedTarget* target = [[VexoFakeEncodedTarget alloc] init];
  LocalEncodedVideoFrameObserverObjC local(target);
  RemoteEncodedVideoFrameObserverObjC remote(target);
  FakeEncodedFrame frame(100);
  local.onLocalEncodedVideoFrame(vexortc::kStreamIndexScreen, frame);
  EXPECT_EQ(1, target->_frames);
  EXPECT_EQ(static_cast<NSUInteger>(vexortc::kStreamIndexScreen),
            target->_lastStream);
  EXPECT_EQ(frame.data(), target->_lastBytes);  // Not copied.
  FakeEncodedFrame empty(0);
  vexortc::RemoteStreamKey key;
  key.room_id = "r";
  key.user_id = "u";
  remote.onRemoteEncodedVideoFrame(key, empty);
  EXPECT_EQ(2, target->_frames);
  EXPECT_TRUE(target->_lastFrameNil);
  [target release];
  local.onLocalEncodedVideoFrame(vexortc::kStreamIndexMain, frame);  // Gone.
}

TEST(EncodedVideoFrameBridgeTest, ConversionBothWays) {
  ObjcBridgeScope scope;
  FakeEncodedFrame frame(64);
  VexoRTCEncodedVideoFrame* object = EncodedVideoFrameToObjC(frame);
  ASSERT_NE(nil, object);
  EXPECT_EQ(33000, object.timestampUs);
  EXPECT_EQ(32000, object.timestampDtsUs);
  EXPECT_EQ(640, object.width);
  EXPECT_EQ(90, object.rotation);
  vexortc::IEncodedVideoFrame* built = EncodedVideoFrameFromObjC(object);
  ASSERT_NE(nullptr, built);
  EXPECT_EQ(64, built->dataSize());
  EXPECT_NE(frame.data(), built->data());  // The engine got its own copy.
  EXPECT_EQ(0, memcmp(frame.data(), built->data(), 64));
  EXPECT_EQ(360, built->height());
  built->release();
  object.codecType = 9;  // Refused by the engine.
  EXPECT_EQ(nullptr, EncodedVideoFrameFromObjC(object));
  EXPECT_EQ(nullptr, EncodedVideoFrameFromObjC(nil));
}

TEST(ExternalEncoderEventsTest, RateUpdateCarriesFpsThenBitrate) {
  ObjcBridgeScope scope;
  VexoFakeEncodedTarget* target = [[VexoFakeEncodedTarget alloc] init];
  ExternalVideoEncoderEventHandlerObjC handler(target);
  vexortc::VideoRateInfo info;
  info.fps = 15;
  info.bitrate_kbps = 1200;
  handler.onRateUpdate(vexortc::kStreamIndexMain, 2, info);
  EXPECT_EQ(15, target->_fps);
  EXPECT_EQ(1200, target->_bitrate);
  EXPECT_EQ(2, target->_videoIndex);
  handler.onRequestKeyFrame(vexortc::kStreamIndexMain, 0);
  handler.onStart(vexortc::kStreamIndexMain);  // Not implemented: nothing.
  EXPECT_EQ(1, target->_keyFrames);
  [target release];
}

TEST(MetadataBridgeTest, AnswersAreCappedToTheRecordsCapacity) {
  const struct {
    int answer;  // -1: nil.
    int capacity;
    int size;
  } kCases[] = {{100, 64, 64}, {-1, 64, 0}, {10, 64, 10}, {0, 64, 0}};
  for (const auto& c : kCases) {
    ObjcBridgeScope scope;
    VexoFakeEncodedTarget* target = [[VexoFakeEncodedTarget alloc] init];
    if (c.answer >= 0) {
      NSMutableData* data = [NSMutableData dataWithLength:c.answer];
      if (c.answer > 0)
        memset([data mutableBytes], 0x33, c.answer);
      target->_metadata = [data retain];
    }
    VexoRtcMediaMetaDataObserverOCC bridge(target);
    std::vector<uint8_t> buffer(c.capacity + 8, 0);
    vexortc::MetadataRecord record;
    record.data = buffer.data();
    record.size = c.capacity;
    record.timestamp_us = 5;
    EXPECT_TRUE(bridge.onProvideMetadata(record));
    EXPECT_EQ(c.size, record.size);
    for (int i = 0; i < c.capacity + 8; ++i)
      ASSERT_EQ(i < c.size ? 0x33 : 0, buffer[i]) << i;
    [target release];
  }
}

TEST(MetadataBridgeTest, ReceivedBytesAreCopiedWithTheUser) {
  ObjcBridgeScope scope;
  VexoFakeEncodedTarget* target = [[VexoFakeEncodedTarget alloc] init];
  VexoRtcMediaMetaDataObserverOCC bridge(target);
  uint8_t bytes[4] = {1, 2, 3, 4};
  vexortc::MetadataRecord record;
  record.data = bytes;
  record.size = 3;
  record.timestamp_us = 90;
  bridge.onReceiveMetadata("room", "user-7", record);
  ASSERT_NE(nil, target->_received);
  EXPECT_EQ(3u, [target->_received length]);
  EXPECT_NE(static_cast<const void*>(bytes), [target->_received bytes]);
  EXPECT_TRUE([target->_receivedFrom isEqual:@"user-7"]);
  EXPECT_DOUBLE_EQ(90.0, target->_receivedAt);
  vexortc::MetadataRecord broken;
  broken.size = 10;  // No buffer.
  EXPECT_FALSE(bridge.onProvideMetadata(broken));
  bridge.onReceiveMetadata("room", "user-8", broken);
  EXPECT_TRUE([target->_receivedFrom isEqual:@"user-7"]);
  [target release];
}

TEST(FaceDetectionResponderTest, ResultsBecomeObjects) {
  ObjcBridgeScope scope;
  VexoFakeEncodedTarget* target = [[VexoFakeEncodedTarget alloc] init];
  auto responder = std::make_shared<FaceDetectionResponderObjC>(target);
  VexoRTCFaceDetectionObserverOCC bridge(responder);
  FaceDetectionResult faces;
  faces.faces.resize(3);
  bridge.OnFaceDetectResult(faces);
  EXPECT_EQ(3u, target->_faces);
  faces.faces.clear();
  bridge.OnFaceDetectResult(faces);
  EXPECT_EQ(0u, target->_faces);
  ExpressionDetectResult expressions;
  expressions.face_count = 5;  // More than it carries.
  expressions.faces.resize(2);
  expressions.faces[0].age = 31;
  bridge.OnExpressionDetectResult(expressions);
  EXPECT_EQ(2u, target->_expressions);
  EXPECT_FLOAT_EQ(31.0f, target->_firstAge);
  [target release];
  bridge.OnFaceDetectResult(faces);  // The facade went: nothing.
}

}  // namespace
}  // namespace vexo
