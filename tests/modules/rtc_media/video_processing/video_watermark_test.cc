#include "modules/rtc_media/video_processing/video_watermark.h"

#include <gtest/gtest.h>
#include <libyuv.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

constexpr VexoWatermark kCorner{0.75f, 0.75f, 0.375f, 0.375f};
constexpr VexoWatermark kInvalid{0, 0, 0, 0};

std::unique_ptr<nbr::NBRVideoFrame> FrameOf(const std::vector<uint8_t>& yuv,
                                            int32_t w,
                                            int32_t h) {
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateI420(w, h);
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  libyuv::I420Copy(yuv.data(), w, yuv.data() + w * h, cw,
                   yuv.data() + w * h + cw * ch, cw, frame->plane_data(0),
                   frame->stride(0), frame->plane_data(1), frame->stride(1),
                   frame->plane_data(2), frame->stride(2), w, h);
  return frame;
}

std::vector<uint8_t> PlanesOf(const nbr::NBRVideoFrame& frame) {
  const int32_t w = frame.width();
  const int32_t h = frame.height();
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h + 2 * cw * ch);
  libyuv::I420Copy(frame.plane_data(0), frame.stride(0), frame.plane_data(1),
                   frame.stride(1), frame.plane_data(2), frame.stride(2),
                   out.data(), w, out.data() + w * h, cw,
                   out.data() + w * h + cw * ch, cw, w, h);
  return out;
}

class VideoWatermarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    png_ = testing_support::MakeTestPng(480, 270, 0.75);
    ASSERT_FALSE(png_.empty());
  }
  void TearDown() override { std::remove(png_.c_str()); }

  std::string png_;
  std::vector<int32_t> errors_;
  VideoWatermark mark_{[this](int32_t code) { errors_.push_back(code); }};
};

TEST_F(VideoWatermarkTest, SetImageChecksPathPositionAndFile) {
  const std::string upper = png_ + ".PNG";
  ASSERT_EQ(std::rename(png_.c_str(), upper.c_str()), 0);
  png_ = upper;
  struct Case {
    const char* label;
    const char* path;
    VexoWatermark landscape;
    VexoWatermark portrait;
    int32_t result;
  };
  const std::string long_path(600, 'a');
  const std::string no_dot = "/tmp/nodot";
  const Case cases[] = {
      {"capital extension", png_.c_str(), kCorner, kCorner, 0},
      {"null path", nullptr, kCorner, kCorner, kWatermarkBadPath},
      {"path over 512", long_path.c_str(), kCorner, kCorner, kWatermarkBadPath},
      {"no dot", no_dot.c_str(), kCorner, kCorner, kWatermarkBadPath},
      {"gif", "/tmp/mark.gif", kCorner, kCorner, kWatermarkBadExtension},
      {"missing file", "/nonexistent/mark.png", kCorner, kCorner,
       kWatermarkNoImage},
      {"no valid position", png_.c_str(), kInvalid,
       VexoWatermark{0.5f, 0.5f, 1.0f, 0.2f}, kWatermarkBadPosition},
      {"only landscape", png_.c_str(), kCorner, kInvalid, 0},
  };
  for (const Case& c : cases) {
    errors_.clear();
    EXPECT_EQ(mark_.SetImage(c.path, c.landscape, c.portrait), c.result)
        << c.label;
    EXPECT_EQ(errors_, c.result == 0 ? std::vector<int32_t>{}
                                     : std::vector<int32_t>{c.result})
        << c.label;
  }
  // A file that is not a picture.
  const std::string junk = ::testing::TempDir() + "watermark_junk_" +
                           std::to_string(::getpid()) + ".png";
  std::ofstream(junk) << "not a picture";
  EXPECT_EQ(mark_.SetImage(junk.c_str(), kCorner, kCorner), kWatermarkNoImage);
  std::remove(junk.c_str());
}

