#include "sdk/objc/vexo_video_frame_objc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libyuv/convert_argb.h"
#include "libyuv/convert_from.h"
#include "libyuv/planar_functions.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "tests/sdk/objc/fake_video_frame.h"

namespace vexo {
namespace {

using nbr::CVPixelBufferRef;

TEST(VideoFrameObjCTest, FormatTables) {
  const int32_t kEngineToObjc[][2] = {{0, 0}, {1, 1}, {2, 8}, {3, 3}, {4, 0},
                                      {5, 4}, {6, 7}, {7, 2}, {8, 0}};
  for (const auto& row : kEngineToObjc)
    EXPECT_EQ(row[1], EngineToObjcPixelFormat(row[0])) << row[0];
  const int32_t kObjcToEngine[][2] = {{0, 0}, {1, 1}, {2, 7}, {3, 3}, {4, 5},
                                      {5, 0}, {6, 0}, {7, 6}, {8, 2}, {9, 0}};
  for (const auto& row : kObjcToEngine)
    EXPECT_EQ(row[1], ObjcToEnginePixelFormat(row[0])) << row[0];
  const struct {
    nbr::OSType format;
    int32_t objc;
  } kBufferFormats[] = {
      {nbr::kCVPixelFormatType_32ARGB, 7},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 8},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 8},
      {nbr::kCVPixelFormatType_32BGRA, 2},
      {nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange, 1},
      {nbr::kCVPixelFormatType_420YpCbCr8Planar, 0},
      {nbr::kCVPixelFormatType_422YpCbCr8, 0},
  };
  for (const auto& row : kBufferFormats)
    EXPECT_EQ(row.objc, PixelBufferFormatToObjc(row.format));
  EXPECT_EQ(nbr::kCVPixelFormatType_32BGRA, PoolPixelFormatFor(2));
  EXPECT_EQ(nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
            PoolPixelFormatFor(8));
  EXPECT_EQ(nbr::kCVPixelFormatType_420YpCbCr8Planar, PoolPixelFormatFor(5));
  EXPECT_EQ(0u, PoolPixelFormatFor(9));
}

// Which frames pass through (same buffer, one more reference) and which
// are converted into a pooled buffer of the target layout.
TEST(VideoFrameObjCTest, PassThroughAndConversionTable) {
  const nbr::OSType kMemory = 0;  // An I420 frame in memory.
  const struct {
    int32_t target;
    nbr::OSType source;
    bool passes_through;
    nbr::OSType output;  // 0: no frame.
  } kCases[] = {
      {0, nbr::kCVPixelFormatType_32BGRA, true, nbr::kCVPixelFormatType_32BGRA},
      {0, kMemory, false, nbr::kCVPixelFormatType_420YpCbCr8Planar},
      {1, nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange, true,
       nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange},
      {1, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, false,
       nbr::kCVPixelFormatType_420YpCbCr8Planar},
      {2, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, false,
       nbr::kCVPixelFormatType_32BGRA},
      {8, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, true,
       nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange},
      {8, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, true,
       nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange},
      {8, nbr::kCVPixelFormatType_32BGRA, false,
       nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange},
      {8, kMemory, false, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange},
      {7, nbr::kCVPixelFormatType_32ARGB, true, nbr::kCVPixelFormatType_32ARGB},
      {7, nbr::kCVPixelFormatType_32BGRA, false, 0},
      {7, kMemory, false, 0},
      {5, kMemory, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "target " << c.target << " source " << c.source);
    ObjcBridgeScope scope;
    PixelBufferPoolCache cache(c.target);
    CVPixelBufferRef source = c.source == kMemory
                                  ? nullptr
                                  : MakePatternPixelBuffer(c.source, 64, 48);
    FakeVideoFrame* frame =
        source ? new FakeVideoFrame(source) : new FakeVideoFrame(64, 48);
    VexoDAREvuroFrame* object = VideoFrameToObjC(&cache, frame);
    if (!c.output) {
      EXPECT_EQ(nil, object);
    } else {
      ASSERT_NE(nil, object);
      EXPECT_EQ(c.output,
                nbr::CVPixelBufferGetPixelFormatType(object.textureBuf));
      EXPECT_EQ(c.passes_through, object.textureBuf == source);
      if (c.passes_through)
        EXPECT_EQ(3, nbr::CVPixelBufferGetRetainCount(source));
      EXPECT_EQ(64, object.width);
      EXPECT_EQ(48, object.height);
      nbr::CVPixelBufferRelease(object.textureBuf);
    }
    frame->release();
    nbr::CVPixelBufferRelease(source);
  }
}

