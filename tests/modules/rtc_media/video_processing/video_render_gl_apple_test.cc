#include "modules/rtc_media/video_processing/video_render_gl_apple.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "modules/rtc_media/video_processing/ns_view.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

class MainLatch {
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

void OnMain(std::function<void()> task) {
  ASSERT_TRUE(MainOperationQueue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), std::move(task)));
}

std::unique_ptr<nbr::NBRVideoFrame> TestI420(const std::vector<uint8_t>& yuv,
                                             int32_t w,
                                             int32_t h) {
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
  frame->set_video_range(2);
  return frame;
}

class VideoRenderGLAppleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    parent_ = NSView::initWithFrame(NSMakeRect(0, 0, 64, 36));
    renderer_ = std::make_unique<NBRVideoRenderGLApple>();
  }
  void TearDown() override {
    renderer_.reset();
    OnMain([] {});
  }
  void StartOn(NSView* view) {
    VideoRenderConfig config;
    config.view = view;
    renderer_->Start(config);
    OnMain([] {});  // the attach block has run
  }
  void Draw(std::unique_ptr<nbr::NBRVideoFrame> frame) {
    ASSERT_EQ(renderer_->RenderFrame(frame), 0);
    ASSERT_TRUE(renderer_->task_queue()->PostTaskAndWait(
        SourceLocation(__FILE__, __LINE__), [] {}));
  }

  std::shared_ptr<NSView> parent_;
  std::unique_ptr<NBRVideoRenderGLApple> renderer_;
};

TEST_F(VideoRenderGLAppleTest, AttachesInsideTheParentAndDrawsOnceSized) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> yuv = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(yuv.empty());
  StartOn(parent_.get());
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->superview(), parent_);
  EXPECT_EQ(view->autoresizingMask(), 18u);
  EXPECT_EQ(view->frame().size.width, 64);
  EXPECT_EQ(view->frame().size.height, 36);
  EXPECT_TRUE(view->postsBoundsChangedNotifications());
  EXPECT_TRUE(view->needsLayout());
  EXPECT_EQ(view->taskUUID(), renderer_->RenderTaskId());
  EXPECT_EQ(renderer_->attached_view(), view);

  // No size reported yet: no drawer, nothing drawn.
  Draw(TestI420(yuv, w, h));
  EXPECT_FALSE(renderer_->HasDrawerForTesting());
  EXPECT_EQ(view->presentCount(), 0);

  OnMain([&] { view->layout(); });
  int32_t vw = 0;
  int32_t vh = 0;
  renderer_->GetViewSize(&vw, &vh);
  EXPECT_EQ(vw, 64);
  EXPECT_EQ(vh, 36);
  Draw(TestI420(yuv, w, h));
  ASSERT_EQ(view->presentCount(), 1) << testing_support::kNoEglContext;
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(),
                                     testing_support::SwscaleRgba(
                                         yuv, w, h, "yuv420p", "bt601", "pc")),
            25.0);

  // The view follows its parent; the next draw is of the new size.
  OnMain([&] {
    parent_->setFrameSize(NSSize{32, 18});
    view->boundsDidChangeNotification();
  });
  Draw(TestI420(yuv, w, h));
  EXPECT_EQ(view->presentedWidth(), 32);
  EXPECT_EQ(view->presentedHeight(), 18);
}

// Each view message with an old id changes nothing; with the current id it
// takes effect.
TEST_F(VideoRenderGLAppleTest, MessagesWithAnOldIdChangeNothing) {
  std::vector<uint8_t> grey(16 * 16 * 3 / 2, 128);
  StartOn(parent_.get());
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  const std::string current = renderer_->RenderTaskId();
  const std::string stale = "0123456789abcdef0123456789abcdef";
  std::shared_ptr<NSView> other = NSView::initWithFrame(NSMakeRect(0, 0, 4, 4));

  OnMain([&] { renderer_->OnViewSizeChanged(stale, 16.7, 16.2); });
  int32_t vw = -1;
  int32_t vh = -1;
  renderer_->GetViewSize(&vw, &vh);
  EXPECT_EQ(vw, 0);
  OnMain([&] { renderer_->OnViewSizeChanged(current, 16.7, 16.2); });
  renderer_->GetViewSize(&vw, &vh);
  EXPECT_EQ(vw, 16);  // truncated
  EXPECT_EQ(vh, 16);

  OnMain([&] { renderer_->OnViewAttached(other.get(), stale); });
  EXPECT_EQ(renderer_->attached_view(), view);

  Draw(TestI420(grey, 16, 16));
  ASSERT_TRUE(renderer_->HasDrawerForTesting())
      << testing_support::kNoEglContext;
  OnMain([&] { renderer_->OnViewDetached(view.get(), stale); });
  EXPECT_TRUE(renderer_->HasDrawerForTesting());
  OnMain([&] { renderer_->OnViewDetached(view.get(), current); });
  EXPECT_FALSE(renderer_->HasDrawerForTesting());
  EXPECT_EQ(renderer_->attached_view(), nullptr);
  EXPECT_FALSE(view->hasDelegate());
  EXPECT_FALSE(renderer_->suspended());
  // Frames are taken again once the detach is over.
  auto frame = TestI420(grey, 16, 16);
  EXPECT_EQ(renderer_->RenderFrame(frame), 0);
  EXPECT_EQ(frame, nullptr);
}

