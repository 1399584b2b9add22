#include "modules/rtc_media/video_processing/video_render_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "media_engine/framework/nbr_buffer.h"
#include "modules/rtc_media/video_processing/ns_view.h"
#include "modules/rtc_media/video_processing/remote_video_renderer.h"
#include "modules/rtc_media/video_processing/video_render_gl.h"
#include "tests/base/engine/view_handle_counting.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

struct ProxyEvents : public VideoRenderObserver {
  void OnFirstFrameDecoded(int32_t w, int32_t h, int64_t ms) override {
    decoded.emplace_back(w, h, ms);
  }
  void OnFirstFrameRendered(int32_t w, int32_t h, int64_t ms) override {
    rendered.emplace_back(w, h, ms);
  }
  void OnFirstFrameDelivered(int32_t w, int32_t h, int64_t ms) override {
    delivered.emplace_back(w, h, ms);
  }
  void OnVideoSizeChanged(int32_t w, int32_t h, int32_t r, int32_t z) override {
    sizes.emplace_back(w, h, r, z);
  }
  void OnPlaceholderFrame(bool is_placeholder) override {
    placeholders.push_back(is_placeholder);
  }
  void MarkFirstRenderTime() override {}
  void OnSetVideoStreamType(int32_t) override {}

  std::vector<std::tuple<int32_t, int32_t, int64_t>> decoded;
  std::vector<std::tuple<int32_t, int32_t, int64_t>> rendered;
  std::vector<std::tuple<int32_t, int32_t, int64_t>> delivered;
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> sizes;
  std::vector<bool> placeholders;
};

struct RendererLog {
  int made = 0;
  int starts = 0;
  int stops = 0;
  int frames = 0;
  int32_t mode = 0;
  bool mirror = false;
  uint32_t colour = 0;
  void* view = nullptr;
};

class LoggingRenderer : public NullVideoRenderer {
 public:
  explicit LoggingRenderer(std::shared_ptr<RendererLog> log)
      : log_(std::move(log)) {}
  ~LoggingRenderer() override { log_->made--; }
  int32_t RenderFrame(std::unique_ptr<nbr::NBRVideoFrame>& frame) override {
    log_->frames++;
    frame.reset();
    return 0;
  }
  int32_t Start(const VideoRenderConfig& config) override {
    log_->starts++;
    config_ = config;
    log_->view = config.view;
    return 0;
  }
  int32_t Stop() override {
    log_->stops++;
    return 0;
  }
  int32_t GetConfig(VideoRenderConfig* out) override {
    *out = config_;
    return 0;
  }
  void SetRenderMode(int32_t mode) override { log_->mode = mode; }
  void SetMirror(bool mirror) override { log_->mirror = mirror; }
  void SetBackgroundColor(uint32_t colour) override { log_->colour = colour; }
  void GetStats(VideoRenderStats* out) override {
    out->frame_rate = 77;
    out->avg_draw_ms = 5;
    out->avg_latency_ms = 9;
  }

 private:
  std::shared_ptr<RendererLog> log_;
  VideoRenderConfig config_;
};

class LoggingFactory : public VideoRendererFactory {
 public:
  std::shared_ptr<VideoRenderer> CreateRenderer() override {
    log->made++;
    return std::make_shared<LoggingRenderer>(log);
  }
  std::shared_ptr<RendererLog> log = std::make_shared<RendererLog>();
};

class CountingSink : public nbr::NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<nbr::NBRVideoFrame> frame) override {
    widths.push_back(frame->width());
    return 0;
  }
  std::vector<int32_t> widths;
};