std::vector<uint8_t> PlaneBytes(const uint8_t* base,
                                int stride,
                                int row_bytes,
                                int rows) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rows; ++r)
    out.insert(out.end(), base + r * stride, base + r * stride + row_bytes);
  return out;
}

const uint8_t* PlaneOf(CVPixelBufferRef buffer, size_t plane) {
  return static_cast<const uint8_t*>(
      nbr::CVPixelBufferIsPlanar(buffer)
          ? nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, plane)
          : nbr::CVPixelBufferGetBaseAddress(buffer));
}

int StrideOf(CVPixelBufferRef buffer, size_t plane) {
  return static_cast<int>(
      nbr::CVPixelBufferIsPlanar(buffer)
          ? nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, plane)
          : nbr::CVPixelBufferGetBytesPerRow(buffer));
}

// The pooled output equals libyuv's own conversion of the same frame, byte
// for byte, for odd sizes and padded strides too.
TEST(VideoFrameObjCTest, ConversionsMatchLibyuv) {
  const struct {
    int width;
    int height;
    int stride_y;
    int stride_uv;
  } kSizes[] = {{64, 48, 0, 0}, {37, 23, 40, 24}, {1, 1, 0, 0}, {33, 2, 0, 0}};
  const int32_t kTargets[] = {1, 2, 8};
  for (const auto& size : kSizes) {
    for (int32_t target : kTargets) {
      SCOPED_TRACE(testing::Message()
                   << size.width << "x" << size.height << " target " << target);
      ObjcBridgeScope scope;
      PixelBufferPoolCache cache(target);
      FakeVideoFrame frame(size.width, size.height, size.stride_y,
                           size.stride_uv);
      VexoDAREvuroFrame* object = VideoFrameToObjC(&cache, &frame);
      ASSERT_NE(nil, object);
      CVPixelBufferRef out = object.textureBuf;
      const int w = size.width, h = size.height;
      const int cw = (w + 1) / 2, ch = (h + 1) / 2;
      std::vector<uint8_t> y(w * h), u(cw * ch), v(cw * ch), rgb(w * 4 * h),
          uv(cw * 2 * ch);
      if (target == 1) {
        libyuv::I420Copy(frame.planeData(0), frame.planeStride(0),
                         frame.planeData(1), frame.planeStride(1),
                         frame.planeData(2), frame.planeStride(2), y.data(), w,
                         u.data(), cw, v.data(), cw, w, h);
        EXPECT_EQ(y, PlaneBytes(PlaneOf(out, 0), StrideOf(out, 0), w, h));
        EXPECT_EQ(u, PlaneBytes(PlaneOf(out, 1), StrideOf(out, 1), cw, ch));
        EXPECT_EQ(v, PlaneBytes(PlaneOf(out, 2), StrideOf(out, 2), cw, ch));
      } else if (target == 2) {
        libyuv::I420ToARGB(frame.planeData(0), frame.planeStride(0),
                           frame.planeData(1), frame.planeStride(1),
                           frame.planeData(2), frame.planeStride(2), rgb.data(),
                           w * 4, w, h);
        EXPECT_EQ(rgb, PlaneBytes(PlaneOf(out, 0), StrideOf(out, 0), w * 4, h));
      } else {
        libyuv::I420ToNV12(frame.planeData(0), frame.planeStride(0),
                           frame.planeData(1), frame.planeStride(1),
                           frame.planeData(2), frame.planeStride(2), y.data(),
                           w, uv.data(), cw * 2, w, h);
        EXPECT_EQ(y, PlaneBytes(PlaneOf(out, 0), StrideOf(out, 0), w, h));
        EXPECT_EQ(uv,
                  PlaneBytes(PlaneOf(out, 1), StrideOf(out, 1), cw * 2, ch));
      }
      nbr::CVPixelBufferRelease(out);
    }
  }
}

// A pixel-buffer frame in another layout is first made I420 by the frame.
TEST(VideoFrameObjCTest, Nv12BufferBecomesI420ThenBgra) {
  ObjcBridgeScope scope;
  PixelBufferPoolCache cache(2);
  CVPixelBufferRef nv12 = MakePatternPixelBuffer(
      nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 32, 16);
  FakeVideoFrame frame(nv12);
  VexoDAREvuroFrame* object = VideoFrameToObjC(&cache, &frame);
  ASSERT_NE(nil, object);
  EXPECT_EQ(1, frame.to_i420_calls_);
  std::vector<uint8_t> expected(32 * 4 * 16);
  libyuv::I420ToARGB(frame.planeData(0), frame.planeStride(0),
                     frame.planeData(1), frame.planeStride(1),
                     frame.planeData(2), frame.planeStride(2), expected.data(),
                     32 * 4, 32, 16);
  EXPECT_EQ(expected, PlaneBytes(PlaneOf(object.textureBuf, 0),
                                 StrideOf(object.textureBuf, 0), 32 * 4, 16));
  nbr::CVPixelBufferRelease(object.textureBuf);
  nbr::CVPixelBufferRelease(nv12);
}

