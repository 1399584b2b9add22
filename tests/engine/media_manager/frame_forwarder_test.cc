#include "engine/media_manager/frame_forwarder.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_render_proxy.h"

namespace vexo {
namespace {

class ChoosyConsumer : public VideoFrameConsumer {
 public:
  void OnSeiData(const std::string&, const uint8_t*, size_t, int64_t) override {
  }
  bool OnFrame(const std::string& stream_name,
               std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    names.push_back(stream_name);
    return frame->width() % 2 == 0;
  }
  std::vector<std::string> names;
};

std::unique_ptr<nbr::NBRVideoFrame> WideFrame(int32_t width) {
  auto frame = std::make_unique<nbr::NBRVideoFrame>(nbr::kPixelFormatI420);
  frame->set_width(width);
  frame->set_height(8);
  return frame;
}

TEST(FrameForwarderTest, CountsTheFramesHandedOnAndThoseTaken) {
  ChoosyConsumer consumer;
  std::shared_ptr<VideoFrameForwarder> forwarder =
      GetFrameForwarderFactory()->CreateForwarder("s7", &consumer);
  EXPECT_TRUE(forwarder->Forward(WideFrame(16)));
  EXPECT_FALSE(forwarder->Forward(WideFrame(15)));
  EXPECT_TRUE(forwarder->Forward(WideFrame(32)));
  EXPECT_FALSE(forwarder->Forward(nullptr));
  EXPECT_EQ(consumer.names, (std::vector<std::string>{"s7", "s7", "s7"}));

  // The rates are added to what the record holds, then start again.
  RenderStatsSnapshot stats;
  stats.engine_encoded_fps = 1;
  forwarder->AddStats(&stats, 500);
  EXPECT_EQ(stats.engine_encoded_fps, 1 + 6);
  EXPECT_EQ(stats.observer_encoded_fps, 4);
  RenderStatsSnapshot next;
  forwarder->AddStats(&next, 0);  // a zero span counts as 1 ms
  EXPECT_EQ(next.engine_encoded_fps, 0);
  EXPECT_EQ(next.observer_encoded_fps, 0);
  forwarder->AddStats(nullptr, 500);
}

TEST(FrameForwarderTest, WithoutAConsumerNothingIsTakenButFramesCount) {
  FrameForwarder forwarder("s8", nullptr);
  EXPECT_FALSE(forwarder.Forward(WideFrame(16)));
  RenderStatsSnapshot stats;
  forwarder.AddStats(&stats, 1000);
  EXPECT_EQ(stats.engine_encoded_fps, 1);
  EXPECT_EQ(stats.observer_encoded_fps, 0);
}

}  // namespace
}  // namespace vexo
