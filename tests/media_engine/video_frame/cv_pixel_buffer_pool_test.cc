#include <gtest/gtest.h>

#include <set>

#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace nbr {
namespace {

CVPixelBufferPoolRef MakeTestPool(OSType format, size_t width, size_t height) {
  CVPixelBufferPoolBufferAttributes attributes;
  attributes.pixel_format_type = format;
  attributes.width = width;
  attributes.height = height;
  CVPixelBufferPoolRef pool = nullptr;
  EXPECT_EQ(kCVReturnSuccess,
            CVPixelBufferPoolCreate(nullptr, nullptr, &attributes, &pool));
  return pool;
}

TEST(CVPixelBufferPoolTest, ReleasedBuffersAreHandedOutAgain) {
  CVPixelBufferPoolRef pool =
      MakeTestPool(kCVPixelFormatType_420YpCbCr8Planar, 64, 48);
  ASSERT_NE(nullptr, pool);
  CVPixelBufferRef first = nullptr;
  ASSERT_EQ(kCVReturnSuccess,
            CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &first));
  EXPECT_EQ(64u, CVPixelBufferGetWidth(first));
  EXPECT_EQ(kCVPixelFormatType_420YpCbCr8Planar,
            CVPixelBufferGetPixelFormatType(first));
  CVBufferSetAttachment(first, kCVImageBufferYCbCrMatrixKey,
                        kCVImageBufferYCbCrMatrix_ITU_R_709_2);
  CVPixelBufferRelease(first);
  EXPECT_EQ(1u, CVPixelBufferPoolGetFreeCountForTesting(pool));
  CVPixelBufferRef again = nullptr;
  ASSERT_EQ(kCVReturnSuccess,
            CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(1, CVPixelBufferGetRetainCount(again));
  // A reused buffer starts without the earlier attachment.
  EXPECT_EQ(nullptr,
            CVBufferGetAttachment(again, kCVImageBufferYCbCrMatrixKey));
  CVPixelBufferRelease(again);
  CVPixelBufferPoolRelease(pool);
}

// Buffers outliving their pool are freed at their last release.
TEST(CVPixelBufferPoolTest, BuffersOutliveThePool) {
  CVPixelBufferPoolRef pool = MakeTestPool(kCVPixelFormatType_32BGRA, 16, 16);
  std::set<CVPixelBufferRef> buffers;
  for (int i = 0; i < 12; ++i) {
    CVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(kCVReturnSuccess,
              CVPixelBufferPoolCreatePixelBuffer(nullptr, pool, &buffer));
    buffers.insert(buffer);
  }
  EXPECT_EQ(12u, buffers.size());
  CVPixelBufferPoolRelease(pool);
  for (CVPixelBufferRef buffer : buffers)
    CVPixelBufferRelease(buffer);
}

TEST(CVPixelBufferPoolTest, RefusedAttributesAndKeys) {
  CVPixelBufferPoolRef pool = nullptr;
  CVPixelBufferPoolBufferAttributes attributes;
  attributes.pixel_format_type = CVFourCC('x', 'x', 'x', 'x');
  attributes.width = 16;
  attributes.height = 16;
  EXPECT_EQ(kCVReturnInvalidPixelFormat,
            CVPixelBufferPoolCreate(nullptr, nullptr, &attributes, &pool));
  EXPECT_EQ(nullptr, pool);
  attributes.pixel_format_type = kCVPixelFormatType_32BGRA;
  attributes.width = 0;
  EXPECT_EQ(kCVReturnInvalidArgument,
            CVPixelBufferPoolCreate(nullptr, nullptr, &attributes, &pool));
  EXPECT_EQ(kCVReturnInvalidArgument,
            CVPixelBufferPoolCreate(nullptr, nullptr, nullptr, &pool));
  CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(kCVReturnInvalidArgument,
            CVPixelBufferPoolCreatePixelBuffer(nullptr, nullptr, &buffer));
  ASSERT_EQ(kCVReturnSuccess,
            CVPixelBufferCreate(nullptr, 8, 8, kCVPixelFormatType_32BGRA,
                                nullptr, &buffer));
  // Only the matrix key is kept; other keys read null.
  const char other_key[] = "CVImageBufferYCbCrMatrix";
  CVBufferSetAttachment(buffer, other_key, "value");
  EXPECT_EQ(nullptr, CVBufferGetAttachment(buffer, other_key));
  CVPixelBufferRelease(buffer);
}

}  // namespace
}  // namespace nbr