// Two sizes in a row make two pools; a third frame of the second size
// reuses the second pool and its returned buffer.
TEST(VideoFrameObjCTest, PoolFollowsTheSize) {
  ObjcBridgeScope scope;
  PixelBufferPoolCache cache(1);
  FakeVideoFrame small(32, 16), large(64, 48), large_again(64, 48);
  VexoDAREvuroFrame* first = VideoFrameToObjC(&cache, &small);
  ASSERT_NE(nil, first);
  nbr::CVPixelBufferPoolRef first_pool = cache.pool();
  nbr::CVPixelBufferRelease(first.textureBuf);
  VexoDAREvuroFrame* second = VideoFrameToObjC(&cache, &large);
  ASSERT_NE(nil, second);
  EXPECT_EQ(64, cache.width());
  EXPECT_EQ(48, cache.height());
  nbr::CVPixelBufferPoolRef second_pool = cache.pool();
  CVPixelBufferRef second_buffer = second.textureBuf;
  nbr::CVPixelBufferRelease(second_buffer);
  EXPECT_EQ(1u, nbr::CVPixelBufferPoolGetFreeCountForTesting(second_pool));
  VexoDAREvuroFrame* third = VideoFrameToObjC(&cache, &large_again);
  ASSERT_NE(nil, third);
  EXPECT_EQ(second_pool, cache.pool());
  EXPECT_EQ(second_buffer, third.textureBuf);
  nbr::CVPixelBufferRelease(third.textureBuf);
  (void)first_pool;
  cache.Release();
  EXPECT_EQ(nullptr, cache.pool());
  EXPECT_EQ(0, cache.width());
}

TEST(VideoFrameObjCTest, PropertiesOfTheObject) {
  const struct {
    int rotation;
    int camera;
    NSInteger want_rotation;
    NSInteger want_camera;
  } kCases[] = {{45, 5, 0, 3},
                {90, -1, 90, 3},
                {180, 0, 180, 0},
                {270, 2, 270, 2},
                {-90, 1, 0, 1}};
  for (const auto& c : kCases) {
    ObjcBridgeScope scope;
    PixelBufferPoolCache cache(1);
    FakeVideoFrame frame(16, 16);
    frame.rotation_ = c.rotation;
    frame.camera_id_ = c.camera;
    frame.timestamp_ms_ = 1234;
    frame.flip_ = true;
    VexoDAREvuroFrame* object = VideoFrameToObjC(&cache, &frame);
    ASSERT_NE(nil, object);
    EXPECT_EQ(c.want_rotation, object.rotation);
    EXPECT_EQ(c.want_camera, object.cameraId);
    EXPECT_EQ(12, object.format);
    EXPECT_EQ(1234000, object.time.value);
    EXPECT_EQ(1000000, object.time.timescale);
    EXPECT_EQ(1, object.flip);
    EXPECT_EQ(0, object.contentType);
    EXPECT_EQ(nil, object.extendedData);
    nbr::CVPixelBufferRelease(object.textureBuf);
  }
}

TEST(VideoFrameObjCTest, ExtendedDataIsCopiedOnlyWhenItHasBytes) {
  ObjcBridgeScope scope;
  PixelBufferPoolCache cache(1);
  FakeVideoFrame frame(16, 16);
  frame.extra_ = {1, 2, 3, 4};
  VexoDAREvuroFrame* object = VideoFrameToObjC(&cache, &frame);
  ASSERT_NE(nil, object.extendedData);
  EXPECT_EQ(4, object.extendedData.extendedDataLen);
  EXPECT_EQ(4u, [object.extendedData.extendedData length]);
  EXPECT_NE(frame.extra_.data(), [object.extendedData.extendedData bytes]);
  EXPECT_EQ(0, memcmp(frame.extra_.data(),
                      [object.extendedData.extendedData bytes], 4));
  nbr::CVPixelBufferRelease(object.textureBuf);
  frame.extra_size_override_ = 0;
  object = VideoFrameToObjC(&cache, &frame);
  EXPECT_EQ(nil, object.extendedData);
  nbr::CVPixelBufferRelease(object.textureBuf);
}