class HoldingConsumer : public VideoFrameConsumer {
 public:
  void OnSeiData(const std::string& name,
                 const uint8_t* data,
                 size_t length,
                 int64_t timestamp_ms) override {
    sei.emplace_back(name, std::string(data, data + length), timestamp_ms);
  }
  bool OnFrame(const std::string&,
               std::unique_ptr<nbr::NBRVideoFrame>) override {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    cond.notify_all();
    cond.wait(lock, [this] { return !hold; });
    ++frames;
    return true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    cond.notify_all();
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return entered; });
  }
  std::vector<std::tuple<std::string, std::string, int64_t>> sei;
  std::mutex mutex;
  std::condition_variable cond;
  bool hold = false;
  bool entered = false;
  int frames = 0;
};

std::unique_ptr<nbr::NBRVideoFrame> Frame(int32_t w,
                                          int32_t h,
                                          uint8_t y,
                                          uint8_t uv,
                                          int32_t rotation = 0) {
  auto frame = nbr::NBRVideoFrame::CreateI420(w, h);
  for (int32_t row = 0; row < h; ++row)
    std::memset(frame->plane_data(0) + row * frame->stride(0), y, w);
  for (int p = 1; p < 3; ++p) {
    for (int32_t row = 0; row < (h + 1) / 2; ++row)
      std::memset(frame->plane_data(p) + row * frame->stride(p), uv,
                  (w + 1) / 2);
  }
  frame->set_rotation(rotation);
  return frame;
}

class VideoRenderProxyTest : public ::testing::Test {
 protected:
  VideoRenderProxyTest()
      : proxy_("s1", nullptr, nullptr, factory_, [this] {
          return now_.load();
        }) {
    proxy_.SetObserver(&events_);
  }
  void Push(std::unique_ptr<nbr::NBRVideoFrame> frame) {
    ASSERT_EQ(proxy_.RenderFrame(frame), 0);
    proxy_.FlushForTesting();
  }

  std::atomic<int64_t> now_{5000};
  std::shared_ptr<LoggingFactory> factory_ = std::make_shared<LoggingFactory>();
  ProxyEvents events_;
  int view_ = 0;
  VideoRenderProxy proxy_;
};

TEST_F(VideoRenderProxyTest, ThePlaceholderIsNotRenderedButDelivered) {
  CountingSink* sink = new CountingSink();
  proxy_.SetFrameSink(std::shared_ptr<nbr::NBRVideoRender>(sink));
  proxy_.SetView(&view_);
  proxy_.Start();
  now_ += 40;
  Push(Frame(16, 16, 0, 0x80));
  EXPECT_EQ(factory_->log->frames, 0);
  EXPECT_EQ(events_.placeholders, std::vector<bool>{true});
  EXPECT_TRUE(events_.rendered.empty());
  ASSERT_EQ(events_.delivered.size(), 1u);
  EXPECT_EQ(events_.delivered[0], std::make_tuple(16, 16, int64_t{40}));
  EXPECT_EQ(sink->widths, std::vector<int32_t>{16});

  // One different octet: a picture, rendered.
  auto frame = Frame(16, 16, 0, 0x80);
  frame->plane_data(2)[7 * frame->stride(2) + 7] = 0x81;
  Push(std::move(frame));
  EXPECT_EQ(factory_->log->frames, 1);
  EXPECT_EQ(events_.placeholders, (std::vector<bool>{true, false}));
  EXPECT_EQ(events_.rendered.size(), 1u);

  // Stall counting continued over the placeholder: a 600 ms gap after it.
  now_ += 600;
  Push(Frame(16, 16, 0, 0x80));
  RenderStatsSnapshot stats;
  proxy_.GetStats(&stats);
  EXPECT_EQ(stats.stalls[0].stall_count, 1);
  EXPECT_EQ(stats.stalls[0].stall_ms, 600);
  // Other sizes are told as no placeholder.
  Push(Frame(32, 16, 0, 0x80));
  EXPECT_EQ(events_.placeholders.back(), false);
}

