#include "modules/rtc_media/video_processing/video_render_gl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "modules/rtc_media/video_processing/ns_view.h"
#include "modules/rtc_media/video_processing/video_render_gl_apple.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

// A latch a test opens once; tasks blocked on it hold their queue.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cond_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool open_ = false;
};

// A texture block of a given target.
class TestTextureMemory : public nbr::NBRHandleMemory {
 public:
  explicit TestTextureMemory(int32_t target) : target_(target) {}
  bool texture_info(nbr::NBRTextureInfo* out) const override {
    out->name = 7;
    out->target = target_;
    out->matrix = matrix_;
    out->context = reinterpret_cast<void*>(0x1234);
    return true;
  }

 private:
  int32_t target_;
  float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

std::unique_ptr<nbr::NBRVideoFrame>
RendererI420Frame(const std::vector<uint8_t>& yuv, int32_t w, int32_t h) {
  auto frame = nbr::NBRVideoFrame::CreateI420(w, h);
  const uint8_t* src[3] = {yuv.data(), yuv.data() + w * h,
                           yuv.data() + w * h + (w / 2) * (h / 2)};
  const int32_t widths[3] = {w, w / 2, w / 2};
  const int32_t heights[3] = {h, h / 2, h / 2};
  for (int p = 0; p < 3; ++p) {
    for (int32_t row = 0; row < heights[p]; ++row) {
      std::memcpy(frame->plane_data(p) + row * frame->stride(p),
                  src[p] + row * widths[p], widths[p]);
    }
  }
  return frame;
}

// The renderer's tests drive a clock of their own.
struct TestClock {
  std::shared_ptr<std::atomic<int64_t>> now =
      std::make_shared<std::atomic<int64_t>>(1000);
  RenderClockMs fn() const {
    auto n = now;
    return [n] { return n->load(); };
  }
};

class VideoRenderGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
  }
  // Runs nothing but waits for the renderer's queue to have run what is
  // before it.
  void Flush(NBRVideoRenderGL* renderer) {
    ASSERT_TRUE(renderer->task_queue()->PostTaskAndWait(
        SourceLocation(__FILE__, __LINE__), [] {}));
  }
  TestClock clock_;
};

TEST_F(VideoRenderGLTest, FramesBeforeStartStayWithTheCaller) {
  NBRVideoRenderGL renderer(clock_.fn());
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  EXPECT_EQ(renderer.RenderFrame(frame), 0);
  EXPECT_NE(frame, nullptr);
  VideoRenderStats stats;
  renderer.GetStats(&stats);
  EXPECT_EQ(stats.frame_rate, 0);
}

TEST_F(VideoRenderGLTest, ABusyQueueTakesTwoFramesThenRefuses) {
  NBRVideoRenderGL renderer(clock_.fn());
  VideoRenderConfig config;
  renderer.Start(config);
  Latch latch;
  renderer.task_queue()->PostTask(SourceLocation(__FILE__, __LINE__),
                                  [&latch] { latch.Wait(); });
  // The blocking task runs, so the queue holds no pending task yet.
  while (renderer.task_queue()->PendingCount() != 0) {
  }
  std::vector<int32_t> results;
  std::vector<bool> kept;
  for (int i = 0; i < 3; ++i) {
    auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
    results.push_back(renderer.RenderFrame(frame));
    kept.push_back(frame != nullptr);
  }
  latch.Open();
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, -1}));
  EXPECT_EQ(kept, (std::vector<bool>{false, false, true}));
  Flush(&renderer);
  VideoRenderStats stats;
  renderer.GetStats(&stats);
  EXPECT_EQ(stats.frame_rate, 2000);  // two frames over a 1 ms window
}

