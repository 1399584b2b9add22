#include "modules/rtc_media/video_processing/gl_shader_drawer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/ns_opengl_context.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                 0, 0, 1, 0, 0, 0, 0, 1};

// A legacy-profile (compatibility) context current on the test thread and
// an RGBA frame buffer of the drawn size to read back.
class GLShaderDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
    const NSOpenGLPixelFormatAttribute attributes[] = {
        NSOpenGLPFAOpenGLProfile, NSOpenGLProfileVersionLegacy, 0};
    format_ = NSOpenGLPixelFormat::initWithAttributes(attributes);
    ASSERT_NE(format_, nullptr) << testing_support::kNoEglContext;
    context_ = NSOpenGLContext::initWithFormat(format_, nullptr);
    ASSERT_NE(context_, nullptr) << testing_support::kNoEglContext;
    context_->makeCurrentContext();
    ASSERT_EQ(NSOpenGLContext::currentContext(), context_.get());
  }

  void TearDown() override {
    if (target_texture_ != 0)
      glDeleteTextures(1, &target_texture_);
    if (framebuffer_ != 0)
      glDeleteFramebuffers(1, &framebuffer_);
    drawer_.reset();
    uploader_.reset();
    NSOpenGLContext::clearCurrentContext();
  }

  // Binds a frame buffer of w x h for the next draw.
  void Target(int32_t w, int32_t h) {
    if (framebuffer_ == 0) {
      glGenFramebuffers(1, &framebuffer_);
      glGenTextures(1, &target_texture_);
    }
    glBindTexture(GL_TEXTURE_2D, target_texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           target_texture_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    width_ = w;
    height_ = h;
  }

  // The drawn image, first row of the source first.
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> rgba(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  uint32_t RgbaTexture(const std::vector<uint8_t>& rgba,
                       int32_t w,
                       int32_t h,
                       GLenum target) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(target, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(target, 0);
    return texture;
  }

  // Uploads an I420 frame of w x h and draws it with `variant`.
  bool DrawI420(const std::vector<uint8_t>& frame,
                int32_t w,
                int32_t h,
                int32_t variant) {
    const uint8_t* y = frame.data();
    const uint8_t* u = y + w * h;
    const uint8_t* v = u + (w / 2) * (h / 2);
    uint32_t textures[3] = {};
    if (!uploader_->UploadI420(y, w, u, w / 2, v, w / 2, w, h, textures))
      return false;
    Target(w, h);
    return drawer_->DrawI420Textures(textures, kIdentity, kIdentity, 0, 0, w, h,
                                     variant);
  }

  std::shared_ptr<NSOpenGLPixelFormat> format_;
  std::shared_ptr<NSOpenGLContext> context_;
  std::unique_ptr<GLShaderDrawer> drawer_ = std::make_unique<GLShaderDrawer>();
  std::unique_ptr<PlaneTextureUploader> uploader_ =
      std::make_unique<PlaneTextureUploader>();
  GLuint framebuffer_ = 0;
  GLuint target_texture_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

struct VariantCase {
  int32_t variant;
  const char* matrix;
  const char* range;
};

// Every colour variant (a fresh drawer each, since a cached program keeps
// its variant) against swscale reading the same planes with the variant's
// matrix and range. The 25 dB floor leaves room for bilinear chroma
// upsampling at testsrc2's sharp colour edges; a wrong matrix or range
// lands far below it.
const VariantCase kVariants[] = {
    {2, "bt601", "pc"}, {3, "bt709", "tv"}, {4, "bt709", "pc"},
    {0, "bt601", "tv"}, {7, "bt601", "tv"},
};

TEST_F(GLShaderDrawerTest, I420VariantsMatchSwscale) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_EQ(frame.size(), static_cast<size_t>(w * h * 3 / 2));
  for (const VariantCase& c : kVariants) {
    SCOPED_TRACE(std::to_string(c.variant) + " " + c.matrix + "/" + c.range);
    drawer_ = std::make_unique<GLShaderDrawer>();
    std::vector<uint8_t> expected =
        testing_support::SwscaleRgba(frame, w, h, "yuv420p", c.matrix, c.range);
    ASSERT_TRUE(DrawI420(frame, w, h, c.variant));
    std::vector<uint8_t> drawn = ReadBack();
    EXPECT_GE(testing_support::PsnrRgb(drawn, expected), 25.0);
    for (size_t i = 3; i < drawn.size(); i += 4)
      ASSERT_EQ(drawn[i], 255) << i;
  }
}

// testsrc2's PSNR is bounded by chroma filtering at its edges, so a small
// error in a matrix or range moves it little. Flat colours leave filtering
// out: every pixel must then equal swscale's within rounding, for each
// variant (black, white, saturated red, green and blue of limited range).
TEST_F(GLShaderDrawerTest, FlatColoursEqualSwscaleInEveryVariant) {
  const int32_t w = 8;
  const int32_t h = 4;
  const uint8_t colours[][3] = {{16, 128, 128},
                                {235, 128, 128},
                                {81, 90, 240},
                                {145, 54, 34},
                                {41, 240, 110}};
  for (const VariantCase& c : kVariants) {
    drawer_ = std::make_unique<GLShaderDrawer>();
    for (const auto& yuv : colours) {
      SCOPED_TRACE(std::to_string(c.variant) + " " + c.matrix + "/" + c.range +
                   " yuv " + std::to_string(yuv[0]) + "," +
                   std::to_string(yuv[1]) + "," + std::to_string(yuv[2]));
      std::vector<uint8_t> frame(w * h, yuv[0]);
      frame.resize(w * h * 5 / 4, yuv[1]);
      frame.resize(w * h * 3 / 2, yuv[2]);
      std::vector<uint8_t> expected = testing_support::SwscaleRgba(
          frame, w, h, "yuv420p", c.matrix, c.range);
      ASSERT_EQ(expected.size(), static_cast<size_t>(w * h * 4));
      ASSERT_TRUE(DrawI420(frame, w, h, c.variant));
      const std::vector<uint8_t> drawn = ReadBack();
      for (size_t i = 0; i < drawn.size(); ++i) {
        if (i % 4 == 3)
          continue;
        ASSERT_LE(std::abs(drawn[i] - expected[i]), 2)
            << "octet " << i << ": " << int{drawn[i]} << " vs "
            << int{expected[i]};
      }
    }
  }
}

TEST_F(GLShaderDrawerTest, NV12VariantsMatchSwscale) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "nv12");
  ASSERT_EQ(frame.size(), static_cast<size_t>(w * h * 3 / 2));
  const uint32_t targets[2] = {GL_TEXTURE_2D, GL_TEXTURE_2D};
  for (const VariantCase& c : kVariants) {
    SCOPED_TRACE(std::to_string(c.variant) + " " + c.matrix + "/" + c.range);
    drawer_ = std::make_unique<GLShaderDrawer>();
    uint32_t textures[2] = {};
    ASSERT_TRUE(uploader_->UploadNV12(frame.data(), w, frame.data() + w * h, w,
                                      w, h, textures));
    Target(w, h);
    ASSERT_TRUE(drawer_->DrawNV12Textures(textures, targets, kIdentity,
                                          kIdentity, 0, 0, w, h, c.variant));
    EXPECT_GE(testing_support::PsnrRgb(
                  ReadBack(), testing_support::SwscaleRgba(frame, w, h, "nv12",
                                                           c.matrix, c.range)),
              25.0);
  }
}