TEST_F(VideoRenderProxyTest, RotationSwapsTheDisplaySizeButNotTheRawOne) {
  proxy_.Start();
  Push(Frame(64, 36, 16, 128, 90));
  ASSERT_EQ(events_.decoded.size(), 1u);
  EXPECT_EQ(std::get<0>(events_.decoded[0]), 36);
  EXPECT_EQ(std::get<1>(events_.decoded[0]), 64);
  ASSERT_EQ(events_.sizes.size(), 1u);
  EXPECT_EQ(events_.sizes[0], std::make_tuple(64, 36, 90, 0));
  Push(Frame(64, 36, 16, 128, 90));
  EXPECT_EQ(events_.sizes.size(), 1u);
  Push(Frame(64, 36, 16, 128, 0));
  EXPECT_EQ(events_.sizes.size(), 2u);
  VideoRenderConfig config;
  proxy_.GetConfig(&config);
  EXPECT_EQ(config.width, 64);
  EXPECT_EQ(config.pixel_format, nbr::kPixelFormatI420);
}

TEST_F(VideoRenderProxyTest, TheRendererFollowsTheView) {
  proxy_.SetRenderMode(2);
  proxy_.SetMirror(true);
  proxy_.SetBackgroundColor(0xFF);
  proxy_.Start();
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(factory_->log->made, 0);  // no view, no renderer

  proxy_.SetView(&view_);
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(factory_->log->made, 1);
  EXPECT_EQ(factory_->log->view, &view_);
  EXPECT_EQ(factory_->log->mode, 2);
  EXPECT_TRUE(factory_->log->mirror);
  EXPECT_EQ(factory_->log->colour, 0xFFu);
  EXPECT_EQ(factory_->log->frames, 1);

  // The same view again keeps the renderer.
  proxy_.SetView(&view_);
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(factory_->log->made, 1);
  EXPECT_EQ(factory_->log->starts, 1);
  EXPECT_EQ(factory_->log->frames, 2);

  // No view: the renderer goes; frames still count as received.
  proxy_.SetView(nullptr);
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(factory_->log->made, 0);
  EXPECT_EQ(proxy_.renderer(), nullptr);
  EXPECT_EQ(events_.rendered.size(), 1u);  // once per proxy
}

TEST_F(VideoRenderProxyTest, NeitherSinkNorConsumerStillRendersAndCounts) {
  proxy_.SetView(&view_);
  proxy_.Start();
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(factory_->log->frames, 1);
  EXPECT_EQ(events_.delivered.size(), 1u);
  RenderStatsSnapshot stats;
  proxy_.GetStats(&stats);
  // The renderer's own figures replace the proxy's.
  EXPECT_EQ(stats.render_fps, 77);
  EXPECT_EQ(stats.render_cost, 5);
  EXPECT_EQ(stats.avg_render_cost, 5);
  EXPECT_EQ(stats.decode_to_render_cost, 9);
}

TEST_F(VideoRenderProxyTest, StatisticsWithoutARenderer) {
  CountingSink* sink = new CountingSink();
  proxy_.SetFrameSink(std::shared_ptr<nbr::NBRVideoRender>(sink));
  proxy_.Start();
  RenderStatsSnapshot stats;
  proxy_.GetStats(&stats);  // the window starts at 5000
  for (int i = 0; i < 4; ++i) {
    auto frame = Frame(32, 16, 16, 128);
    frame->set_side_data(nbr::vDEC, static_cast<uint64_t>(now_ - 20) * 1000000);
    auto sei = std::make_shared<std::vector<uint8_t>>(3, 'x');
    if (i == 0)
      frame->set_native_handle(sei);
    Push(std::move(frame));
  }
  now_ += 500;
  proxy_.GetStats(&stats);
  EXPECT_TRUE(stats.render_started);
  EXPECT_TRUE(stats.is_render_enabled);
  EXPECT_EQ(stats.decode_count, 4);
  EXPECT_EQ(stats.decode_fps, 8);
  EXPECT_EQ(stats.sink_fps, 8);
  EXPECT_EQ(stats.render_fps, 0);
  EXPECT_EQ(stats.sei_count, 1);
  EXPECT_EQ(stats.render_width, 32);
  EXPECT_EQ(stats.decode_to_render_cost, 20);
  for (const RenderStallMeasure& extra : stats.extra_stalls) {
    EXPECT_EQ(extra.stall_ms, -1);
    EXPECT_EQ(extra.stall_count, -1);
  }
  // A new window; the received total stays.
  proxy_.GetStats(&stats);
  EXPECT_EQ(stats.decode_fps, 0);
  EXPECT_EQ(stats.decode_count, 4);
}