// Frames drawn by the base renderer into a view of the drawer's 10 x 10:
// I420 and NV12 in memory, a pixel-buffer frame as I420; other formats are
// counted but draw nothing. The floor is 18 dB: at 10 x 10 testsrc2 has an
// edge every few pixels, where bilinear chroma differs most (20 measured).
TEST_F(VideoRenderGLTest, DrawsByMemoryTypeAndPixelFormat) {
  const int32_t w = 10;
  const int32_t h = 10;
  std::vector<uint8_t> yuv = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(yuv.empty());
  const std::vector<uint8_t> expected =
      testing_support::SwscaleRgba(yuv, w, h, "yuv420p", "bt601", "pc");
  std::shared_ptr<NSView> view = NSView::initWithFrame(NSMakeRect(0, 0, w, h));
  NBRVideoRenderGL renderer(clock_.fn());
  VideoRenderConfig config;
  config.view = view.get();
  renderer.Start(config);
  ASSERT_TRUE(renderer.HasDrawerForTesting());

  auto i420 = RendererI420Frame(yuv, w, h);
  i420->set_video_range(2);
  ASSERT_EQ(renderer.RenderFrame(i420), 0);
  Flush(&renderer);
  ASSERT_EQ(view->presentCount(), 1) << testing_support::kNoEglContext;
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(), expected), 18.0);

  auto nv12 = nbr::NBRVideoFrame::CreateNV12(w, h);
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(nv12->plane_data(0) + row * nv12->stride(0),
                yuv.data() + row * w, w);
  for (int32_t row = 0; row < h / 2; ++row) {
    for (int32_t col = 0; col < w / 2; ++col) {
      nv12->plane_data(1)[row * nv12->stride(1) + 2 * col] =
          yuv[w * h + row * (w / 2) + col];
      nv12->plane_data(1)[row * nv12->stride(1) + 2 * col + 1] =
          yuv[w * h + (w / 2) * (h / 2) + row * (w / 2) + col];
    }
  }
  nv12->set_video_range(2);
  ASSERT_EQ(renderer.RenderFrame(nv12), 0);
  Flush(&renderer);
  ASSERT_EQ(view->presentCount(), 2);
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(), expected), 18.0);

  // A pixel-buffer frame goes through its I420 conversion.
  auto buffer_frame = nbr::NBRVideoFrame::Create(
      w, h, nbr::kPixelFormatI420, nbr::kMemoryTypePixelBuffer, nullptr);
  ASSERT_NE(buffer_frame, nullptr);
  std::unique_ptr<nbr::NBRVideoFrame> converted = buffer_frame->ToI420(nullptr);
  ASSERT_NE(converted, nullptr);
  ASSERT_EQ(renderer.RenderFrame(buffer_frame), 0);
  Flush(&renderer);
  EXPECT_EQ(view->presentCount(), 3);

  auto argb = nbr::NBRVideoFrame::CreateARGB(w, h);
  ASSERT_EQ(renderer.RenderFrame(argb), 0);
  Flush(&renderer);
  EXPECT_EQ(view->presentCount(), 3);

  VideoRenderStats stats;
  renderer.GetStats(&stats);
  EXPECT_EQ(stats.frame_rate, 4000);  // four drawn in a 1 ms window
}

TEST_F(VideoRenderGLTest, TextureFramesByTarget) {
  struct Case {
    int32_t target;
    bool presents;
  };
  // 2D draws; the external kind does not compile on desktop GL and a
  // rectangle target is not drawn by this path.
  const Case cases[] = {{0x0DE1, true}, {0x8D65, false}, {0x84F5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    std::shared_ptr<NSView> view =
        NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
    NBRVideoRenderGL renderer(clock_.fn());
    VideoRenderConfig config;
    config.view = view.get();
    renderer.Start(config);
    auto frame = nbr::NBRVideoFrame::CreateTexture(8, 8, 3553);
    frame->set_memory(std::make_shared<TestTextureMemory>(c.target));
    ASSERT_EQ(renderer.RenderFrame(frame), 0);
    Flush(&renderer);
    EXPECT_EQ(view->presentCount() > 0, c.presents);
    VideoRenderConfig after;
    renderer.GetConfig(&after);
    EXPECT_EQ(after.share_context, reinterpret_cast<void*>(0x1234));
    VideoRenderStats stats;
    renderer.GetStats(&stats);
    EXPECT_EQ(stats.frame_rate, 1000);  // counted as drawn either way
  }
}

TEST_F(VideoRenderGLTest, StatisticsOnTheClock) {
  NBRVideoRenderGL renderer(clock_.fn());
  VideoRenderConfig config;
  renderer.Start(config);
  clock_.now->store(10000);
  VideoRenderStats stats;
  renderer.GetStats(&stats);  // a new window at 10 000
  // Decoded 30 ms before the draw; input 50 ms before; none.
  const int64_t times[3] = {10000, 10100, 10700};
  for (int i = 0; i < 3; ++i) {
    clock_.now->store(times[i]);
    auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
    if (i == 0)
      frame->set_side_data(nbr::vDEC, (times[i] - 30) * 1000000ULL);
    if (i == 1)
      frame->set_side_data(nbr::vxin, (times[i] - 50) * 1000000ULL);
    ASSERT_EQ(renderer.RenderFrame(frame), 0);
    Flush(&renderer);
  }
  clock_.now->store(10750);
  renderer.GetStats(&stats);
  EXPECT_EQ(stats.frame_rate, 3 * 1000 / 750);
  EXPECT_EQ(stats.avg_draw_ms, 0);
  EXPECT_EQ(stats.avg_latency_ms, (30 + 50) / 3);
  // The 600 ms gap is a stall at every threshold; the 100 ms one only at
  // 100 ms.
  EXPECT_EQ(stats.stalls[0].stall_count, 1);
  EXPECT_EQ(stats.stalls[0].stall_ms, 600);
  EXPECT_EQ(stats.stalls[1].stall_count, 1);
  EXPECT_EQ(stats.stalls[2].stall_count, 2);
  EXPECT_EQ(stats.stalls[2].stall_ms, 700);
  // Again at once: no frames, a window of 1 ms, no division by zero.
  renderer.GetStats(&stats);
  EXPECT_EQ(stats.frame_rate, 0);
  EXPECT_EQ(stats.avg_latency_ms, 0);
}

TEST_F(VideoRenderGLTest, SettersReachTheDrawerAndAnAppliedColourPostsNothing) {
  std::shared_ptr<NSView> view =
      NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  NBRVideoRenderGL renderer(clock_.fn());
  VideoRenderConfig config;
  config.view = view.get();
  config.mirror = true;
  renderer.SetRenderMode(1);
  renderer.Start(config);
  EXPECT_TRUE(renderer.GetMirror());
  EXPECT_EQ(renderer.GetRenderMode(), 1);

  // With the queue held, a colour already applied returns at once; a new
  // one waits for its task.
  Latch latch;
  renderer.task_queue()->PostTask(SourceLocation(__FILE__, __LINE__),
                                  [&latch] { latch.Wait(); });
  renderer.SetBackgroundColor(0);
  auto pending = std::async(std::launch::async,
                            [&renderer] { renderer.SetBackgroundColor(0xFF); });
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)),
            std::future_status::timeout);
  latch.Open();
  pending.get();
  // Red background in the bands of a fit 10 x 2 frame.
  std::vector<uint8_t> grey(10 * 2 * 3 / 2, 128);
  auto frame = RendererI420Frame(grey, 10, 2);
  ASSERT_EQ(renderer.RenderFrame(frame), 0);
  Flush(&renderer);
  renderer.SetRenderMode(2);
  frame = RendererI420Frame(grey, 10, 2);
  ASSERT_EQ(renderer.RenderFrame(frame), 0);
  Flush(&renderer);
  ASSERT_EQ(view->presentCount(), 2) << testing_support::kNoEglContext;
  const std::vector<uint8_t> image = view->presentedImage();
  EXPECT_EQ(image[0], 255);
  EXPECT_EQ(image[1], 0);
  EXPECT_EQ(image[2], 0);
}