// The program of a kind is built once with the variant of its first draw;
// a later variant is recorded but draws with the cached program.
TEST_F(GLShaderDrawerTest, CachedProgramKeepsItsVariantUntilReleased) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(frame.empty());
  const std::vector<uint8_t> bt709_tv =
      testing_support::SwscaleRgba(frame, w, h, "yuv420p", "bt709", "tv");
  const std::vector<uint8_t> bt601_pc =
      testing_support::SwscaleRgba(frame, w, h, "yuv420p", "bt601", "pc");

  ASSERT_TRUE(DrawI420(frame, w, h, 3));
  const uint32_t program = drawer_->ProgramOf(4);
  ASSERT_NE(program, 0u);
  ASSERT_TRUE(DrawI420(frame, w, h, 2));
  EXPECT_EQ(drawer_->ProgramOf(4), program);
  EXPECT_EQ(drawer_->last_variant(), 2);
  EXPECT_EQ(drawer_->current_kind(), 4);
  std::vector<uint8_t> drawn = ReadBack();
  EXPECT_GE(testing_support::PsnrRgb(drawn, bt709_tv), 25.0);
  EXPECT_LT(testing_support::PsnrRgb(drawn, bt601_pc),
            testing_support::PsnrRgb(drawn, bt709_tv));

  // Released: the next draw builds anew, now with its own variant.
  drawer_->ReleasePrograms();
  EXPECT_EQ(drawer_->ProgramOf(4), 0u);
  EXPECT_FALSE(glIsProgram(program));
  ASSERT_TRUE(DrawI420(frame, w, h, 2));
  EXPECT_NE(drawer_->ProgramOf(4), 0u);
  drawn = ReadBack();
  EXPECT_GE(testing_support::PsnrRgb(drawn, bt601_pc), 25.0);
  EXPECT_LT(testing_support::PsnrRgb(drawn, bt709_tv),
            testing_support::PsnrRgb(drawn, bt601_pc));
}