TEST_F(VideoRenderProxyTest, StoppedOrDisabledDropsFramesAndStartReArms) {
  CountingSink* sink = new CountingSink();
  proxy_.SetFrameSink(std::shared_ptr<nbr::NBRVideoRender>(sink));
  Push(Frame(32, 16, 16, 128));  // not started
  EXPECT_TRUE(sink->widths.empty());
  proxy_.Start();
  proxy_.SetEnabled(false);
  Push(Frame(32, 16, 16, 128));
  EXPECT_TRUE(sink->widths.empty());
  proxy_.SetEnabled(true);
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(sink->widths.size(), 1u);
  proxy_.Stop();
  proxy_.Start();
  Push(Frame(32, 16, 16, 128));
  EXPECT_EQ(events_.decoded.size(), 2u);    // again after a new Start
  EXPECT_EQ(events_.delivered.size(), 1u);  // once per proxy
  // Stop cleared the last size, so it is told again.
  EXPECT_EQ(events_.sizes.size(), 2u);
}

TEST_F(VideoRenderProxyTest, SeiGoesToTheConsumerAndABusyQueueRefuses) {
  HoldingConsumer consumer;
  proxy_.SetFrameConsumer(&consumer);
  proxy_.Start();
  auto frame = Frame(32, 16, 16, 128);
  frame->set_timestamp_us(123456);
  frame->set_native_handle(std::make_shared<std::vector<uint8_t>>(
      std::vector<uint8_t>{'s', 'e', 'i'}));
  consumer.hold = true;
  ASSERT_EQ(proxy_.RenderFrame(frame), 0);
  consumer.WaitEntered();  // the first frame task is held in the consumer
  std::vector<int32_t> results;
  for (int i = 0; i < 3; ++i) {
    auto next = Frame(32, 16, 16, 128);
    // The encoder side's extra data (a QP map) is no SEI.
    next->set_extra_data(std::make_shared<std::vector<uint8_t>>(4, 'q'));
    results.push_back(proxy_.RenderFrame(next));
  }
  consumer.Release();
  proxy_.FlushForTesting();
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, -1}));
  EXPECT_EQ(consumer.frames, 3);
  ASSERT_EQ(consumer.sei.size(), 1u);
  EXPECT_EQ(consumer.sei[0], std::make_tuple(std::string("s1"),
                                             std::string("sei"), int64_t{123}));
}

// The frame task against the owner's view changes, from two threads.
TEST_F(VideoRenderProxyTest, FrameTasksAgainstSetView) {
  proxy_.Start();
  std::atomic<bool> done{false};
  std::thread decoder([&] {
    while (!done) {
      auto frame = Frame(32, 16, 16, 128);
      proxy_.RenderFrame(frame);
    }
  });
  int other = 0;
  for (int i = 0; i < 200; ++i) {
    proxy_.SetView(i % 3 == 0 ? nullptr : (i % 3 == 1 ? &view_ : &other));
    proxy_.SetRenderMode(i % 3);
    RenderStatsSnapshot stats;
    proxy_.GetStats(&stats);
  }
  done = true;
  decoder.join();
  proxy_.FlushForTesting();
  EXPECT_LE(factory_->log->made, 1);
}

