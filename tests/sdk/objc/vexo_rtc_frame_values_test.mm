#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

struct FramePropertyCase {
  const char* class_name;
  const char* property;
  bool object;  // Retained object (nil at first), else a scalar (0).
};

const std::vector<FramePropertyCase>& FramePropertyCases() {
  static const std::vector<FramePropertyCase> cases = {
      {"VexoRTCAudioFrame", "buffer", true},
      {"VexoRTCAudioFrame", "samples", false},
      {"VexoRTCAudioFrame", "channel", false},
      {"VexoRTCAudioFrame", "sampleRate", false},
      {"VexoRTCAudioFormat", "sampleRate", false},
      {"VexoRTCAudioFormat", "channel", false},
      {"VexoDAREvuroFrame", "format", false},
      {"VexoDAREvuroFrame", "contentType", false},
      {"VexoDAREvuroFrame", "stride", false},
      {"VexoDAREvuroFrame", "strideInPixels", false},
      {"VexoDAREvuroFrame", "width", false},
      {"VexoDAREvuroFrame", "height", false},
      {"VexoDAREvuroFrame", "dataBuf", true},
      {"VexoDAREvuroFrame", "cropLeft", false},
      {"VexoDAREvuroFrame", "cropTop", false},
      {"VexoDAREvuroFrame", "cropRight", false},
      {"VexoDAREvuroFrame", "cropBottom", false},
      {"VexoDAREvuroFrame", "rotation", false},
      {"VexoDAREvuroFrame", "flip", false},
      {"VexoDAREvuroFrame", "cameraId", false},
      {"VexoDAREvuroFrame", "extendedData", true},
      {"VexoRTCEncodedVideoFrame", "codecType", false},
      {"VexoRTCEncodedVideoFrame", "pictureType", false},
      {"VexoRTCEncodedVideoFrame", "timestampUs", false},
      {"VexoRTCEncodedVideoFrame", "timestampDtsUs", false},
      {"VexoRTCEncodedVideoFrame", "width", false},
      {"VexoRTCEncodedVideoFrame", "height", false},
      {"VexoRTCEncodedVideoFrame", "rotation", false},
      {"VexoRTCEncodedVideoFrame", "data", true},
      {"VexoRTCFrameExtendedData", "frameType", false},
      {"VexoRTCFrameExtendedData", "extendedData", true},
      {"VexoRTCFrameExtendedData", "extendedDataLen", false},
  };
  return cases;
}

TEST(VexoRtcFrameValuesTest, InitialValuesAndOwnershipOfEveryProperty) {
  ObjcBridgeScope scope;
  for (const FramePropertyCase& c : FramePropertyCases()) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.property);
    Class cls = NSClassFromString([NSString stringWithUTF8String:c.class_name]);
    ASSERT_NE(Nil, cls);
    id object = [[[cls alloc] init] autorelease];
    NSString* key = [NSString stringWithUTF8String:c.property];
    id initial = [object valueForKey:key];
    if (!c.object) {
      ASSERT_TRUE([initial isKindOfClass:[NSNumber class]]);
      EXPECT_EQ(0, [initial longLongValue]);
      continue;
    }
    EXPECT_EQ(nil, initial);
    NSMutableData* held = [[NSMutableData alloc] initWithLength:4];
    [object setValue:held forKey:key];
    const NSUInteger count = [held retainCount];
    EXPECT_EQ(held, [object valueForKey:key]);
    [object setValue:nil forKey:key];
    EXPECT_EQ(count - 1, [held retainCount]);
    [held release];
  }
}

TEST(VexoRtcFrameValuesTest, NewVideoFrameHasNoBuffersAndTimeZero) {
  ObjcBridgeScope scope;
  VexoDAREvuroFrame* frame = [[[VexoDAREvuroFrame alloc] init] autorelease];
  EXPECT_EQ(nullptr, frame.textureBuf);
  EXPECT_EQ(nil, frame.dataBuf);
  EXPECT_EQ(0, frame.width);
  EXPECT_EQ(0, frame.height);
  EXPECT_EQ(0, frame.time.value);
  EXPECT_EQ(0, frame.time.timescale);
  EXPECT_EQ(0u, frame.time.flags);
  EXPECT_EQ(0, frame.time.epoch);
  CMTime time;
  time.value = -5;
  time.timescale = 90000;
  time.flags = kCMTimeFlags_Valid;
  time.epoch = INT64_MAX;
  frame.time = time;
  EXPECT_EQ(-5, frame.time.value);
  EXPECT_EQ(90000, frame.time.timescale);
  EXPECT_EQ(kCMTimeFlags_Valid, frame.time.flags);
  EXPECT_EQ(INT64_MAX, frame.time.epoch);
}

TEST(VexoRtcFrameValuesTest, TextureBufferIsNotRetainedByTheFrame) {
  nbr::CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(
      nbr::kCVReturnSuccess,
      nbr::CVPixelBufferCreate(nullptr, 16, 8, nbr::kCVPixelFormatType_32BGRA,
                               nullptr, &buffer));
  {
    ObjcBridgeScope scope;
    VexoDAREvuroFrame* frame = [[[VexoDAREvuroFrame alloc] init] autorelease];
    frame.textureBuf = buffer;
    EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(buffer));
    EXPECT_EQ(buffer, frame.textureBuf);
  }
  // The frame is gone; the buffer still has its one reference.
  EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(buffer));
  nbr::CVPixelBufferRelease(buffer);
}

TEST(VexoRtcFrameValuesTest, EverythingIsFreedWhenThePoolDrains) {
  const int64_t before = ObjcValueObjectsAlive();
  {
    ObjcBridgeScope scope;
    VexoDAREvuroFrame* frame = [[[VexoDAREvuroFrame alloc] init] autorelease];
    frame.extendedData = [[[VexoRTCFrameExtendedData alloc] init] autorelease];
    frame.dataBuf = [NSData dataWithBytes:"abcd" length:4];
    [[[VexoRTCAudioFormat alloc] init] autorelease];
    [[[VexoRTCAudioFrame alloc] init] autorelease];
    [[[VexoRTCEncodedVideoFrame alloc] init] autorelease];
    EXPECT_EQ(before + 5, ObjcValueObjectsAlive());
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

}  // namespace
}  // namespace vexo
