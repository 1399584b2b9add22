#include "video/encoder/nbr_video_frame_copy.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace {

constexpr int kW = 64;
constexpr int kH = 36;

std::string Fixture() {
  return std::string(VEXO_TEST_DATA_DIR) + "/video/testsrc2_64x36.yuv";
}

std::unique_ptr<NBRVideoFrame> I420From(const std::vector<uint8_t>& yuv,
                                        int w,
                                        int h) {
  auto frame = NBRVideoFrame::CreateI420(w, h);
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint8_t* src = yuv.data();
  for (int r = 0; r < h; ++r)
    memcpy(frame->plane_data(0) + r * frame->stride(0), src + r * w, w);
  for (int p = 1; p < 3; ++p) {
    const uint8_t* plane = src + w * h + (p - 1) * cw * ch;
    for (int r = 0; r < ch; ++r)
      memcpy(frame->plane_data(p) + r * frame->stride(p), plane + r * cw, cw);
  }
  return frame;
}

std::unique_ptr<NBRVideoFrame> NV12From(const std::vector<uint8_t>& nv12,
                                        int w,
                                        int h) {
  auto frame = NBRVideoFrame::CreateNV12(w, h);
  const int uv_row = 2 * ((w + 1) / 2);
  for (int r = 0; r < h; ++r)
    memcpy(frame->plane_data(0) + r * frame->stride(0), nv12.data() + r * w, w);
  for (int r = 0; r < (h + 1) / 2; ++r)
    memcpy(frame->plane_data(1) + r * frame->stride(1),
           nv12.data() + w * h + r * uv_row, uv_row);
  return frame;
}

CVPixelBufferRef MakeBuffer(int w, int h, OSType type) {
  CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(CVPixelBufferCreate(nullptr, w, h, type, nullptr, &buffer),
            kCVReturnSuccess);
  return buffer;
}

// Rows of `plane` of the buffer, packed to `row` octets each.
std::vector<uint8_t> CopiedRows(CVPixelBufferRef b,
                                size_t plane,
                                int row,
                                int rows) {
  std::vector<uint8_t> out;
  const uint8_t* base = static_cast<uint8_t*>(
      CVPixelBufferIsPlanar(b) ? CVPixelBufferGetBaseAddressOfPlane(b, plane)
                               : CVPixelBufferGetBaseAddress(b));
  const size_t stride = CVPixelBufferIsPlanar(b)
                            ? CVPixelBufferGetBytesPerRowOfPlane(b, plane)
                            : CVPixelBufferGetBytesPerRow(b);
  for (int r = 0; r < rows; ++r)
    out.insert(out.end(), base + r * stride, base + r * stride + row);
  return out;
}

class FrameCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
        << "ffmpeg is missing: install the Debian package 'ffmpeg'";
    yuv_ = video_oracle::ReadFile(Fixture());
    ASSERT_EQ(yuv_.size(), static_cast<size_t>(kW * kH * 3 / 2));
  }
  std::vector<uint8_t> Convert(const std::string& pix_fmt) {
    const std::string out = dir_.path() + "/out." + pix_fmt;
    bool ok = false;
    video_oracle::Run(
        "ffmpeg -hide_banner -loglevel error -f rawvideo "
        "-pix_fmt yuv420p -s 64x36 -i '" +
            Fixture() + "' -pix_fmt " + pix_fmt + " -f rawvideo -y '" + out +
            "'",
        &ok);
    EXPECT_TRUE(ok);
    return video_oracle::ReadFile(out);
  }
  video_oracle::TempDir dir_;
  std::vector<uint8_t> yuv_;
};

