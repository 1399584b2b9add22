#include "modules/rtc_media/video_processing/gl_frame_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

// ffmpeg's `filter` applied to an RGBA image of w x h; empty on failure.
std::vector<uint8_t> FilterRgba(const std::vector<uint8_t>& rgba,
                                int32_t w,
                                int32_t h,
                                const std::string& filter) {
  static int serial = 0;
  const std::string base = ::testing::TempDir() + "frame_renderer_" +
                           std::to_string(::getpid()) + "_" +
                           std::to_string(serial++);
  const std::string in = base + ".in";
  const std::string out = base + ".out";
  {
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(rgba.data()),
               static_cast<std::streamsize>(rgba.size()));
  }
  const std::string command =
      "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba -s " +
      std::to_string(w) + "x" + std::to_string(h) + " -i " + in + " -vf " +
      filter + " -f rawvideo -pix_fmt rgba " + out;
  const bool ran = std::system(command.c_str()) == 0;
  std::remove(in.c_str());
  if (!ran) {
    ADD_FAILURE() << "ffmpeg failed: " << command;
    return {};
  }
  std::ifstream file(out, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  return data;
}

// A renderer made and driven on a render queue of its own, as the video
// renderer does, drawing into a headless view.
class GLFrameRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    render_queue_ = std::make_shared<TaskQueue>(-1, "frame_renderer_test");
    render_queue_->Start();
  }
  void TearDown() override {
    OnRender([this] { renderer_.reset(); });
    render_queue_->Stop();
  }

  void OnRender(std::function<void()> task) {
    ASSERT_TRUE(render_queue_->PostTaskAndWait(
        SourceLocation(__FILE__, __LINE__), std::move(task)));
  }

  void Make(int32_t w, int32_t h) {
    view_ = NSView::initWithFrame(NSMakeRect(0, 0, w, h));
    bool made = false;
    OnRender([&] {
      renderer_.reset();
      renderer_ = std::make_unique<GLFrameRenderer>(w, h, view_, nullptr);
      made = renderer_->init_result();
    });
    ASSERT_TRUE(made) << testing_support::kNoEglContext;
  }

  int32_t DrawI420(const std::vector<uint8_t>& frame,
                   int32_t w,
                   int32_t h,
                   int32_t rotation,
                   int32_t variant) {
    int32_t result = -1;
    OnRender([&] {
      const uint8_t* y = frame.data();
      const uint8_t* u = y + w * h;
      const uint8_t* v = u + (w / 2) * (h / 2);
      result = renderer_->DrawI420(y, w, u, w / 2, v, w / 2, w, h, rotation,
                                   variant);
    });
    return result;
  }

  std::shared_ptr<TaskQueue> render_queue_;
  std::shared_ptr<NSView> view_;
  std::unique_ptr<GLFrameRenderer> renderer_;
};

TEST_F(GLFrameRendererTest, ContextIsLegacyAndHoldsNoSharedContext) {
  testing_support::EffectLogCapture log;
  Make(16, 8);
  EXPECT_EQ(log.Count("initialize success!"), 1);
  EXPECT_EQ(renderer_->GetState(), 3);
  EXPECT_NE(renderer_->GetContext(), nullptr);
  EXPECT_NE(renderer_->GetPixelFormat(), nullptr);
  EXPECT_EQ(renderer_->GetPixelFormat()->profile(),
            NSOpenGLProfileVersionLegacy);
  EXPECT_EQ(renderer_->GetContext()->view(), view_);
  EXPECT_EQ(VideoDeviceContextHolder::Instance(),
            VideoDeviceContextHolder::Instance());
  EXPECT_EQ(VideoDeviceContextHolder::Instance()->GetSharedContext(), nullptr);
}