TEST_F(GLShaderDrawerTest, RgbKindsDrawAsIsSwappedAndFromRectangles) {
  const int32_t w = 33;
  const int32_t h = 17;
  std::vector<uint8_t> rgba = testing_support::MakeTestFrame(w, h, "rgba");
  ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
  for (size_t i = 3; i < rgba.size(); i += 4)
    rgba[i] = 255;

  const uint32_t plain = RgbaTexture(rgba, w, h, GL_TEXTURE_2D);
  Target(w, h);
  ASSERT_TRUE(drawer_->DrawTexture(plain, kIdentity, kIdentity, 0, 0, w, h));
  EXPECT_EQ(ReadBack(), rgba);

  ASSERT_TRUE(
      drawer_->DrawTextureSwapped(plain, kIdentity, kIdentity, 0, 0, w, h));
  std::vector<uint8_t> swapped = rgba;
  for (size_t i = 0; i < swapped.size(); i += 4)
    std::swap(swapped[i], swapped[i + 2]);
  EXPECT_EQ(ReadBack(), swapped);

  const uint32_t rect = RgbaTexture(rgba, w, h, GL_TEXTURE_RECTANGLE);
  ASSERT_TRUE(
      drawer_->DrawRectTexture(rect, kIdentity, kIdentity, 0, 0, w, h, w, h));
  EXPECT_EQ(ReadBack(), rgba);
  EXPECT_EQ(drawer_->current_kind(), 2);

  GLuint textures[2] = {plain, rect};
  glDeleteTextures(2, textures);
}

// The clear colour shows where the quad's viewport does not reach.
TEST_F(GLShaderDrawerTest, ClearColourFillsOutsideTheViewport) {
  const std::vector<uint8_t> white(4 * 4 * 4, 255);
  const uint32_t texture = RgbaTexture(white, 4, 4, GL_TEXTURE_2D);
  Target(8, 4);
  drawer_->SetClearColor(1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(drawer_->DrawTexture(texture, kIdentity, kIdentity, 4, 0, 4, 4));
  const std::vector<uint8_t> drawn = ReadBack();
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t col = 0; col < 8; ++col) {
      const uint8_t* p = &drawn[(row * 8 + col) * 4];
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      EXPECT_EQ(p[0], 255);
      EXPECT_EQ(p[1], col < 4 ? 0 : 255);
      EXPECT_EQ(p[3], 255);
    }
  }
  glDeleteTextures(1, &texture);
}