TEST_F(VideoRenderGLTest, TaskIdsAndTheDrawerFollowStartAndStop) {
  std::shared_ptr<NSView> view =
      NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  NBRVideoRenderGL renderer(clock_.fn());
  const std::string first = renderer.RenderTaskId();
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  VideoRenderConfig config;
  config.view = view.get();
  config.extra = 42;
  renderer.Start(config);
  const std::string started = renderer.RenderTaskId();
  EXPECT_NE(started, first);
  EXPECT_TRUE(renderer.HasDrawerForTesting());
  VideoRenderConfig out;
  renderer.GetConfig(&out);
  EXPECT_EQ(out.extra, 42);
  renderer.Stop();
  Flush(&renderer);
  EXPECT_NE(renderer.RenderTaskId(), started);
  EXPECT_FALSE(renderer.HasDrawerForTesting());
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  EXPECT_EQ(renderer.RenderFrame(frame), 0);
  EXPECT_NE(frame, nullptr);
}

// Frames from a decoding thread while the owner starts and stops the
// renderer: no frame is drawn by a released drawer, nothing is left behind.
TEST_F(VideoRenderGLTest, FramesAgainstStartAndStop) {
  std::shared_ptr<NSView> view =
      NSView::initWithFrame(NSMakeRect(0, 0, 10, 10));
  auto renderer = std::make_unique<NBRVideoRenderGL>(clock_.fn());
  std::atomic<bool> done{false};
  std::thread decoder([&] {
    std::vector<uint8_t> grey(10 * 10 * 3 / 2, 128);
    while (!done) {
      auto frame = RendererI420Frame(grey, 10, 10);
      renderer->RenderFrame(frame);
    }
  });
  VideoRenderConfig config;
  config.view = view.get();
  for (int i = 0; i < 20; ++i) {
    renderer->Start(config);
    renderer->SetMirror(i % 2 == 0);
    renderer->Stop();
  }
  renderer->Start(config);
  done = true;
  decoder.join();
  renderer.reset();
}

TEST_F(VideoRenderGLTest, NullRendererKeepsItsSettingsOnly) {
  NullVideoRenderer renderer;
  EXPECT_EQ(renderer.GetRenderMode(), 1);
  renderer.SetRenderMode(3);
  renderer.SetMirror(true);
  EXPECT_EQ(renderer.GetRenderMode(), 3);
  EXPECT_TRUE(renderer.GetMirror());
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  EXPECT_EQ(renderer.RenderFrame(frame), 0);
  EXPECT_NE(frame, nullptr);
}

}  // namespace
}  // namespace vexo