// Each colour variant drawn into a view of the frame's size, against
// swscale (25 dB: bilinear chroma at testsrc2's edges, as in the drawer).
TEST_F(GLFrameRendererTest, I420IntoItsOwnSizeMatchesSwscale) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(frame.empty());
  struct Case {
    int32_t variant;
    const char* matrix;
    const char* range;
  };
  const Case cases[] = {{2, "bt601", "pc"},
                        {3, "bt709", "tv"},
                        {4, "bt709", "pc"},
                        {1, "bt601", "tv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    Make(w, h);
    ASSERT_EQ(DrawI420(frame, w, h, 0, c.variant), 1);
    ASSERT_EQ(view_->presentCount(), 1);
    ASSERT_EQ(view_->presentedWidth(), w);
    EXPECT_GE(testing_support::PsnrRgb(
                  view_->presentedImage(),
                  testing_support::SwscaleRgba(frame, w, h, "yuv420p", c.matrix,
                                               c.range)),
              25.0);
  }
}

// Rotation and mirror against ffmpeg's transpose and hflip of the plain
// draw: the same texels land on rotated or mirrored pixel centres.
TEST_F(GLFrameRendererTest, RotationAndMirrorMatchTransposeAndHflip) {
  const int32_t w = 32;
  const int32_t h = 18;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(frame.empty());
  Make(w, h);
  ASSERT_EQ(DrawI420(frame, w, h, 0, 2), 1);
  const std::vector<uint8_t> plain = view_->presentedImage();

  OnRender([&] { renderer_->SetMirror(true); });
  ASSERT_EQ(DrawI420(frame, w, h, 0, 2), 1);
  EXPECT_GE(testing_support::PsnrRgb(view_->presentedImage(),
                                     FilterRgba(plain, w, h, "hflip")),
            45.0);

  struct Case {
    int32_t rotation;
    const char* filter;
    bool sideways;
  };
  const Case cases[] = {{90, "transpose=clock", true},
                        {180, "hflip,vflip", false},
                        {270, "transpose=cclock", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    const int32_t vw = c.sideways ? h : w;
    const int32_t vh = c.sideways ? w : h;
    Make(vw, vh);
    ASSERT_EQ(DrawI420(frame, w, h, c.rotation, 2), 1);
    ASSERT_EQ(view_->presentedWidth(), vw);
    EXPECT_GE(testing_support::PsnrRgb(view_->presentedImage(),
                                       FilterRgba(plain, w, h, c.filter)),
              45.0);
  }
}

// Fit shows the background in the bands the frame leaves; fill leaves none.
TEST_F(GLFrameRendererTest, FitAndFillByTheBackground) {
  const int32_t w = 64;
  const int32_t h = 32;
  std::vector<uint8_t> frame(w * h * 3 / 2, 128);  // grey
  Make(64, 64);
  OnRender([&] { renderer_->SetBackgroundColor(0x0000FF); });  // red
  ASSERT_EQ(DrawI420(frame, w, h, 0, 2), 1);
  std::vector<uint8_t> image = view_->presentedImage();
  auto red = [&](int32_t row, int32_t col) {
    const uint8_t* p = &image[(row * 64 + col) * 4];
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  };
  // A 2:1 frame in a square: 16 background rows above and below.
  for (int32_t col = 0; col < 64; col += 7) {
    EXPECT_TRUE(red(0, col));
    EXPECT_TRUE(red(14, col));
    EXPECT_FALSE(red(17, col));
    EXPECT_FALSE(red(46, col));
    EXPECT_TRUE(red(49, col));
    EXPECT_TRUE(red(63, col));
  }
  // Sideways the frame is 1:2: background columns left and right.
  ASSERT_EQ(DrawI420(frame, w, h, 90, 2), 1);
  image = view_->presentedImage();
  for (int32_t row = 0; row < 64; row += 7) {
    EXPECT_TRUE(red(row, 14));
    EXPECT_FALSE(red(row, 17));
    EXPECT_TRUE(red(row, 49));
  }
  OnRender([&] { renderer_->SetScaleMode(1); });
  ASSERT_EQ(DrawI420(frame, w, h, 0, 2), 1);
  image = view_->presentedImage();
  for (int32_t i = 0; i < 64 * 64; ++i)
    ASSERT_FALSE(red(i / 64, i % 64)) << i;
}

TEST_F(GLFrameRendererTest, EmptyViewAndExternalImages) {
  std::vector<uint8_t> frame(16 * 16 * 3 / 2, 128);
  Make(16, 16);
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t external = -1;
  OnRender([&] {
    external = renderer_->DrawExternalTexture(1, identity, 16, 16, 0);
  });
  EXPECT_EQ(external, 0);
  EXPECT_EQ(view_->presentCount(), 0);

  // 0 x 0: every draw answers 1 and nothing is uploaded or presented.
  OnRender([&] { renderer_->SetViewSize(0, 0); });
  EXPECT_EQ(DrawI420(frame, 16, 16, 0, 2), 1);
  int32_t results[3] = {-1, -1, -1};
  OnRender([&] {
    results[0] = renderer_->DrawExternalTexture(1, identity, 16, 16, 0);
    results[1] = renderer_->DrawRGBTexture(1, identity, 16, 16, 0);
    results[2] = renderer_->DrawNV12(nullptr, 0, nullptr, 0, 16, 16, 0, 2);
  });
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 1);
  EXPECT_EQ(results[2], 1);
  EXPECT_EQ(view_->presentCount(), 0);
  int32_t vw = -1;
  int32_t vh = -1;
  renderer_->GetViewSize(&vw, &vh);
  EXPECT_EQ(vw, 0);
  EXPECT_EQ(vh, 0);
  // Bad planes in a real view: 0, nothing presented.
  OnRender([&] { renderer_->SetViewSize(16, 16); });
  OnRender([&] {
    results[0] =
        renderer_->DrawI420(nullptr, 16, nullptr, 8, nullptr, 8, 16, 16, 0, 2);
  });
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(view_->presentCount(), 0);
}

