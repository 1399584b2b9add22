// The raw video frame checks: each refusal with its code, in the order the
// checks run, and the I420 requirement; the encoded unit copy, frame sizes
// and frame PSNR (against ffmpeg's psnr filter).
#include "media_engine/video/nbr_video_frame_check.h"

#include <string.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace nbr_video_frame_check_test {

TEST(VideoFrameChecksTest, UsableFramesPass) {
  auto i420 = NBRVideoFrame::CreateI420(64, 48);
  ASSERT_TRUE(i420);
  EXPECT_EQ(check_input_video_frame("t", i420.get(), true), 0);
  auto nv12 = NBRVideoFrame::CreateNV12(64, 48);
  ASSERT_TRUE(nv12);
  EXPECT_EQ(check_input_video_frame("t", nv12.get(), false), 0);
  // NV12 in CPU memory is not I420.
  EXPECT_EQ(check_input_video_frame("t", nv12.get(), true), 2001);
}

TEST(VideoFrameChecksTest, RefusalsAndTheirCodes) {
  EXPECT_EQ(check_input_video_frame("t", nullptr, false), 2006);

  auto other_kind = NBRVideoFrame::CreateI420(16, 16);
  other_kind->set_kind(2);
  EXPECT_EQ(check_input_video_frame("t", other_kind.get(), false), 2001);

  NBRVideoFrame no_memory(kPixelFormatI420);
  no_memory.set_width(16);
  no_memory.set_height(16);
  EXPECT_EQ(check_input_video_frame("t", &no_memory, false), 2006);

  auto zero_size = NBRVideoFrame::CreateI420(16, 16);
  zero_size->set_height(0);
  EXPECT_EQ(check_input_video_frame("t", zero_size.get(), false), 2001);

  auto no_plane = NBRVideoFrame::CreateI420(16, 16);
  no_plane->set_plane_data(2, nullptr);
  EXPECT_EQ(check_input_video_frame("t", no_plane.get(), false), 2006);

  auto no_stride = NBRVideoFrame::CreateI420(16, 16);
  no_stride->set_stride(1, 0);
  EXPECT_EQ(check_input_video_frame("t", no_stride.get(), false), 2001);
}

TEST(ShallowCopyEncodedUnitTest, SharesPayloadAndCopiesInfo) {
  auto unit = NBRBuffer::Create(kEncodedVideo);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->width = 640;
  info->height = 360;
  info->codec_type = 1;
  info->picture_type = 2;
  info->quantizer = 31;
  info->shared_attachment = std::make_shared<int>(7);
  unit->set_timestamp_ns(123456789);
  unit->set_route_tag(5);
  unit->set_route_subtag(6);
  auto memory = std::make_shared<NBRCpuMemory>(16);
  unit->append_shared_memory(memory);

  auto copy = ShallowCopyEncodedUnit(*unit);
  ASSERT_TRUE(copy);
  EXPECT_EQ(kEncodedVideo, copy->kind());
  EXPECT_EQ(123456789, copy->timestamp_ns());
  EXPECT_EQ(5, copy->route_tag());
  EXPECT_EQ(6, copy->route_subtag());
  const NBREncodedVideoInfo* copied = copy->encoded_video_info();
  ASSERT_NE(info, copied);
  EXPECT_EQ(640, copied->width);
  EXPECT_EQ(360, copied->height);
  EXPECT_EQ(1, copied->codec_type);
  EXPECT_EQ(2, copied->picture_type);
  EXPECT_EQ(31, copied->quantizer);
  EXPECT_EQ(info->shared_attachment, copied->shared_attachment);
  ASSERT_EQ(1u, copy->memories().size());
  EXPECT_EQ(memory, copy->memories()[0]);
  // The copy's info is its own.
  info->width = 1;
  EXPECT_EQ(640, copied->width);

  auto raw = NBRVideoFrame::CreateI420(16, 16);
  EXPECT_FALSE(ShallowCopyEncodedUnit(*raw));
}

