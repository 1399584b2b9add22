#include "modules/rtc_media/video_processing/rtc_ns_gl_video_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "base/engine/source_location.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/rtc_shader.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

// ffmpeg's `filter` of an RGBA image; empty on failure.
std::vector<uint8_t> GlViewFilter(const std::vector<uint8_t>& rgba,
                                  int32_t w,
                                  int32_t h,
                                  const std::string& filter) {
  static int serial = 0;
  const std::string base = ::testing::TempDir() + "gl_video_view_" +
                           std::to_string(::getpid()) + "_" +
                           std::to_string(serial++);
  {
    std::ofstream file(base + ".in", std::ios::binary);
    file.write(reinterpret_cast<const char*>(rgba.data()),
               static_cast<std::streamsize>(rgba.size()));
  }
  const std::string command =
      "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgba -s " +
      std::to_string(w) + "x" + std::to_string(h) + " -i " + base + ".in -vf " +
      filter + " -f rawvideo -pix_fmt rgba " + base + ".out";
  const bool ran = std::system(command.c_str()) == 0;
  std::remove((base + ".in").c_str());
  if (!ran) {
    ADD_FAILURE() << "ffmpeg failed: " << command;
    return {};
  }
  std::ifstream file(base + ".out", std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  std::remove((base + ".out").c_str());
  return data;
}

std::shared_ptr<DAREvuroFrame> TestFrame(const std::vector<uint8_t>& yuv,
                                         int w,
                                         int h,
                                         int rotation = 0) {
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  auto buffer = RTCI420Buffer::initWithWidth(
      w, h, yuv.data(), yuv.data() + w * h, yuv.data() + w * h + cw * ch);
  return DAREvuroFrame::initWithBuffer(buffer, rotation, 0);
}

class GLVideoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    CVDisplayLinkSetManualTicksForTesting(true);
  }
  void TearDown() override { CVDisplayLinkSetManualTicksForTesting(false); }
  std::shared_ptr<RTCNSGLVideoView> Make(int w, int h) {
    shader_ = std::make_shared<RTCDefaultShader>();
    auto view = RTCNSGLVideoView::initWithFrame(
        NSMakeRect(0, 0, w, h), RTCNSGLVideoView::DefaultPixelFormat(),
        shader_);
    EXPECT_NE(view, nullptr) << testing_support::kNoEglContext;
    return view;
  }
  std::shared_ptr<RTCDefaultShader> shader_;
};

// Drawn into a view of its own size, against swscale's full-range BT.601
// (the shader's coefficients); 25 dB: bilinear chroma at testsrc2's edges.
// A flip matches hflip, rotation 90 transpose=clock.
TEST_F(GLVideoViewTest, FramesDrawnMatchSwscaleFlipAndRotation) {
  const int w = 64;
  const int h = 36;
  std::vector<uint8_t> yuv = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(yuv.empty());
  auto view = Make(w, h);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->swapInterval(), 1);
  ASSERT_TRUE(CVDisplayLinkIsRunning(view->displayLink()));
  view->renderFrame(TestFrame(yuv, w, h));
  ASSERT_TRUE(CVDisplayLinkTickForTesting(view->displayLink()));
  ASSERT_EQ(view->presentCount(), 1);
  const std::vector<uint8_t> plain = view->presentedImage();
  EXPECT_GE(
      testing_support::PsnrRgb(plain, testing_support::SwscaleRgba(
                                          yuv, w, h, "yuv420p", "bt601", "pc")),
      25.0);

  auto flipped = TestFrame(yuv, w, h);
  flipped->setFlip(true);
  view->renderFrame(flipped);
  CVDisplayLinkTickForTesting(view->displayLink());
  EXPECT_EQ(shader_->mvpElement0(), -1.0f);
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(),
                                     GlViewFilter(plain, w, h, "hflip")),
            45.0);
  view->renderFrame(TestFrame(yuv, w, h));
  CVDisplayLinkTickForTesting(view->displayLink());
  EXPECT_EQ(shader_->mvpElement0(), 1.0f);

  auto turned_view = Make(h, w);
  ASSERT_NE(turned_view, nullptr);
  turned_view->renderFrame(TestFrame(yuv, w, h, 90));
  CVDisplayLinkTickForTesting(turned_view->displayLink());
  EXPECT_GE(
      testing_support::PsnrRgb(turned_view->presentedImage(),
                               GlViewFilter(plain, w, h, "transpose=clock")),
      40.0);
}

