#include "engine/video_manager/rtc_audio_manager_video_sink_adapter.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace {

// Keeps what it was shown: the format and the planes of the last frame.
class RecordingVideoSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    ++frames;
    pixel_format = frame->pixelFormat();
    width = frame->width();
    height = frame->height();
    planes.clear();
    for (int i = 0; i < frame->planeCount(); ++i) {
      const int rows = i == 0 ? height : (height + 1) / 2;
      const int row_size = frame->pixelFormat() == 1
                               ? (i == 0 ? width : (width + 1) / 2)
                               : frame->planeStride(i);
      std::vector<uint8_t> plane;
      for (int r = 0; r < rows; ++r) {
        const uint8_t* row = frame->planeData(i) + r * frame->planeStride(i);
        plane.insert(plane.end(), row, row + row_size);
      }
      planes.push_back(plane);
    }
    return answer;
  }
  int getRenderElapse() override { return 17; }
  void release() override { ++releases; }

  bool answer = true;
  int frames = 0;
  int releases = 0;
  int pixel_format = -1;
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> planes;
};

std::vector<uint8_t> ReadReference(const std::string& name) {
  std::ifstream file(std::string(VEXO_TEST_DATA_DIR) + "/media_engine/" + name,
                     std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

constexpr int kWidth = 33;
constexpr int kHeight = 19;

std::unique_ptr<nbr::NBRVideoFrame> ReferenceNv12Frame() {
  std::vector<uint8_t> nv12 = ReadReference("testsrc2_33x19.nv12");
  const int uv_row = 34;
  EXPECT_EQ(nv12.size(), static_cast<size_t>(kWidth * kHeight + uv_row * 10));
  auto frame = nbr::NBRVideoFrame::CreateNV12(kWidth, kHeight);
  if (!frame || nv12.empty())
    return nullptr;
  for (int r = 0; r < kHeight; ++r)
    std::memcpy(frame->plane_data(0) + r * frame->stride(0),
                nv12.data() + r * kWidth, kWidth);
  for (int r = 0; r < 10; ++r)
    std::memcpy(frame->plane_data(1) + r * frame->stride(1),
                nv12.data() + kWidth * kHeight + r * uv_row, uv_row);
  return frame;
}

TEST(VideoSinkAdapterTest, Nv12ReachesAnI420SinkAsLibyuvConvertsIt) {
  std::vector<uint8_t> nv12 = ReadReference("testsrc2_33x19.nv12");
  ASSERT_FALSE(nv12.empty());
  const int chroma_w = (kWidth + 1) / 2;
  const int chroma_h = (kHeight + 1) / 2;
  std::vector<uint8_t> y(kWidth * kHeight), u(chroma_w * chroma_h),
      v(chroma_w * chroma_h);
  ASSERT_EQ(
      libyuv::NV12ToI420(nv12.data(), kWidth, nv12.data() + kWidth * kHeight,
                         34, y.data(), kWidth, u.data(), chroma_w, v.data(),
                         chroma_w, kWidth, kHeight),
      0);

  RecordingVideoSink sink;
  VideoSinkAdapter adapter(vexortc::IVideoSink::kI420);
  adapter.SetSink(&sink);
  ASSERT_TRUE(adapter.OnFrame(ReferenceNv12Frame()));
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(sink.pixel_format, vexortc::IVideoSink::kI420);
  ASSERT_EQ(sink.planes.size(), 3u);
  EXPECT_EQ(sink.planes[0], y);
  EXPECT_EQ(sink.planes[1], u);
  EXPECT_EQ(sink.planes[2], v);
}

TEST(VideoSinkAdapterTest, OriginalFormatIsDeliveredUnchanged) {
  RecordingVideoSink sink;
  sink.answer = false;
  VideoSinkAdapter adapter(0);
  adapter.SetSink(&sink);
  // The sink's own answer comes back.
  EXPECT_FALSE(adapter.OnFrame(ReferenceNv12Frame()));
  EXPECT_EQ(sink.frames, 1);
  EXPECT_EQ(sink.pixel_format, vexortc::IVideoSink::kNV12);
  EXPECT_EQ(sink.width, kWidth);
}

TEST(VideoSinkAdapterTest, SinkReplacementReleasesOnce) {
  RecordingVideoSink a;
  RecordingVideoSink b;
  {
    VideoSinkAdapter adapter(1);
    EXPECT_EQ(adapter.GetRenderElapse(), 0);
    EXPECT_FALSE(adapter.OnFrame(ReferenceNv12Frame()));
    adapter.SetSink(&a);
    EXPECT_EQ(adapter.GetRenderElapse(), 17);
    adapter.SetSink(&b);
    adapter.SetSink(&b);
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(b.releases, 0);
    EXPECT_EQ(adapter.GetSink(), &b);
  }
  EXPECT_EQ(b.releases, 1);
}

// A frame that arrives while another thread holds the sink is dropped.
TEST(VideoSinkAdapterTest, FrameDuringSinkChangeIsDropped) {
  class BlockingSink : public RecordingVideoSink {
   public:
    int getRenderElapse() override {
      entered = true;
      while (!go)
        std::this_thread::yield();
      return 0;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> go{false};
  };
  BlockingSink sink;
  VideoSinkAdapter adapter(0);
  adapter.SetSink(&sink);
  std::thread reader([&adapter] { adapter.GetRenderElapse(); });
  while (!sink.entered)
    std::this_thread::yield();
  EXPECT_FALSE(adapter.OnFrame(ReferenceNv12Frame()));
  sink.go = true;
  reader.join();
  EXPECT_EQ(sink.frames, 0);
  EXPECT_TRUE(adapter.OnFrame(ReferenceNv12Frame()));
}

}  // namespace
}  // namespace vexo