TEST_F(FrameCopyTest, I420To420vEqualsFfmpegNv12) {
  const std::vector<uint8_t> nv12 = Convert("nv12");
  ASSERT_EQ(nv12.size(), yuv_.size());
  auto frame = I420From(yuv_, kW, kH);
  CVPixelBufferRef b =
      MakeBuffer(kW, kH, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  EXPECT_EQ(copy_frame_to_420v_buffer(frame.get(), b), kFrameCopyDone);
  EXPECT_EQ(CVPixelBufferGetLockCount(b), 0);
  std::vector<uint8_t> ours = CopiedRows(b, 0, kW, kH);
  const std::vector<uint8_t> uv = CopiedRows(b, 1, kW, kH / 2);
  ours.insert(ours.end(), uv.begin(), uv.end());
  EXPECT_EQ(ours, nv12);
  CVPixelBufferRelease(b);
}

TEST_F(FrameCopyTest, Nv12FromFfmpegToBothPlanarLayoutsRestoresTheSource) {
  const std::vector<uint8_t> nv12 = Convert("nv12");
  auto frame = NV12From(nv12, kW, kH);
  CVPixelBufferRef planar =
      MakeBuffer(kW, kH, kCVPixelFormatType_420YpCbCr8Planar);
  EXPECT_EQ(copy_frame_to_y420_buffer(frame.get(), planar), kFrameCopyDone);
  std::vector<uint8_t> ours = CopiedRows(planar, 0, kW, kH);
  for (size_t p = 1; p < 3; ++p) {
    const std::vector<uint8_t> c = CopiedRows(planar, p, kW / 2, kH / 2);
    ours.insert(ours.end(), c.begin(), c.end());
  }
  EXPECT_EQ(ours, yuv_);
  CVPixelBufferRelease(planar);

  CVPixelBufferRef bi =
      MakeBuffer(kW, kH, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  EXPECT_EQ(copy_frame_to_420v_buffer(frame.get(), bi), kFrameCopyDone);
  std::vector<uint8_t> copied = CopiedRows(bi, 0, kW, kH);
  const std::vector<uint8_t> uv = CopiedRows(bi, 1, kW, kH / 2);
  copied.insert(copied.end(), uv.begin(), uv.end());
  EXPECT_EQ(copied, nv12);
  CVPixelBufferRelease(bi);
}

TEST_F(FrameCopyTest, I420ToY420CopiesAndBgraMatchesFfmpeg) {
  auto frame = I420From(yuv_, kW, kH);
  CVPixelBufferRef planar =
      MakeBuffer(kW, kH, kCVPixelFormatType_420YpCbCr8Planar);
  EXPECT_EQ(copy_frame_to_y420_buffer(frame.get(), planar), kFrameCopyDone);
  EXPECT_EQ(CopiedRows(planar, 0, kW, kH),
            std::vector<uint8_t>(yuv_.begin(), yuv_.begin() + kW * kH));
  CVPixelBufferRelease(planar);

  // BT.601 limited range both ways; the two libraries round differently.
  const std::vector<uint8_t> bgra = Convert("bgra");
  ASSERT_EQ(bgra.size(), static_cast<size_t>(kW * kH * 4));
  CVPixelBufferRef b = MakeBuffer(kW, kH, kCVPixelFormatType_32BGRA);
  EXPECT_EQ(copy_frame_to_bgra_buffer(frame.get(), b), kFrameCopyDone);
  const std::vector<uint8_t> ours = CopiedRows(b, 0, kW * 4, kH);
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (i % 4 == 3)
      EXPECT_EQ(ours[i], 255);
    else
      worst = std::max(worst, std::abs(int{ours[i]} - int{bgra[i]}));
  }
  EXPECT_LE(worst, 4);
  CVPixelBufferRelease(b);
}

TEST(FrameCopyEdgeTest, OddSizedNv12KeepsEveryChromaRowAndSample) {
  const int w = 7, h = 5;
  auto frame = NBRVideoFrame::CreateNV12(w, h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      frame->plane_data(0)[r * frame->stride(0) + c] =
          static_cast<uint8_t>(r * 16 + c);
  // (7 + 1) / 2 = 4 U/V pairs: 8 octets per chroma row, 3 rows.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c)
      frame->plane_data(1)[r * frame->stride(1) + c] =
          static_cast<uint8_t>(200 + r * 10 + c);
  CVPixelBufferRef b =
      MakeBuffer(w, h, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  ASSERT_EQ(copy_frame_to_420v_buffer(frame.get(), b), kFrameCopyDone);
  const uint8_t* uv =
      static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(b, 1));
  const size_t stride = CVPixelBufferGetBytesPerRowOfPlane(b, 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(uv[r * stride + c], 200 + r * 10 + c) << r << "," << c;
  const uint8_t* y =
      static_cast<uint8_t*>(CVPixelBufferGetBaseAddressOfPlane(b, 0));
  EXPECT_EQ(y[4 * CVPixelBufferGetBytesPerRowOfPlane(b, 0) + 6], 4 * 16 + 6);
  CVPixelBufferRelease(b);
}

TEST(FrameCopyEdgeTest, UnsupportedFramesAndLockFailures) {
  auto pixel_buffer_frame = NBRVideoFrame::Create(
      16, 16, kPixelFormatI420, kMemoryTypePixelBuffer, nullptr);
  auto argb = NBRVideoFrame::CreateARGB(16, 16);
  CVPixelBufferRef planar =
      MakeBuffer(16, 16, kCVPixelFormatType_420YpCbCr8Planar);
  CVPixelBufferRef bi =
      MakeBuffer(16, 16, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  CVPixelBufferRef bgra = MakeBuffer(16, 16, kCVPixelFormatType_32BGRA);
  const NBRVideoFrame* refused[] = {pixel_buffer_frame.get(), argb.get(),
                                    nullptr};
  for (const NBRVideoFrame* f : refused) {
    EXPECT_EQ(copy_frame_to_y420_buffer(f, planar), kFrameCopyUnsupportedFrame);
    EXPECT_EQ(copy_frame_to_420v_buffer(f, bi), kFrameCopyUnsupportedFrame);
    EXPECT_EQ(copy_frame_to_bgra_buffer(f, bgra), kFrameCopyUnsupportedFrame);
  }
  // Unlocked again after a refusal.
  EXPECT_EQ(CVPixelBufferGetLockCount(planar), 0);
  EXPECT_EQ(CVPixelBufferGetLockCount(bi), 0);
  EXPECT_EQ(CVPixelBufferGetLockCount(bgra), 0);

  auto i420 = NBRVideoFrame::CreateI420(16, 16);
  EXPECT_EQ(copy_frame_to_y420_buffer(i420.get(), nullptr),
            kFrameCopyY420LockFailed);
  EXPECT_EQ(copy_frame_to_420v_buffer(i420.get(), nullptr),
            kFrameCopy420vLockFailed);
  EXPECT_EQ(copy_frame_to_bgra_buffer(i420.get(), nullptr),
            kFrameCopyBgraLockFailed);
  CVPixelBufferRelease(planar);
  CVPixelBufferRelease(bi);
  CVPixelBufferRelease(bgra);
}

}  // namespace
}  // namespace nbr