// Records what each forwarder was made from and adds fixed figures.
class FixedForwarder : public VideoFrameForwarder {
 public:
  FixedForwarder(std::string name, VideoFrameConsumer* consumer)
      : name(std::move(name)), consumer(consumer) {}
  bool Forward(std::unique_ptr<nbr::NBRVideoFrame>) override { return false; }
  void AddStats(RenderStatsSnapshot* out, int64_t span_ms) override {
    spans.push_back(span_ms);
    out->engine_encoded_fps += 30;
    out->observer_encoded_fps += 12;
  }
  std::string name;
  VideoFrameConsumer* consumer;
  std::vector<int64_t> spans;
};

class FixedForwarders : public VideoFrameForwarderFactory {
 public:
  std::shared_ptr<VideoFrameForwarder> CreateForwarder(
      const std::string& stream_name,
      VideoFrameConsumer* consumer) override {
    return std::make_shared<FixedForwarder>(stream_name, consumer);
  }
};

TEST(VideoRenderProxyForwarderTest, TheForwarderComesFromTheStreamAndConsumer) {
  HoldingConsumer consumer;
  std::atomic<int64_t> now{1000};
  VideoRenderProxy proxy(
      "s9", nullptr, &consumer, std::make_shared<LoggingFactory>(),
      [&now] { return now.load(); }, std::make_shared<FixedForwarders>());
  auto forwarder =
      std::static_pointer_cast<FixedForwarder>(proxy.GetForwarder());
  ASSERT_NE(forwarder, nullptr);
  EXPECT_EQ(forwarder->name, "s9");
  EXPECT_EQ(forwarder->consumer, &consumer);
  // The same consumer keeps the forwarder; another one gets a new one.
  proxy.SetFrameConsumer(&consumer);
  EXPECT_EQ(proxy.GetForwarder(), forwarder);
  proxy.SetFrameConsumer(nullptr);
  auto replaced =
      std::static_pointer_cast<FixedForwarder>(proxy.GetForwarder());
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced, forwarder);
  EXPECT_EQ(replaced->consumer, nullptr);

  // Its figures are added to the record over the proxy's window.
  now += 250;
  RenderStatsSnapshot stats;
  stats.engine_encoded_fps = 1;
  proxy.GetStats(&stats);
  EXPECT_EQ(stats.engine_encoded_fps, 31);
  EXPECT_EQ(stats.observer_encoded_fps, 12);
  EXPECT_EQ(replaced->spans, std::vector<int64_t>{250});
  EXPECT_TRUE(forwarder->spans.empty());
}

TEST(VideoRenderProxyForwarderTest, NoFactoryNoForwarder) {
  VideoRenderProxy proxy("s9", nullptr, nullptr,
                         std::make_shared<LoggingFactory>());
  EXPECT_EQ(proxy.GetForwarder(), nullptr);
  RenderStatsSnapshot stats;
  proxy.GetStats(&stats);
  EXPECT_EQ(stats.engine_encoded_fps, 0);
  EXPECT_EQ(stats.observer_encoded_fps, 0);
}

TEST(VideoRenderProxyViewHandleTest, HoldsOneRetainOfTheViewItKeeps) {
  test::CountingViewHandles handles;
  int first = 0;
  int second = 0;
  {
    VideoRenderProxy proxy("s1", nullptr, nullptr,
                           std::make_shared<LoggingFactory>());
    proxy.SetView(&first);
    proxy.SetView(&first);
    EXPECT_EQ(handles.Count(&first), 1);
    proxy.SetView(&second);
    EXPECT_EQ(handles.Count(&first), 0);
    EXPECT_EQ(handles.Count(&second), 1);
    // A configuration carrying a view replaces the kept one the same way.
    VideoRenderConfig config;
    config.view = &first;
    proxy.Start(config);
    EXPECT_EQ(handles.Count(&first), 1);
    EXPECT_EQ(handles.Count(&second), 0);
    proxy.SetView(nullptr);
    EXPECT_EQ(handles.Count(&first), 0);
    EXPECT_EQ(proxy.GetView(), nullptr);
    proxy.SetView(&second);
  }
  // The destructor lets go of the view it still held.
  EXPECT_EQ(handles.Count(&second), 0);
  EXPECT_EQ(handles.Count(&first), 0);
}

