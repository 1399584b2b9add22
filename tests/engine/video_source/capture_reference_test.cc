// The encoder mirror against ffmpeg's hflip and vflip of the same frames,
// and crop-and-scale and the zoom crop against the pixel library's own
// results (tests/data/video/README.md has the commands).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/video_source/video_processor_node.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(std::string(VEXO_TEST_DATA_DIR) + "/video/" + name,
                   std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::unique_ptr<nbr::NBRVideoFrame>
FrameFromI420(const std::vector<uint8_t>& data, int32_t w, int32_t h) {
  auto frame = nbr::NBRVideoFrame::CreateI420(w, h);
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint8_t* y = data.data();
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + cw * ch;
  libyuv::I420Copy(y, w, u, cw, v, cw, frame->plane_data(0), frame->stride(0),
                   frame->plane_data(1), frame->stride(1), frame->plane_data(2),
                   frame->stride(2), w, h);
  return frame;
}

std::vector<uint8_t> Packed(const nbr::NBRVideoFrame& frame) {
  std::vector<uint8_t> out;
  for (int plane = 0; plane < 3; ++plane) {
    int32_t pw = plane == 0 ? frame.width() : (frame.width() + 1) / 2;
    int32_t ph = plane == 0 ? frame.height() : (frame.height() + 1) / 2;
    for (int32_t row = 0; row < ph; ++row) {
      const uint8_t* p = frame.plane_data(plane) + row * frame.stride(plane);
      out.insert(out.end(), p, p + pw);
    }
  }
  return out;
}

TEST(CaptureReferenceTest, EncoderMirrorMatchesFfmpegFlips) {
  struct Case {
    const char* base;
    int32_t w, h;
  };
  for (const Case& c :
       {Case{"testsrc2_64x36", 64, 36}, Case{"testsrc2_34x18", 34, 18}}) {
    std::vector<uint8_t> source = ReadFile(std::string(c.base) + ".yuv");
    ASSERT_EQ(
        source.size(),
        static_cast<size_t>(c.w * c.h + 2 * ((c.w + 1) / 2) * ((c.h + 1) / 2)))
        << c.base;
    auto frame = FrameFromI420(source, c.w, c.h);
    auto hflip = VideoProcessorNode::MirrorForEncoder(*frame, 0);
    EXPECT_EQ(Packed(*hflip), ReadFile(std::string(c.base) + "_hflip.yuv"))
        << c.base;
    auto vflip = VideoProcessorNode::MirrorForEncoder(*frame, 90);
    EXPECT_EQ(Packed(*vflip), ReadFile(std::string(c.base) + "_vflip.yuv"))
        << c.base;
  }
}

class CollectSink : public VideoFrameSink {
 public:
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    frames.push_back(std::move(*frame));
  }
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> frames;
};

TEST(CaptureReferenceTest, ScaleAndZoomMatchThePixelLibrary) {
  video_source_test::TestEngine env;
  auto state = std::make_shared<VideoInputPipelineState>(0, false);
  state->capture_source_kind = kVideoSourceCamera;
  state->target_width = 32;
  state->target_height = 18;
  VideoProcessorNodeConfig config;
  config.state = state;
  VideoProcessorNode node(env.engine(), config);
  CollectSink sink;
  node.AddSink(&sink);
  auto source = FrameFromI420(ReadFile("testsrc2_64x36.yuv"), 64, 36);

  auto copy = source->ShallowCopy();
  node.OnFrame(&copy);
  ASSERT_EQ(sink.frames.size(), 1u);
  auto expected = nbr::NBRVideoFrame::CreateI420(32, 18);
  libyuv::I420Scale(
      source->plane_data(0), source->stride(0), source->plane_data(1),
      source->stride(1), source->plane_data(2), source->stride(2), 64, 36,
      expected->plane_data(0), expected->stride(0), expected->plane_data(1),
      expected->stride(1), expected->plane_data(2), expected->stride(2), 32, 18,
      libyuv::kFilterBox);
  EXPECT_EQ(Packed(*sink.frames[0]), Packed(*expected));

  // Zoom 2 at the centre: the middle 32x18 (offsets cut to even: row 8,
  // column 16) scaled back to 64x36.
  state->target_width = 0;
  node.SetCropStep(0, 1.0f);
  node.ApplyCropAction(kCropZoomIn);
  copy = source->ShallowCopy();
  node.OnFrame(&copy);
  ASSERT_EQ(sink.frames.size(), 2u);
  auto zoomed = nbr::NBRVideoFrame::CreateI420(64, 36);
  libyuv::I420Scale(
      source->plane_data(0) + 8 * source->stride(0) + 16, source->stride(0),
      source->plane_data(1) + 4 * source->stride(1) + 8, source->stride(1),
      source->plane_data(2) + 4 * source->stride(2) + 8, source->stride(2), 32,
      18, zoomed->plane_data(0), zoomed->stride(0), zoomed->plane_data(1),
      zoomed->stride(1), zoomed->plane_data(2), zoomed->stride(2), 64, 36,
      libyuv::kFilterBox);
  std::vector<uint8_t> got = Packed(*sink.frames[1]);
  std::vector<uint8_t> want = Packed(*zoomed);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_EQ(got, want);
  EXPECT_NE(got, Packed(*source));
}

}  // namespace
}  // namespace vexo
