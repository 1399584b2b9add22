#include "engine/media_manager/pixel_buffer_helpers.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace pixel_buffer_helpers_test {

// A 4 x 2 I420 picture: luma 0..7, U 100, 101, V 200, 201.
struct Picture {
  std::vector<uint8_t> y{0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<uint8_t> u{100, 101};
  std::vector<uint8_t> v{200, 201};
  I420Planes planes() const {
    I420Planes p;
    p.y = y.data();
    p.stride_y = 4;
    p.u = u.data();
    p.stride_u = 2;
    p.v = v.data();
    p.stride_v = 2;
    p.width = 4;
    p.height = 2;
    return p;
  }
};

nbr::CVPixelBufferRef Make(nbr::OSType format) {
  nbr::CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(nbr::CVPixelBufferCreate(nullptr, 4, 2, format, nullptr, &buffer),
            0);
  if (buffer)
    nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  return buffer;
}

void Free(nbr::CVPixelBufferRef buffer) {
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
  nbr::CVPixelBufferRelease(buffer);
}

uint8_t At(nbr::CVPixelBufferRef buffer, size_t plane, int x, int y) {
  auto* base = static_cast<uint8_t*>(
      nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, plane));
  return base[y * nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, plane) + x];
}

TEST(PixelBufferHelpersTest, CopyAndNv12KeepThePlanes) {
  Picture picture;
  nbr::CVPixelBufferRef i420 = Make(nbr::kCVPixelFormatType_420YpCbCr8Planar);
  ASSERT_NE(i420, nullptr);
  EXPECT_EQ(I420CopyToPixelBuffer(picture.planes(), i420), 0);
  EXPECT_EQ(At(i420, 0, 3, 1), 7);
  EXPECT_EQ(At(i420, 1, 1, 0), 101);
  EXPECT_EQ(At(i420, 2, 0, 0), 200);
  Free(i420);

  nbr::CVPixelBufferRef nv12 =
      Make(nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  ASSERT_NE(nv12, nullptr);
  EXPECT_EQ(I420ToNv12PixelBuffer(picture.planes(), nv12), 0);
  EXPECT_EQ(At(nv12, 0, 2, 1), 6);
  EXPECT_EQ(At(nv12, 1, 0, 0), 100);
  EXPECT_EQ(At(nv12, 1, 1, 0), 200);
  EXPECT_EQ(At(nv12, 1, 2, 0), 101);
  EXPECT_EQ(At(nv12, 1, 3, 0), 201);
  Free(nv12);
}

TEST(PixelBufferHelpersTest, ArgbFillsOnePlane) {
  Picture picture;
  nbr::CVPixelBufferRef argb = Make(nbr::kCVPixelFormatType_32BGRA);
  ASSERT_NE(argb, nullptr);
  EXPECT_EQ(I420ToArgbPixelBuffer(picture.planes(), argb), 0);
  // libyuv's ARGB is B, G, R, A in memory; alpha is opaque.
  auto* base = static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(argb));
  EXPECT_EQ(base[3], 255);
  Free(argb);
}

TEST(PixelBufferHelpersTest, NullBufferIsRefused) {
  Picture picture;
  EXPECT_EQ(I420CopyToPixelBuffer(picture.planes(), nullptr), -1);
  EXPECT_EQ(I420ToNv12PixelBuffer(picture.planes(), nullptr), -1);
  EXPECT_EQ(I420ToArgbPixelBuffer(picture.planes(), nullptr), -1);
}

}  // namespace pixel_buffer_helpers_test
}  // namespace vexo