// initGLContext after releaseGLContext makes a new context sharing objects
// with the old one.
TEST_F(GLFrameRendererTest, ReinitSharesWithTheReleasedContext) {
  bool ok = false;
  OnRender([&] {
    GLViewContext context;
    if (!context.initGLContext())
      return;
    NSOpenGLContext* first = context.record().context.get();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FALSE(context.initGLContext());  // still initialised
    EXPECT_TRUE(context.releaseGLContext());
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);
    ASSERT_TRUE(context.initGLContext());
    EXPECT_NE(context.record().context.get(), first);
    EXPECT_TRUE(glIsTexture(texture));
    ok = true;
  });
  EXPECT_TRUE(ok) << testing_support::kNoEglContext;
}

// Off the engine queues UpdateView returns at once; the update runs later
// on the main queue. Stop ends a render-queue wait on a busy main queue.
TEST_F(GLFrameRendererTest, UpdateViewOffTheEngineQueuesDoesNotWait) {
  Make(16, 16);
  auto main = MainOperationQueue();
  std::atomic<bool> release{false};
  std::atomic<bool> blocked{false};
  main->PostTask(SourceLocation(__FILE__, __LINE__), [&] {
    blocked = true;
    while (!release)
      std::this_thread::yield();
  });
  while (!blocked)
    std::this_thread::yield();
  renderer_->UpdateView();  // returns although the main queue is busy

  std::atomic<bool> returned{false};
  render_queue_->PostTask(SourceLocation(__FILE__, __LINE__), [&] {
    renderer_->UpdateView();
    returned = true;
  });
  for (int i = 0; i < 1000; ++i)
    std::this_thread::yield();
  EXPECT_FALSE(returned);  // waits for the main queue
  renderer_->Stop();
  while (!returned)
    std::this_thread::yield();
  release = true;
  ASSERT_TRUE(main->PostTaskAndWait(SourceLocation(__FILE__, __LINE__), [] {}));
}

}  // namespace
}  // namespace vexo