TEST_F(VideoRenderGLAppleTest, AnAttachBlockOfAnEarlierStartMakesNoView) {
  MainLatch latch;
  MainOperationQueue()->PostTask(SourceLocation(__FILE__, __LINE__),
                                 [&latch] { latch.Wait(); });
  VideoRenderConfig config;
  config.view = parent_.get();
  renderer_->Start(config);
  renderer_->Start(config);
  latch.Open();
  OnMain([] {});
  ASSERT_EQ(parent_->subviews().size(), 1u);
  auto view = std::static_pointer_cast<VexoEAGLView>(parent_->subviews()[0]);
  EXPECT_EQ(view->taskUUID(), renderer_->RenderTaskId());
}

TEST_F(VideoRenderGLAppleTest, ANewStartReplacesTheView) {
  StartOn(parent_.get());
  std::shared_ptr<VexoEAGLView> old = renderer_->eagl_view();
  StartOn(parent_.get());
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  ASSERT_NE(view, old);
  EXPECT_FALSE(old->hasDelegate());
  EXPECT_EQ(old->superview(), nullptr);
  ASSERT_EQ(parent_->subviews().size(), 1u);
  EXPECT_EQ(parent_->subviews()[0], view);
  // The old view reports nothing any more.
  OnMain([&] { old->layout(); });
  int32_t vw = -1;
  int32_t vh = -1;
  renderer_->GetViewSize(&vw, &vh);
  EXPECT_EQ(vw, 0);
}

TEST_F(VideoRenderGLAppleTest, WithoutAViewTheViewHasNoFrameAndNoParent) {
  StartOn(nullptr);
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame().size.width, 0);
  EXPECT_EQ(view->frame().size.height, 0);
  EXPECT_EQ(view->superview(), nullptr);
}

TEST_F(VideoRenderGLAppleTest, ADetachWithoutADrawerKeepsFramesFlowing) {
  StartOn(parent_.get());
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  OnMain([&] { view->didResignKeyWindow(); });
  EXPECT_FALSE(renderer_->suspended());
  EXPECT_TRUE(view->hasDelegate());
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  EXPECT_EQ(renderer_->RenderFrame(frame), 0);
  EXPECT_EQ(frame, nullptr);
}

TEST_F(VideoRenderGLAppleTest, DestructionTakesTheViewOutAndSilencesIt) {
  StartOn(parent_.get());
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  renderer_.reset();
  OnMain([] {});
  EXPECT_EQ(view->superview(), nullptr);
  EXPECT_FALSE(view->hasDelegate());
  OnMain([&] { view->layout(); });  // reaches no renderer
}

TEST_F(VideoRenderGLAppleTest,
       StopOnTheMainQueueDropsTheQueueAndStartMakesOne) {
  std::vector<uint8_t> frame(64 * 36 * 3 / 2, 128);
  StartOn(parent_.get());
  OnMain([&] { renderer_->eagl_view()->layout(); });
  Draw(TestI420(frame, 64, 36));
  OnMain([&] { renderer_->Stop(); });
  EXPECT_EQ(renderer_->task_queue(), nullptr);
  StartOn(parent_.get());
  ASSERT_NE(renderer_->task_queue(), nullptr);
  // The new view is drawn into once it has a size.
  std::shared_ptr<VexoEAGLView> view = renderer_->eagl_view();
  OnMain([&] { view->layout(); });
  Draw(TestI420(frame, 64, 36));
  EXPECT_EQ(view->presentCount(), 1) << testing_support::kNoEglContext;
}