TEST_F(GLVideoViewTest, TheDisplayLinkDrawsEachFrameOnceAndNothingWithout) {
  std::vector<uint8_t> yuv(16 * 8 * 3 / 2, 100);
  auto view = Make(16, 8);
  ASSERT_NE(view, nullptr);
  // No frame: nothing drawn, nothing cleared.
  CVDisplayLinkTickForTesting(view->displayLink());
  EXPECT_EQ(view->presentCount(), 0);
  auto frame = TestFrame(yuv, 16, 8);
  view->renderFrame(frame);
  CVDisplayLinkTickForTesting(view->displayLink());
  view->renderFrame(frame);
  CVDisplayLinkTickForTesting(view->displayLink());
  view->drawRect(NSMakeRect(0, 0, 16, 8));
  EXPECT_EQ(view->presentCount(), 1);
  EXPECT_EQ(shader_->quadUploadCount(), 1);
  // The texture sets alternate; tight planes leave the plane buffer alone.
  auto cache = view->i420TextureCache();
  ASSERT_NE(cache, nullptr);
  const int set = cache->currentTextureSet();
  view->renderFrame(TestFrame(yuv, 16, 8, 90));
  CVDisplayLinkTickForTesting(view->displayLink());
  EXPECT_EQ(cache->currentTextureSet(), 1 - set);
  EXPECT_EQ(cache->planeBufferSize(), 0u);
  EXPECT_EQ(shader_->quadUploadCount(), 2);  // a new rotation rewrites it
  // clearGLContext drops the cache; the next draw makes another.
  view->clearGLContext();
  EXPECT_EQ(view->i420TextureCache(), nullptr);
  view->renderFrame(TestFrame(yuv, 16, 8));
  CVDisplayLinkTickForTesting(view->displayLink());
  EXPECT_NE(view->i420TextureCache(), nullptr);
  EXPECT_EQ(view->presentCount(), 3);
}

TEST_F(GLVideoViewTest, AVanishedViewDrawsNothing) {
  auto view = Make(8, 8);
  ASSERT_NE(view, nullptr);
  std::weak_ptr<RTCNSGLVideoView> gone;
  {
    auto other = Make(8, 8);
    gone = other;
  }
  EXPECT_EQ(OnDisplayLinkOutput(nullptr, &gone), kCVDisplayLinkSuccess);
  EXPECT_EQ(OnDisplayLinkOutput(nullptr, nullptr), kCVDisplayLinkSuccess);
}

// renderFrame from a producer thread while the display link's thread
// draws (a real 60 Hz link).
TEST_F(GLVideoViewTest, RenderFrameAgainstTheDisplayLink) {
  CVDisplayLinkSetManualTicksForTesting(false);
  std::vector<uint8_t> yuv(16 * 8 * 3 / 2, 90);
  auto view = Make(16, 8);
  ASSERT_NE(view, nullptr);
  // New frames until the link's thread has drawn three of them.
  std::thread producer([&] {
    while (view->presentCount() < 3) {
      view->renderFrame(TestFrame(yuv, 16, 8));
      std::this_thread::yield();
    }
  });
  producer.join();
  view->teardownDisplayLink();
  EXPECT_GE(view->presentCount(), 3);
}

TEST_F(GLVideoViewTest, SetSizeTellsTheDelegateOnTheMainQueue) {
  struct SizeDelegate : public DAREvuroViewDelegate {
    void videoViewDidChangeVideoSize(RTCNSGLVideoView*, NSSize size) override {
      on_main = MainOperationQueue()->IsCurrent();
      width = size.width;
    }
    bool on_main = false;
    double width = 0;
  };
  auto view = Make(8, 8);
  ASSERT_NE(view, nullptr);
  auto delegate = std::make_shared<SizeDelegate>();
  view->setDelegate(delegate);
  view->setSize(NSSize{320, 180});
  ASSERT_TRUE(MainOperationQueue()->PostTaskAndWait(
      SourceLocation(__FILE__, __LINE__), [] {}));
  EXPECT_TRUE(delegate->on_main);
  EXPECT_EQ(delegate->width, 320);
}

