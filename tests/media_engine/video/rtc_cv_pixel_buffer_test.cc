#include "media_engine/video/rtc_cv_pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libyuv/convert.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "libyuv/scale_argb.h"
#include "tests/media_engine/log_capture.h"

namespace vexo {
namespace {

using nbr::CVPixelBufferRef;

// A pixel buffer of `format` whose every octet follows a pattern.
struct OwnedPixels {
  OwnedPixels(int w, int h, nbr::OSType format) {
    nbr::CVPixelBufferCreate(nullptr, w, h, format, nullptr, &ref);
    nbr::CVPixelBufferLockBaseAddress(ref, 0);
    const size_t planes = nbr::CVPixelBufferGetPlaneCount(ref);
    if (planes == 0) {
      auto* base = static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(ref));
      const size_t row = nbr::CVPixelBufferGetBytesPerRow(ref);
      for (size_t i = 0; i < row * h; ++i)
        base[i] = static_cast<uint8_t>(i * 13 + i / row * 5);
    }
    for (size_t p = 0; p < planes; ++p) {
      auto* base = static_cast<uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(ref, p));
      const size_t row = nbr::CVPixelBufferGetBytesPerRowOfPlane(ref, p);
      const size_t rows = nbr::CVPixelBufferGetHeightOfPlane(ref, p);
      for (size_t i = 0; i < row * rows; ++i)
        base[i] = static_cast<uint8_t>(i * 11 + p * 40 + i / row * 3);
    }
    nbr::CVPixelBufferUnlockBaseAddress(ref, 0);
  }
  ~OwnedPixels() { nbr::CVPixelBufferRelease(ref); }
  const uint8_t* Plane(size_t p) const {
    return static_cast<const uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(ref, p));
  }
  int Stride(size_t p) const {
    return static_cast<int>(nbr::CVPixelBufferGetBytesPerRowOfPlane(ref, p));
  }
  CVPixelBufferRef ref = nullptr;
};

std::vector<uint8_t> Planes(const RTCI420Buffer& buffer) {
  std::vector<uint8_t> out;
  for (int row = 0; row < buffer.height(); ++row)
    out.insert(out.end(), buffer.dataY() + row * buffer.strideY(),
               buffer.dataY() + row * buffer.strideY() + buffer.width());
  for (int row = 0; row < buffer.chromaHeight(); ++row) {
    out.insert(out.end(), buffer.dataU() + row * buffer.strideU(),
               buffer.dataU() + row * buffer.strideU() + buffer.chromaWidth());
  }
  for (int row = 0; row < buffer.chromaHeight(); ++row) {
    out.insert(out.end(), buffer.dataV() + row * buffer.strideV(),
               buffer.dataV() + row * buffer.strideV() + buffer.chromaWidth());
  }
  return out;
}

TEST(RTCCVPixelBufferTest, CropAndSizes) {
  OwnedPixels pixels(640, 480,
                     nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange);
  auto whole = RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref);
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(whole->requiresCropping());
  EXPECT_FALSE(whole->requiresScalingToWidth(640, 480));
  EXPECT_TRUE(whole->requiresScalingToWidth(320, 240));
  EXPECT_EQ(whole->bufferSizeForCroppingAndScalingToWidth(320, 180),
            2 * (320 * 240 + 160 * 90));
  auto cropped =
      RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 8, 8, 16, 16, 5, 3);
  EXPECT_EQ(cropped->cropX(), 4);
  EXPECT_EQ(cropped->cropY(), 2);
  EXPECT_TRUE(cropped->requiresCropping());
  EXPECT_EQ(cropped->width(), 8);
  // Outside the buffer: clipped; nothing left or no size: refused.
  auto clipped = RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 8, 8, 100,
                                                       100, 600, 400);
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->cropWidth(), 40);
  EXPECT_EQ(clipped->cropHeight(), 80);
  EXPECT_EQ(
      RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 8, 8, 4, 4, 640, 0),
      nullptr);
  EXPECT_EQ(RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 0, 8, 4, 4, 0, 0),
            nullptr);
  EXPECT_EQ(RTCCVPixelBuffer::initWithPixelBuffer(nullptr), nullptr);
  OwnedPixels bgra(16, 16, nbr::kCVPixelFormatType_32BGRA);
  EXPECT_EQ(RTCCVPixelBuffer::initWithPixelBuffer(bgra.ref)
                ->bufferSizeForCroppingAndScalingToWidth(8, 8),
            0);
  EXPECT_EQ(RTCCVPixelBuffer::supportedPixelFormats().size(), 4u);
  // The object keeps the buffer retained.
  const int retained = nbr::CVPixelBufferGetRetainCount(pixels.ref);
  whole.reset();
  EXPECT_EQ(nbr::CVPixelBufferGetRetainCount(pixels.ref), retained - 1);
}