// Desktop OpenGL has no external images: the call fails and leaves no
// program in the cache.
TEST_F(GLShaderDrawerTest, ExternalImagesAreRefused) {
  Target(4, 4);
  EXPECT_FALSE(drawer_->DrawExternal(1, kIdentity, kIdentity, 0, 0, 4, 4));
  EXPECT_EQ(drawer_->ProgramOf(6), 0u);
}

// A plane whose stride equals its width goes up from the caller's memory;
// a padded one is repacked, and both draw the same picture.
TEST_F(GLShaderDrawerTest, PaddedPlanesAreRepackedTightOnesAreNot) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(frame.empty());
  ASSERT_TRUE(DrawI420(frame, w, h, 2));
  const std::vector<uint8_t> tight = ReadBack();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(uploader_->repack_capacity(i), 1u) << i;

  const int32_t pad = 13;
  const int32_t ys = w + pad;
  const int32_t cs = w / 2 + pad;
  std::vector<uint8_t> y(ys * h, 0xEE);
  std::vector<uint8_t> u(cs * h / 2, 0xEE);
  std::vector<uint8_t> v(cs * h / 2, 0xEE);
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(&y[r * ys], &frame[r * w], w);
  for (int32_t r = 0; r < h / 2; ++r) {
    std::memcpy(&u[r * cs], &frame[w * h + r * (w / 2)], w / 2);
    std::memcpy(&v[r * cs], &frame[w * h * 5 / 4 + r * (w / 2)], w / 2);
  }
  uint32_t textures[3] = {};
  ASSERT_TRUE(uploader_->UploadI420(y.data(), ys, u.data(), cs, v.data(), cs, w,
                                    h, textures));
  EXPECT_EQ(uploader_->repack_capacity(0), static_cast<size_t>(w * h));
  EXPECT_EQ(uploader_->repack_capacity(1), static_cast<size_t>(w * h / 4));
  ASSERT_TRUE(
      drawer_->DrawI420Textures(textures, kIdentity, kIdentity, 0, 0, w, h, 2));
  EXPECT_EQ(ReadBack(), tight);
}

// Odd sizes draw the even part (no read past a row); sizes below 2, missing
// planes and short strides are refused with a log line.
TEST_F(GLShaderDrawerTest, OddAndBadPlaneSizes) {
  const int32_t w = 33;
  const int32_t h = 19;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "yuv420p");
  ASSERT_FALSE(frame.empty());
  // ffmpeg's odd-size planes: chroma (w + 1) / 2 wide.
  const int32_t cw = (w + 1) / 2;
  const int32_t ch = (h + 1) / 2;
  const uint8_t* y = frame.data();
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + cw * ch;
  uint32_t textures[3] = {};
  ASSERT_TRUE(uploader_->UploadI420(y, w, u, cw, v, cw, w, h, textures));
  // The luma plane of stride 33 repacked to 32 wide; the chroma too.
  EXPECT_EQ(uploader_->repack_capacity(0), 32u * 18u);
  EXPECT_EQ(uploader_->repack_capacity(1), 16u * 9u);
  GLint tw = 0;
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(tw, 32);

  testing_support::EffectLogCapture log;
  struct BadCase {
    const char* what;
    const uint8_t* y;
    int32_t y_stride;
    const uint8_t* u;
    int32_t width, height;
  };
  const BadCase cases[] = {
      {"1x1", y, w, u, 1, 1},
      {"0x0", y, w, u, 0, 0},
      {"negative", y, w, u, -4, 4},
      {"no luma", nullptr, w, u, w, h},
      {"no chroma", y, w, nullptr, w, h},
      {"short stride", y, 16, u, w, h},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t out[3] = {7, 7, 7};
    EXPECT_FALSE(uploader_->UploadI420(c.y, c.y_stride, c.u, cw, v, cw, c.width,
                                       c.height, out));
    EXPECT_EQ(out[0], 7u);
    uint32_t out2[2] = {7, 7};
    EXPECT_FALSE(uploader_->UploadNV12(c.y, c.y_stride, c.u, w + 1, c.width,
                                       c.height, out2));
    EXPECT_EQ(out2[0], 7u);
  }
  EXPECT_EQ(log.Count("refused I420 planes"),
            static_cast<int>(sizeof(cases) / sizeof(cases[0])));
  EXPECT_EQ(log.Count("refused NV12 planes"),
            static_cast<int>(sizeof(cases) / sizeof(cases[0])));
}

