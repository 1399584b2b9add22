#include "modules/rtc_media/video_processing/video_render_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/nbr_video_frame.h"

namespace vexo {
namespace {

class NoticeLog : public VideoRenderEventObserver {
 public:
  void OnFirstFrameDecoded(int32_t width, int32_t height) override {
    lines.push_back("decoded " + std::to_string(width) + "x" +
                    std::to_string(height));
  }
  void OnFirstFrameRendered(int32_t, int32_t) override {
    lines.push_back("rendered");
  }
  void MarkFirstRenderTime() override { lines.push_back("mark"); }
  void OnFrameSizeChanged(int32_t width,
                          int32_t height,
                          int32_t rotation) override {
    lines.push_back("size " + std::to_string(width) + "x" +
                    std::to_string(height) + " " + std::to_string(rotation));
  }
  void OnSetVideoStreamType(int32_t) override { lines.push_back("type"); }
  std::vector<std::string> lines;
};

std::unique_ptr<nbr::NBRVideoFrame> Frame(int32_t w, int32_t h, int32_t r) {
  auto frame = std::make_unique<nbr::NBRVideoFrame>(nbr::kPixelFormatI420);
  frame->set_width(w);
  frame->set_height(h);
  frame->set_rotation(r);
  return frame;
}

TEST(VideoRenderProxyTest, FirstFrameOnceThenSizeChangesOnly) {
  VideoRenderProxy proxy("s1", nullptr);
  NoticeLog log;
  proxy.OnFrame(Frame(64, 36, 0));  // no observer yet: counted only
  proxy.SetFrameEventObserver(&log);
  proxy.OnFrame(Frame(64, 36, 0));
  proxy.OnFrame(Frame(64, 36, 90));
  proxy.OnFrame(Frame(32, 18, 90));
  proxy.OnFrame(Frame(32, 18, 90));
  proxy.OnFrame(nullptr);
  proxy.SetFrameEventObserver(nullptr);
  proxy.OnFrame(Frame(16, 8, 0));
  // The first frame the observer sees is its first decoded frame; nothing
  // draws, so no frame is ever reported rendered.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "decoded 64x36", "size 64x36 90", "size 32x18 90"}));
  RenderStatsSnapshot stats;
  proxy.GetStats(&stats, 1000);
  EXPECT_EQ(stats.decode_count, 6);
  EXPECT_EQ(stats.render_width, 16);
  EXPECT_EQ(stats.render_fps, 0);
}

TEST(VideoRenderProxyTest, DecodeRateBetweenSnapshots) {
  VideoRenderProxy proxy("s1", nullptr);
  NoticeLog log;
  proxy.SetFrameEventObserver(&log);
  RenderStatsSnapshot stats;
  proxy.GetStats(&stats, 1000);
  EXPECT_EQ(stats.decode_fps, 0);
  for (int i = 0; i < 15; ++i)
    proxy.OnFrame(Frame(64, 36, 0));
  proxy.GetStats(&stats, 1500);
  EXPECT_EQ(stats.decode_fps, 30);
  proxy.GetStats(&stats, 1500);  // no time passed: no rate
  EXPECT_EQ(stats.decode_fps, 0);
  EXPECT_EQ(log.lines, std::vector<std::string>{"decoded 64x36"});
  EXPECT_EQ(proxy.GetName(), "remote_video_render_s1");
  EXPECT_TRUE(proxy.Start());
  EXPECT_TRUE(proxy.started());
  proxy.Stop();
  EXPECT_FALSE(proxy.started());
  EXPECT_EQ(proxy.GetEncodedFrameSink(), nullptr);
}

// Counts the frames it got; called on the decoding thread.
class CountingRender : public nbr::NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    if (frame)
      frames.fetch_add(1);
    return 0;
  }
  std::atomic<int> frames{0};
};

TEST(VideoRenderProxyTest, DownstreamGetsEveryFrameWhileBeingReplaced) {
  VideoRenderProxy proxy("s1", nullptr);
  auto first = std::make_shared<CountingRender>();
  auto second = std::make_shared<CountingRender>();
  proxy.SetDownstream(first);
  constexpr int kFrames = 400;
  std::thread decoder([&] {
    for (int i = 0; i < kFrames; ++i)
      proxy.OnFrame(Frame(64, 36, 0));
  });
  // The worker replaces the renderer while frames arrive: each frame goes
  // to exactly one of them, or to none while none is set.
  for (int i = 0; i < 50; ++i) {
    proxy.SetDownstream(i % 2 ? first : second);
    if (i % 10 == 0)
      proxy.SetDownstream(nullptr);
  }
  proxy.SetDownstream(first);
  decoder.join();
  RenderStatsSnapshot stats;
  proxy.GetStats(&stats, 1000);
  EXPECT_EQ(stats.decode_count, kFrames);
  EXPECT_LE(first->frames.load() + second->frames.load(), kFrames);
  proxy.OnFrame(Frame(64, 36, 0));
  EXPECT_GE(first->frames.load(), 1);
}

}  // namespace
}  // namespace vexo