TEST(RemoteVideoRendererTest, HandsItsSettingsToTheProxy) {
  auto factory = std::make_shared<LoggingFactory>();
  auto proxy =
      std::make_shared<VideoRenderProxy>("s2", nullptr, nullptr, factory);
  RemoteVideoRenderer renderer(proxy);
  int view = 0;
  renderer.SetView(&view);
  renderer.SetRenderMode(3);
  renderer.SetBackgroundColor(0x00FF00);
  EXPECT_EQ(proxy->GetView(), &view);
  EXPECT_EQ(proxy->GetRenderMode(), 3);
  proxy->Start();
  auto frame = Frame(32, 16, 16, 128);
  EXPECT_EQ(renderer.RenderFrame(*frame), 0);
  proxy->FlushForTesting();
  EXPECT_EQ(factory->log->frames, 1);
  EXPECT_EQ(factory->log->colour, 0x00FF00u);
  EXPECT_EQ(factory->log->mode, 3);
  renderer.SetView(nullptr);
  EXPECT_EQ(renderer.RenderFrame(*frame), -1);
}

// The whole path: proxy, OpenGL renderer, its view inside the
// application's, the drawer; grey in limited range comes out grey.
TEST(VideoRenderProxyViewTest, FramesReachTheApplicationsView) {
  ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
  std::shared_ptr<NSView> parent =
      NSView::initWithFrame(NSMakeRect(0, 0, 32, 16));
  ProxyEvents events;
  auto proxy = std::make_unique<VideoRenderProxy>("s3", nullptr);
  proxy->SetObserver(&events);
  proxy->SetView(parent.get());
  proxy->Start();
  auto push = [&] {
    auto frame = Frame(32, 16, 126, 128);
    ASSERT_EQ(proxy->RenderFrame(frame), 0);
    proxy->FlushForTesting();
    auto* gl = dynamic_cast<NBRVideoRenderGL*>(proxy->renderer().get());
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(gl->task_queue()->PostTaskAndWait(
        SourceLocation(__FILE__, __LINE__), [] {}));
  };
  push();  // makes the renderer, which attaches its view on the main queue
  ASSERT_TRUE(MainOperationQueue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), [] {}));
  ASSERT_EQ(parent->subviews().size(), 1u);
  std::shared_ptr<NSView> view = parent->subviews()[0];
  ASSERT_TRUE(MainOperationQueue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), [&] { view->layout(); }));
  push();
  ASSERT_GE(view->presentCount(), 1) << testing_support::kNoEglContext;
  const std::vector<uint8_t> image = view->presentedImage();
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(image[(8 * 32 + 16) * 4 + c], (126 - 16) * 255 / 219, 2);
  }
  EXPECT_EQ(events.rendered.size(), 1u);
  proxy.reset();
  ASSERT_TRUE(MainOperationQueue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), [] {}));
  EXPECT_TRUE(parent->subviews().empty());
}

// A handle that is not a view of ours is refused with a line, not used.
TEST(VideoRenderProxyViewTest, AHandleThatIsNotAViewDrawsNothing) {
  testing_support::EffectLogCapture log;
  int not_a_view = 0;
  NBRVideoRenderGL renderer;
  VideoRenderConfig config;
  config.view = &not_a_view;
  renderer.Start(config);
  EXPECT_EQ(log.Count("is not a view"), 1);
  auto frame = Frame(16, 16, 16, 128);
  EXPECT_EQ(renderer.RenderFrame(frame), 0);
  ASSERT_TRUE(renderer.task_queue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), [] {}));
}

}  // namespace
}  // namespace vexo