// Packed formats against the pixel library's converter of their octet
// order, whole and cropped-and-scaled.
TEST(RTCCVPixelBufferTest, PackedToI420EqualsThePixelLibrary) {
  struct Case {
    nbr::OSType format;
    bool bgra;
  };
  const Case cases[] = {{nbr::kCVPixelFormatType_32BGRA, true},
                        {nbr::kCVPixelFormatType_32ARGB, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    OwnedPixels pixels(20, 12, c.format);
    const uint8_t* base = static_cast<const uint8_t*>(
        nbr::CVPixelBufferGetBaseAddress(pixels.ref));
    const int stride =
        static_cast<int>(nbr::CVPixelBufferGetBytesPerRow(pixels.ref));
    auto converter = c.bgra ? &libyuv::ARGBToI420 : &libyuv::BGRAToI420;

    auto whole = RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref);
    std::shared_ptr<RTCI420Buffer> i420 = whole->toI420();
    auto oracle = RTCMutableI420Buffer::initWithWidth(20, 12);
    converter(base, stride, oracle->mutableDataY(), oracle->strideY(),
              oracle->mutableDataU(), oracle->strideU(), oracle->mutableDataV(),
              oracle->strideV(), 20, 12);
    EXPECT_EQ(Planes(*i420), Planes(*oracle));

    // Crop 12 x 8 at 4, 2, scaled to 7 x 5 (odd: chroma 4 x 3).
    auto part =
        RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 7, 5, 12, 8, 4, 2);
    std::shared_ptr<RTCI420Buffer> scaled = part->toI420();
    EXPECT_EQ(scaled->chromaWidth(), 4);
    EXPECT_EQ(scaled->chromaHeight(), 3);
    std::vector<uint8_t> argb(7 * 5 * 4);
    libyuv::ARGBScale(base + 2 * stride + 4 * 4, stride, 12, 8, argb.data(),
                      7 * 4, 7, 5, libyuv::kFilterBox);
    auto small = RTCMutableI420Buffer::initWithWidth(7, 5);
    converter(argb.data(), 7 * 4, small->mutableDataY(), small->strideY(),
              small->mutableDataU(), small->strideU(), small->mutableDataV(),
              small->strideV(), 7, 5);
    EXPECT_EQ(Planes(*scaled), Planes(*small));
  }
}

TEST(RTCCVPixelBufferTest, BiPlanarToI420AndCropAndScaleEqualThePixelLibrary) {
  OwnedPixels pixels(24, 16,
                     nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  // Same size: a plain NV12 conversion.
  auto whole = RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref);
  auto oracle = RTCMutableI420Buffer::initWithWidth(24, 16);
  libyuv::NV12ToI420(
      pixels.Plane(0), pixels.Stride(0), pixels.Plane(1), pixels.Stride(1),
      oracle->mutableDataY(), oracle->strideY(), oracle->mutableDataU(),
      oracle->strideU(), oracle->mutableDataV(), oracle->strideV(), 24, 16);
  EXPECT_EQ(Planes(*whole->toI420()), Planes(*oracle));

  // Crop 16 x 12 at 6, 2 scaled to 9 x 7.
  auto part =
      RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 9, 7, 16, 12, 6, 2);
  const uint8_t* y = pixels.Plane(0) + 2 * pixels.Stride(0) + 6;
  const uint8_t* uv = pixels.Plane(1) + 1 * pixels.Stride(1) + 6;
  std::vector<uint8_t> u(8 * 6);
  std::vector<uint8_t> v(8 * 6);
  libyuv::SplitUVPlane(uv, pixels.Stride(1), u.data(), 8, v.data(), 8, 8, 6);
  auto small = RTCMutableI420Buffer::initWithWidth(9, 7);
  libyuv::I420Scale(y, pixels.Stride(0), u.data(), 8, v.data(), 8, 16, 12,
                    small->mutableDataY(), small->strideY(),
                    small->mutableDataU(), small->strideU(),
                    small->mutableDataV(), small->strideV(), 9, 7,
                    libyuv::kFilterBox);
  EXPECT_EQ(Planes(*part->toI420()), Planes(*small));

  // Into another bi-planar buffer of 8 x 6.
  OwnedPixels out(8, 6, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  auto to8 =
      RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref, 8, 6, 16, 12, 6, 2);
  std::vector<uint8_t> temp(to8->bufferSizeForCroppingAndScalingToWidth(8, 6));
  EXPECT_TRUE(to8->cropAndScaleTo(out.ref, temp.data()));
  std::vector<uint8_t> y8(8 * 6);
  std::vector<uint8_t> u8(4 * 3);
  std::vector<uint8_t> v8(4 * 3);
  libyuv::ScalePlane(y, pixels.Stride(0), 16, 12, y8.data(), 8, 8, 6,
                     libyuv::kFilterBox);
  libyuv::ScalePlane(u.data(), 8, 8, 6, u8.data(), 4, 4, 3, libyuv::kFilterBox);
  libyuv::ScalePlane(v.data(), 8, 8, 6, v8.data(), 4, 4, 3, libyuv::kFilterBox);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(std::memcmp(out.Plane(0) + row * out.Stride(0), &y8[row * 8], 8),
              0);
  }
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(out.Plane(1)[row * out.Stride(1) + 2 * col], u8[row * 4 + col]);
      EXPECT_EQ(out.Plane(1)[row * out.Stride(1) + 2 * col + 1],
                v8[row * 4 + col]);
    }
  }
  // No temporary memory given for a scale: the copy still runs.
  EXPECT_TRUE(to8->cropAndScaleTo(out.ref, nullptr));
}

TEST(RTCCVPixelBufferTest, AnUnsupportedFormatGivesAClearedPicture) {
  nbr::test::LogCapture log;
  OwnedPixels pixels(6, 4, nbr::kCVPixelFormatType_422YpCbCr8);
  auto buffer = RTCCVPixelBuffer::initWithPixelBuffer(pixels.ref);
  std::shared_ptr<RTCI420Buffer> i420 = buffer->toI420();
  ASSERT_NE(i420, nullptr);
  const std::vector<uint8_t> planes = Planes(*i420);
  for (size_t i = 0; i < planes.size(); ++i)
    ASSERT_EQ(planes[i], i < 24 ? 0 : 128) << i;
  EXPECT_EQ(log.Count("unsupported pixel format"), 1);
  // It still answers the size, and cropAndScaleTo does nothing.
  EXPECT_EQ(buffer->bufferSizeForCroppingAndScalingToWidth(6, 4), 0);
}

}  // namespace
}  // namespace vexo