TEST(GetFrameSizeTest, RawAndEncodedKindsOnly) {
  int32_t w = 0;
  int32_t h = 0;
  auto raw = NBRVideoFrame::CreateI420(34, 18);
  ASSERT_TRUE(GetFrameSize(*raw, &w, &h));
  EXPECT_EQ(34, w);
  EXPECT_EQ(18, h);
  auto encoded = NBRBuffer::Create(kEncodedVideo);
  encoded->encoded_video_info()->width = 1920;
  encoded->encoded_video_info()->height = 1080;
  ASSERT_TRUE(GetFrameSize(*encoded, &w, &h));
  EXPECT_EQ(1920, w);
  EXPECT_EQ(1080, h);
  w = h = -1;
  for (int32_t kind : {kRawAudio, kEncodedAudio, kRtpPacket, kNetworkPacket}) {
    auto other = NBRBuffer::Create(kind);
    EXPECT_FALSE(GetFrameSize(*other, &w, &h));
  }
  EXPECT_EQ(-1, w);
}

std::unique_ptr<NBRVideoFrame> FrameFromFile(const std::string& name,
                                             int32_t w,
                                             int32_t h) {
  const std::vector<uint8_t> data = video_oracle::ReadFile(
      std::string(VEXO_TEST_DATA_DIR) + "/video/" + name);
  const size_t luma = static_cast<size_t>(w) * h;
  const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  if (data.size() != luma + 2 * chroma)
    return nullptr;
  auto frame = NBRVideoFrame::CreateI420(w, h);
  const uint8_t* src = data.data();
  const int32_t widths[3] = {w, (w + 1) / 2, (w + 1) / 2};
  const int32_t heights[3] = {h, (h + 1) / 2, (h + 1) / 2};
  for (int p = 0; p < 3; ++p) {
    for (int32_t row = 0; row < heights[p]; ++row) {
      memcpy(frame->plane_data(p) + static_cast<size_t>(row) * frame->stride(p),
             src, static_cast<size_t>(widths[p]));
      src += widths[p];
    }
  }
  return frame;
}

TEST(FramePsnrTest, IdenticalFramesAreCappedAt99_9) {
  auto a = FrameFromFile("testsrc2_34x18.yuv", 34, 18);
  ASSERT_TRUE(a);
  FramePsnrValues values;
  EXPECT_DOUBLE_EQ(99.9, FramePsnr(*a, *a, &values));
  EXPECT_DOUBLE_EQ(99.9, values.y);
  EXPECT_DOUBLE_EQ(99.9, values.u);
  EXPECT_DOUBLE_EQ(99.9, values.v);
  // Another size or layout is refused.
  auto small = NBRVideoFrame::CreateI420(32, 18);
  EXPECT_EQ(-1, FramePsnr(*a, *small, &values));
  auto nv12 = NBRVideoFrame::CreateNV12(34, 18);
  EXPECT_EQ(-1, FramePsnr(*a, *nv12, &values));
}

// Each plane equals ffmpeg's psnr filter over the same pair of frames (odd
// chroma sizes included).
TEST(FramePsnrTest, PlanesMatchFfmpegPsnr) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg"))
      << "ffmpeg is needed (scripts/install_deps.sh installs it)";
  const struct {
    const char* reference;
    const char* other;
    int32_t w;
    int32_t h;
  } cases[] = {
      {"testsrc2_34x18.yuv", "testsrc2_34x18_hflip.yuv", 34, 18},
      {"testsrc2_64x36.yuv", "testsrc2_64x36_vflip.yuv", 64, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto a = FrameFromFile(c.reference, c.w, c.h);
    auto b = FrameFromFile(c.other, c.w, c.h);
    ASSERT_TRUE(a && b);
    FramePsnrValues values;
    const double result = FramePsnr(*a, *b, &values);
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    const std::string dir = std::string(VEXO_TEST_DATA_DIR) + "/video/";
    const std::string text = video_oracle::Run(
        "ffmpeg -hide_banner -f rawvideo -pix_fmt yuv420p -s " + size +
        " -i '" + dir + c.reference + "' -f rawvideo -pix_fmt yuv420p -s " +
        size + " -i '" + dir + c.other + "' -lavfi psnr -f null - 2>&1");
    const size_t at = text.find("PSNR y:");
    ASSERT_NE(std::string::npos, at) << text;
    double y = 0, u = 0, v = 0;
    ASSERT_EQ(3,
              sscanf(text.c_str() + at, "PSNR y:%lf u:%lf v:%lf", &y, &u, &v));
    EXPECT_NEAR(y, values.y, 1e-4);
    EXPECT_NEAR(u, values.u, 1e-4);
    EXPECT_NEAR(v, values.v, 1e-4);
    EXPECT_NEAR(2 * y / 3 + u / 6 + v / 6, result, 1e-4);
  }
}

}  // namespace nbr_video_frame_check_test
}  // namespace nbr