// A video-range bi-planar pixel buffer bound through the uploader's first
// two textures draws like the same planes uploaded from memory.
TEST_F(GLShaderDrawerTest, BiPlanarPixelBufferBindsBothPlanes) {
  const int32_t w = 62;
  const int32_t h = 36;
  std::vector<uint8_t> frame = testing_support::MakeTestFrame(w, h, "nv12");
  ASSERT_FALSE(frame.empty());
  nbr::CVPixelBufferRef buffer = nullptr;
  ASSERT_EQ(
      nbr::CVPixelBufferCreate(
          nullptr, w, h, nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
          nullptr, &buffer),
      nbr::kCVReturnSuccess);
  nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  auto* yp =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 0));
  auto* uvp =
      static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, 1));
  const size_t ys = nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 0);
  const size_t uvs = nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, 1);
  ASSERT_GT(ys, static_cast<size_t>(w));  // padded rows
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(yp + r * ys, &frame[r * w], w);
  for (int32_t r = 0; r < h / 2; ++r)
    std::memcpy(uvp + r * uvs, &frame[w * h + r * w], w);
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);

  uint32_t names[2] = {};
  ASSERT_TRUE(
      BindIOSurfaceTextures(uploader_.get(), context_.get(), buffer, names));
  EXPECT_EQ(names[0], uploader_->TextureAt(0));
  EXPECT_EQ(names[1], uploader_->TextureAt(1));
  EXPECT_EQ(nbr::CVPixelBufferGetLockCount(buffer), 0);
  const uint32_t targets[2] = {GL_TEXTURE_2D, GL_TEXTURE_2D};
  Target(w, h);
  ASSERT_TRUE(drawer_->DrawNV12Textures(names, targets, kIdentity, kIdentity, 0,
                                        0, w, h, 0));
  const std::vector<uint8_t> bound = ReadBack();
  EXPECT_GE(
      testing_support::PsnrRgb(bound, testing_support::SwscaleRgba(
                                          frame, w, h, "nv12", "bt601", "tv")),
      25.0);

  uint32_t uploaded[2] = {};
  ASSERT_TRUE(uploader_->UploadNV12(frame.data(), w, frame.data() + w * h, w, w,
                                    h, uploaded));
  ASSERT_TRUE(drawer_->DrawNV12Textures(uploaded, targets, kIdentity, kIdentity,
                                        0, 0, w, h, 0));
  EXPECT_EQ(ReadBack(), bound);

  // Other formats, a null buffer and a null context are refused.
  testing_support::EffectLogCapture log;
  nbr::CVPixelBufferRef bgra = nullptr;
  ASSERT_EQ(nbr::CVPixelBufferCreate(
                nullptr, w, h, nbr::kCVPixelFormatType_32BGRA, nullptr, &bgra),
            nbr::kCVReturnSuccess);
  EXPECT_FALSE(
      BindIOSurfaceTextures(uploader_.get(), context_.get(), bgra, names));
  EXPECT_FALSE(
      BindIOSurfaceTextures(uploader_.get(), context_.get(), nullptr, names));
  EXPECT_FALSE(BindIOSurfaceTextures(uploader_.get(), nullptr, buffer, names));
  EXPECT_EQ(log.Count("no bi-planar 4:2:0 pixel buffer"), 3);
  nbr::CVPixelBufferRelease(bgra);
  nbr::CVPixelBufferRelease(buffer);
}

}  // namespace
}  // namespace vexo