TEST(VideoFrameObjCTest, BadFramesGiveNil) {
  ObjcBridgeScope scope;
  PixelBufferPoolCache cache(1);
  EXPECT_EQ(nil, VideoFrameToObjC(&cache, nullptr));
  FakeVideoFrame frame(16, 16);
  EXPECT_EQ(nil, VideoFrameToObjC(nullptr, &frame));
  FakeVideoFrame narrow(32, 16, /*stride_y=*/16, /*stride_uv=*/16);
  EXPECT_EQ(nil, VideoFrameToObjC(&cache, &narrow));
  FakeVideoFrame empty(32, 16);
  empty.drop_planes_ = true;
  EXPECT_EQ(nil, VideoFrameToObjC(&cache, &empty));
}

// Every object a conversion built goes with the pool it was made in.
TEST(VideoFrameObjCTest, ObjectsGoWithTheirPool) {
  const int64_t before = ObjcValueObjectsAlive();
  PixelBufferPoolCache cache(1);
  FakeVideoFrame frame(16, 16);
  frame.extra_ = {9};
  {
    ObjcBridgeScope scope;
    VexoDAREvuroFrame* object = VideoFrameToObjC(&cache, &frame);
    ASSERT_NE(nil, object);
    EXPECT_EQ(before + 2, ObjcValueObjectsAlive());
    nbr::CVPixelBufferRelease(object.textureBuf);
  }
  EXPECT_EQ(before, ObjcValueObjectsAlive());
}

TEST(VideoFrameFromObjCTest, FormatsAndColourSpaces) {
  const struct {
    nbr::OSType format;
    const char* matrix;
    int engine_format;  // 0: no frame.
    int colour_space;
  } kCases[] = {
      {nbr::kCVPixelFormatType_32BGRA, nullptr, 7, 0},
      {nbr::kCVPixelFormatType_32ARGB, nullptr, 6, 0},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2, 2, 3},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_601_4, 2, 1},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2, 2, 4},
      {nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, nullptr, 2, 2},
      {nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange,
       nbr::kCVImageBufferYCbCrMatrix_ITU_R_709_2, 1, 4},
      {nbr::kCVPixelFormatType_420YpCbCr8Planar, "ITU_R_709_2", 1, 1},
      {nbr::kCVPixelFormatType_422YpCbCr8, nullptr, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    ObjcBridgeScope scope;
    CVPixelBufferRef buffer = MakePatternPixelBuffer(c.format, 32, 16);
    nbr::CVBufferSetAttachment(buffer, nbr::kCVImageBufferYCbCrMatrixKey,
                               c.matrix);
    EXPECT_EQ(c.colour_space, PixelBufferColorSpace(buffer));
    VexoDAREvuroFrame* object = [[VexoDAREvuroFrame new] autorelease];
    nbr::CVPixelBufferRetain(buffer);  // The reference the object hands over.
    object.textureBuf = buffer;
    object.rotation = 90;
    object.time = CMTimeMake(180000, 90000);
    vexortc::IVideoFrame* frame = VideoFrameFromObjC(object);
    // The handed-over reference is consumed either way.
    EXPECT_EQ(frame ? 2 : 1, nbr::CVPixelBufferGetRetainCount(buffer));
    if (!c.engine_format) {
      EXPECT_EQ(nullptr, frame);
    } else {
      ASSERT_NE(nullptr, frame);
      EXPECT_EQ(c.engine_format, frame->pixelFormat());
      EXPECT_EQ(vexortc::kVideoFrameTypePixelBuffer, frame->frameType());
      EXPECT_EQ(buffer, frame->pixelBuffer());
      EXPECT_EQ(32, frame->width());
      EXPECT_EQ(90, frame->rotation());
      EXPECT_EQ(2000, frame->timestampMs());
      frame->release();
    }
    EXPECT_EQ(1, nbr::CVPixelBufferGetRetainCount(buffer));
    nbr::CVPixelBufferRelease(buffer);
  }
}

TEST(VideoFrameFromObjCTest, ZeroTimeScaleGivesTimestampZero) {
  ObjcBridgeScope scope;
  VexoDAREvuroFrame* object = [[VexoDAREvuroFrame new] autorelease];
  object.textureBuf =
      MakePatternPixelBuffer(nbr::kCVPixelFormatType_32BGRA, 16, 16);
  vexortc::IVideoFrame* frame = VideoFrameFromObjC(object);
  ASSERT_NE(nullptr, frame);
  EXPECT_EQ(0, frame->timestampMs());
  frame->release();
  EXPECT_EQ(nullptr, VideoFrameFromObjC(nil));
  EXPECT_EQ(nullptr, VideoFrameFromObjC([[VexoDAREvuroFrame new] autorelease]));
}

}  // namespace
}  // namespace vexo