// The pixel-buffer drawing of the renderer, reached through a subclass:
// '420v' through the plane textures, 'BGRA' through the texture of the
// cache stand-in, a format it does not draw gives 0.
class PixelBufferRenderer : public NBRVideoRenderGLApple {
 public:
  int32_t DrawOnQueue(const nbr::NBRVideoFrame& frame) {
    int32_t result = -1;
    task_queue()->PostTaskAndWait(SourceLocation(__FILE__, __LINE__), [&] {
      result = DrawPixelBufferFrame(frame);
    });
    return result;
  }
};

std::unique_ptr<nbr::NBRVideoFrame> PixelBufferFrame(nbr::OSType format,
                                                     const uint8_t* rgba,
                                                     const uint8_t* yuv,
                                                     int32_t w,
                                                     int32_t h) {
  nbr::CVPixelBufferRef pixels = nullptr;
  nbr::CVPixelBufferCreate(nullptr, w, h, format, nullptr, &pixels);
  nbr::CVPixelBufferLockBaseAddress(pixels, 0);
  if (format == nbr::kCVPixelFormatType_32BGRA) {
    auto* base =
        static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(pixels));
    const size_t row = nbr::CVPixelBufferGetBytesPerRow(pixels);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = rgba + (y * w + x) * 4;
        uint8_t* q = base + y * row + x * 4;
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = 255;
      }
    }
  } else {
    auto* py = static_cast<uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(pixels, 0));
    auto* puv = static_cast<uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(pixels, 1));
    const size_t sy = nbr::CVPixelBufferGetBytesPerRowOfPlane(pixels, 0);
    const size_t suv = nbr::CVPixelBufferGetBytesPerRowOfPlane(pixels, 1);
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(py + y * sy, yuv + y * w, w);
    const uint8_t* u = yuv + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    for (int32_t y = 0; y < h / 2; ++y) {
      for (int32_t x = 0; x < w / 2; ++x) {
        puv[y * suv + 2 * x] = u[y * (w / 2) + x];
        puv[y * suv + 2 * x + 1] = v[y * (w / 2) + x];
      }
    }
  }
  nbr::CVPixelBufferUnlockBaseAddress(pixels, 0);
  auto frame = std::make_unique<nbr::NBRVideoFrame>(nbr::kPixelFormatNV12);
  frame->set_width(w);
  frame->set_height(h);
  frame->set_memory(std::make_shared<nbr::NBRCVPixelBufferMemory>(pixels));
  nbr::CVPixelBufferRelease(pixels);
  return frame;
}

TEST_F(VideoRenderGLAppleTest, PixelBufferFramesDrawByFormat) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> yuv = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(yuv.empty());
  const std::vector<uint8_t> rgba =
      testing_support::SwscaleRgba(yuv, w, h, "yuv420p", "bt601", "tv");
  PixelBufferRenderer renderer;
  VideoRenderConfig config;
  config.view = parent_.get();
  renderer.Start(config);
  OnMain([] {});
  std::shared_ptr<VexoEAGLView> view = renderer.eagl_view();
  ASSERT_NE(view, nullptr);
  OnMain([&] { view->layout(); });
  // A first draw makes the drawer on the attached view.
  auto first = TestI420(yuv, w, h);
  ASSERT_EQ(renderer.RenderFrame(first), 0);
  ASSERT_TRUE(renderer.task_queue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), [] {}));
  ASSERT_TRUE(renderer.HasDrawerForTesting()) << testing_support::kNoEglContext;

  auto bgra = PixelBufferFrame(nbr::kCVPixelFormatType_32BGRA, rgba.data(),
                               nullptr, w, h);
  EXPECT_EQ(renderer.DrawOnQueue(*bgra), 1);
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(), rgba), 40.0);

  auto biplanar =
      PixelBufferFrame(nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                       nullptr, yuv.data(), w, h);
  biplanar->set_video_range(1);
  EXPECT_EQ(renderer.DrawOnQueue(*biplanar), 1);
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(), rgba), 25.0);

  auto full =
      PixelBufferFrame(nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange,
                       nullptr, yuv.data(), w, h);
  EXPECT_EQ(renderer.DrawOnQueue(*full), 0);  // "420f" is not drawn here
}

TEST(PlatformVideoRendererFactoryTest, MakesTheOpenGLRenderer) {
  PlatformVideoRendererFactory factory;
  std::shared_ptr<VideoRenderer> renderer = factory.CreateRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(dynamic_cast<NBRVideoRenderGLApple*>(renderer.get()), nullptr);
}

}  // namespace
}  // namespace vexo