// The 1280 x 720 example: a 480 x 270 stamp at 960, 540, blended over the
// 320 x 180 that fit; against ffmpeg's overlay of the same picture.
TEST_F(VideoWatermarkTest, StampMatchesFfmpegOverlay) {
  const int32_t w = 1280;
  const int32_t h = 720;
  const std::vector<uint8_t> yuv =
      testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_EQ(yuv.size(), static_cast<size_t>(w * h * 3 / 2));
  const std::vector<uint8_t> expected =
      testing_support::FfmpegOverlay(yuv, w, h, png_, 960, 540);
  ASSERT_EQ(expected.size(), yuv.size());

  ASSERT_EQ(mark_.SetImage(png_.c_str(), kCorner, kCorner), 0);
  std::unique_ptr<nbr::NBRVideoFrame> frame = FrameOf(yuv, w, h);
  nbr::NBRVideoFrame* original = frame.get();
  std::unique_ptr<nbr::NBRVideoFrame> out = mark_.Apply(frame, false);
  ASSERT_TRUE(out);
  EXPECT_EQ(out.get(), original) << "an I420 frame is stamped in place";
  int32_t left = 0, top = 0, sw = 0, sh = 0;
  mark_.GetPlacement(&left, &top, &sw, &sh);
  EXPECT_EQ(std::vector<int32_t>({left, top, sw, sh}),
            std::vector<int32_t>({960, 540, 480, 270}));
  const std::vector<uint8_t> got = PlanesOf(*out);
  EXPECT_GE(testing_support::Psnr(got.data(), expected.data(), w * h), 35);
  EXPECT_GE(testing_support::Psnr(got.data() + w * h, expected.data() + w * h,
                                  got.size() - w * h),
            35);
  // Outside the stamp, nothing changed.
  EXPECT_EQ(got[0], yuv[0]);
  EXPECT_EQ(got[539 * w + 1279], yuv[539 * w + 1279]);
  // The stamp really shows: the area differs from the plain frame.
  EXPECT_LT(testing_support::Psnr(got.data() + 600 * w + 960,
                                  yuv.data() + 600 * w + 960, 320),
            30);

  // With the copy flag the input stays clean.
  std::unique_ptr<nbr::NBRVideoFrame> clean = FrameOf(yuv, w, h);
  std::unique_ptr<nbr::NBRVideoFrame> copy = mark_.Apply(clean, true);
  ASSERT_TRUE(copy);
  ASSERT_TRUE(clean);
  EXPECT_NE(copy.get(), clean.get());
  EXPECT_EQ(PlanesOf(*clean), yuv);
  EXPECT_EQ(PlanesOf(*copy), got);
}

TEST_F(VideoWatermarkTest, PortraitFramesPassWithoutPortraitPosition) {
  ASSERT_EQ(mark_.SetImage(png_.c_str(), kCorner, kInvalid), 0);
  for (int32_t rotation : {90, 270}) {
    std::unique_ptr<nbr::NBRVideoFrame> frame =
        nbr::NBRVideoFrame::CreateI420(64, 36);
    frame->set_rotation(rotation);
    nbr::NBRVideoFrame* original = frame.get();
    const std::vector<uint8_t> before = PlanesOf(*frame);
    std::unique_ptr<nbr::NBRVideoFrame> out = mark_.Apply(frame, true);
    EXPECT_EQ(out.get(), original) << rotation;
    EXPECT_EQ(PlanesOf(*out), before);
  }
}

// Rotated and odd frames, placements at the edges and tiny sizes: the
// stamp stays inside the frame (ASan watches the blend).
TEST_F(VideoWatermarkTest, EveryPlacementStaysInsideTheFrame) {
  struct Case {
    int32_t width, height, rotation;
    VexoWatermark position;
  };
  const Case cases[] = {
      {64, 36, 0, {0.9f, 0.9f, 0.5f, 0.5f}},
      {64, 36, 90, {0.9f, 0.1f, 0.9f, 0.9f}},
      {65, 37, 180, {0.0f, 0.0f, 0.99f, 0.99f}},
      {65, 37, 270, {0.5f, 0.5f, 0.6f, 0.1f}},
      {16, 16, 0, {0.1f, 0.1f, 0.01f, 0.01f}},
      {33, 17, 90, {0.99f, 0.99f, 0.99f, 0.99f}},
  };
  for (const Case& c : cases) {
    VideoWatermark mark;
    ASSERT_EQ(mark.SetImage(png_.c_str(), c.position, c.position), 0);
    std::unique_ptr<nbr::NBRVideoFrame> frame =
        nbr::NBRVideoFrame::CreateI420(c.width, c.height);
    frame->set_rotation(c.rotation);
    std::unique_ptr<nbr::NBRVideoFrame> out = mark.Apply(frame, true);
    EXPECT_TRUE(out) << c.width << "x" << c.height << " r" << c.rotation;
  }
}

}  // namespace
}  // namespace vexo