// The shader functions and the other two shadings, in the view's context.
TEST_F(GLVideoViewTest, ShaderFunctionsAndTheNv12AndRgbShadings) {
  auto view = Make(16, 8);
  ASSERT_NE(view, nullptr);
  NSOpenGLContext* context = view->openGLContext();
  CGLLockContext(context->cglContextObj());
  context->makeCurrentContext();
  {
    testing_support::EffectLogCapture log;
    EXPECT_EQ(BuildVideoProgramWithDefaultVertexShader(
                  "#version 150\nout vec4 c;\nvoid main() { c = nope; }\n"),
              0u);
    EXPECT_EQ(log.Count("Shader compile error: "), 1);
  }
  float quad[16];
  QuadVerticesForRotation(270, quad);
  EXPECT_EQ(quad[2], 0);
  EXPECT_EQ(quad[3], 0);
  EXPECT_EQ(quad[14], 1);
  EXPECT_EQ(quad[15], 0);

  // NV12 from an R8 and an RG8 texture gives what I420 gives.
  std::vector<uint8_t> y(16 * 8);
  for (size_t i = 0; i < y.size(); ++i)
    y[i] = static_cast<uint8_t>(40 + i);
  std::vector<uint8_t> u(8 * 4, 90);
  std::vector<uint8_t> v(8 * 4, 170);
  std::vector<uint8_t> uv(8 * 4 * 2);
  for (size_t i = 0; i < u.size(); ++i) {
    uv[2 * i] = u[i];
    uv[2 * i + 1] = v[i];
  }
  GLuint textures[5];
  glGenTextures(5, textures);
  auto upload = [](GLuint texture, GLint internal, GLenum format, int w, int h,
                   const uint8_t* data) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE,
                 data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  };
  upload(textures[0], GL_R8, GL_RED, 16, 8, y.data());
  upload(textures[1], GL_R8, GL_RED, 8, 4, u.data());
  upload(textures[2], GL_R8, GL_RED, 8, 4, v.data());
  upload(textures[3], GL_RG8, GL_RG, 8, 4, uv.data());
  shader_->applyShadingForFrameWithWidth(16, 8, 0, false, textures[0],
                                         textures[1], textures[2]);
  context->flushBuffer();
  const std::vector<uint8_t> i420 = view->presentedImage();
  shader_->applyShadingForFrameWithWidth(16, 8, 0, false, textures[0],
                                         textures[3]);
  context->flushBuffer();
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(), i420), 45.0);

  // RGB: the texture as it is.
  std::vector<uint8_t> rgba(16 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 5) & 0xFF);
  upload(textures[4], GL_RGBA8, GL_RGBA, 16, 8, rgba.data());
  shader_->applyShadingForFrameWithWidth(16, 8, 0, false, textures[4]);
  context->flushBuffer();
  // The view's image is top row first; the quad shows texture row 0 on top.
  EXPECT_GE(testing_support::PsnrRgb(view->presentedImage(), rgba), 45.0);
  glDeleteTextures(5, textures);
  NSOpenGLContext::clearCurrentContext();
  CGLUnlockContext(context->cglContextObj());
}

TEST_F(GLVideoViewTest, PaddedPlanesAreRepackedWithoutAnUnpackRowLength) {
  auto view = Make(8, 8);
  ASSERT_NE(view, nullptr);
  NSOpenGLContext* context = view->openGLContext();
  CGLLockContext(context->cglContextObj());
  context->makeCurrentContext();
  auto cache = RTCI420TextureCache::initWithContext(context);
  auto padded = RTCMutableI420Buffer::initWithWidth(6, 4, 16, 8, 8);
  auto frame = DAREvuroFrame::initWithBuffer(padded, 0, 0);
  cache->uploadFrameToTextures(*frame);
  EXPECT_EQ(cache->planeBufferSize(), 24u);  // sized for the luma plane
  cache->setHasUnpackRowLengthForTesting(false);
  cache->uploadFrameToTextures(*frame);
  EXPECT_EQ(cache->currentTextureSet(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  cache.reset();
  NSOpenGLContext::clearCurrentContext();
  CGLUnlockContext(context->cglContextObj());
}

}  // namespace
}  // namespace vexo
