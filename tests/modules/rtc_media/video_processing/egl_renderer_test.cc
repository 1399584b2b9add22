#include "modules/rtc_media/video_processing/egl_renderer.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/rtc_media/video_processing/effect_gl.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

class EglRendererTest : public testing_support::GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    if (HasFatalFailure())
      return;
    renderer_.Init(EglContextHelper::GetVersion(&helper_));
  }
  void TearDown() override {
    for (uint32_t& texture : textures_)
      renderer_.DeleteTexture(&texture);
    renderer_.Release();
    GlContextTest::TearDown();
  }
  uint32_t NewTexture() {
    textures_.push_back(renderer_.CreateTexture(
        GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE));
    return textures_.back();
  }
  // Draws the selected conversion into a new RGBA texture of the source's
  // size with the frame path's flips (vertical flip of both the quad and the
  // texture coordinates, which keeps rows in memory order) and reads it back.
  std::vector<uint8_t> Convert(uint32_t t1,
                               uint32_t t2,
                               uint32_t t3,
                               int32_t width,
                               int32_t height,
                               int32_t* result) {
    uint32_t target = NewTexture();
    renderer_.UpdateTexture(target, nullptr, width, height, kEffectFormatRgba);
    renderer_.SetTransform(false, true, 0, 1);
    glViewport(0, 0, width, height);
    *result = renderer_.DrawConversion(t1, t2, t3, width, height, target, width,
                                       height, true);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(renderer_.ReadTexture(target, rgba.data(), width, height,
                                    kEffectFormatRgba),
              0);
    return rgba;
  }

  EglRenderer renderer_;
  std::vector<uint32_t> textures_;
};

TEST_F(EglRendererTest, SelectProgramCompilesOncePerPair) {
  renderer_.SelectProgram(3, 1);
  EXPECT_GT(renderer_.conversion_program(), 0);
  renderer_.SelectProgram(3, 1);
  EXPECT_EQ(renderer_.program_compile_count(), 1);
  renderer_.SelectProgram(6, 1);
  renderer_.SelectProgram(3, 1);
  EXPECT_EQ(renderer_.program_compile_count(), 3);
  // A pair without a row keeps the program.
  const int32_t kept = renderer_.conversion_program();
  renderer_.SelectProgram(3, 7);
  EXPECT_EQ(renderer_.conversion_program(), kept);
  EXPECT_EQ(renderer_.program_compile_count(), 3);
}

TEST_F(EglRendererTest, EveryTableProgramCompilesExceptTheExternalSampler) {
  testing_support::EffectLogCapture log;
  const int32_t pairs[][2] = {{3, 1}, {4, 1}, {2, 1}, {5, 1}, {6, 1},
                              {7, 1}, {1, 1}, {9, 1}, {1, 7}, {1, 6}};
  for (const auto& pair : pairs) {
    renderer_.SelectProgram(pair[0], pair[1]);
    EXPECT_GT(renderer_.conversion_program(), 0) << pair[0] << "," << pair[1];
  }
  EXPECT_EQ(log.Count("compile failed"), 0);
  // Desktop OpenGL has no external-image sampler: the compile fails, is
  // logged, and draws return -1.
  renderer_.SelectProgram(8, 1);
  EXPECT_EQ(renderer_.conversion_program(), 0);
  EXPECT_EQ(log.Count("compile failed: \n"), 1);
  uint32_t texture = NewTexture();
  renderer_.UpdateTexture(texture, nullptr, 8, 8, kEffectFormatRgba);
  EXPECT_EQ(renderer_.DrawConversion(texture, 0, 0, 8, 8, 0, 8, 8, false), -1);
}

TEST(EglRendererScaleTest, ScaleModesFitStretchOrFill) {
  struct ScaleCase {
    int32_t source_w, source_h, target_w, target_h, rotation, mode;
    bool flip_x, flip_y;
    float sx, sy;
  };
  // Wide source 1280x720 into a square target: r = 16/9.
  const ScaleCase cases[] = {
      {1280, 720, 720, 720, 0, 1, false, false, 1, 9.f / 16},  // fit
      {1280, 720, 720, 720, 0, 2, false, false, 1, 1},         // stretch
      {1280, 720, 720, 720, 0, 0, false, false, 16.f / 9, 1},  // fill
      {720, 1280, 720, 720, 0, 1, false, false, 9.f / 16, 1},
      {720, 1280, 720, 720, 0, 0, false, false, 1, 16.f / 9},
      // Rotation 90 inverts the source aspect: 1280x720 behaves as 720x1280.
      {1280, 720, 720, 720, 90, 1, false, false, 9.f / 16, 1},
      {1280, 720, 720, 720, 270, 0, false, false, 1, 16.f / 9},
      {1280, 720, 1280, 720, 0, 1, true, true, -1, -1},
      {1280, 720, 1280, 720, 180, 1, true, false, -1, 1},
  };
  for (const ScaleCase& c : cases) {
    EglRenderer renderer;
    renderer.SetTransform(c.flip_x, c.flip_y, c.rotation, c.mode);
    // Without a program the draw fails after storing the sizes.
    EXPECT_EQ(renderer.DrawConversion(1, 0, 0, c.source_w, c.source_h, 0,
                                      c.target_w, c.target_h, false),
              -1);
    auto scale = renderer.VertexScale();
    EXPECT_NEAR(scale[0], c.sx, 1e-5)
        << c.source_w << "x" << c.source_h << " rot " << c.rotation << " mode "
        << c.mode;
    EXPECT_NEAR(scale[1], c.sy, 1e-5)
        << c.source_w << "x" << c.source_h << " rot " << c.rotation << " mode "
        << c.mode;
  }
  EglRenderer renderer;
  EXPECT_EQ(renderer.DrawConversion(0, 0, 0, 8, 8, 0, 8, 8, false), -1);
  EXPECT_EQ(renderer.DrawConversion(1, 0, 0, 0, 8, 0, 8, 8, false), -1);
  EXPECT_EQ(renderer.DrawConversion(1, 0, 0, 8, 8, 0, 8, 0, false), -1);
}

TEST(EglRendererScaleTest, BackgroundMatrixCropsTheWiderSide) {
  struct MatrixCase {
    int32_t image_w, image_h, output_w, output_h, rotation;
    std::vector<float> expected;  // row-major 4 x 4
  };
  const MatrixCase cases[] = {
      // Same aspect: identity.
      {1920,
       1080,
       1280,
       720,
       0,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // 4:3 picture behind 16:9 output: y scaled by (4/3)/(16/9) = 0.75.
      {640,
       480,
       1280,
       720,
       0,
       {1, 0, 0, 0, 0, 0.75f, 0.125f, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // Portrait picture behind a square output: y scaled by 0.5.
      {500,
       1000,
       720,
       720,
       0,
       {1, 0, 0, 0, 0, 0.5f, 0.25f, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // Wide picture behind a square output: x scaled by 0.5.
      {1000,
       500,
       720,
       720,
       0,
       {0.5f, 0, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // Rotation 90 makes the output 720:1280; cos 0, sin -1: T rows
      // (0, -1, 1, 0), (1, 0, 0, 0); the picture's aspect equals it.
      {720,
       1280,
       1280,
       720,
       90,
       {0, -1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const MatrixCase& c : cases) {
    EglRenderer renderer;
    renderer.SetBackgroundMatrix(c.image_w, c.image_h, c.output_w, c.output_h,
                                 c.rotation);
    const auto& m = renderer.background_matrix();
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(m[i], c.expected[i], 1e-5)
          << c.image_w << "x" << c.image_h << " rot " << c.rotation
          << " element " << i;
    }
  }
}

TEST_F(EglRendererTest, StorageIsAllocatedOncePerSizeAndFormat) {
  uint32_t texture = NewTexture();
  std::vector<uint8_t> pixels(16 * 8 * 4, 7);
  EXPECT_EQ(renderer_.UpdateTexture(texture, pixels.data(), 16, 8, 1), 0);
  EXPECT_EQ(renderer_.UpdateTexture(texture, pixels.data(), 16, 8, 1), 0);
  EXPECT_EQ(renderer_.storage_allocations(), 1);
  EXPECT_EQ(renderer_.UpdateTexture(texture, pixels.data(), 8, 8, 1), 0);
  EXPECT_EQ(renderer_.storage_allocations(), 2);
  // The name is forgotten with the texture: a reused name allocates again.
  uint32_t copy = texture;
  EXPECT_EQ(renderer_.DeleteTexture(&texture), 0);
  EXPECT_EQ(texture, 0u);
  EXPECT_EQ(renderer_.DeleteTexture(&texture), -1);
  textures_.back() = 0;
  uint32_t again = NewTexture();
  EXPECT_EQ(renderer_.UpdateTexture(again, pixels.data(), 8, 8, 1), 0);
  EXPECT_EQ(renderer_.storage_allocations(), 3);
  (void)copy;
  // Unknown format codes and bad sizes are refused.
  testing_support::EffectLogCapture log;
  EXPECT_EQ(renderer_.UpdateTexture(again, pixels.data(), 8, 8, 12), -1);
  EXPECT_EQ(renderer_.UpdateTexture(again, pixels.data(), 0, 8, 1), -1);
  EXPECT_EQ(renderer_.UpdateTexture(again, pixels.data(), 1, 8, 5), -1);
  EXPECT_EQ(log.Count("UpdateTexture refused"), 3);
}

TEST_F(EglRendererTest, TargetZeroDrawsIntoTheBoundFramebuffer) {
  const int32_t w = 6;
  const int32_t h = 4;
  std::vector<uint8_t> bgra(w * h * 4);
  for (size_t i = 0; i < bgra.size(); ++i)
    bgra[i] = static_cast<uint8_t>(i * 5);
  uint32_t source = NewTexture();
  renderer_.UpdateTexture(source, bgra.data(), w, h, kEffectFormatBgra);
  uint32_t target = NewTexture();
  renderer_.UpdateTexture(target, nullptr, w, h, kEffectFormatRgba);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         target, 0);
  glViewport(0, 0, w, h);
  renderer_.SelectProgram(kEffectFormatBgra, 1);
  renderer_.SetTransform(false, true, 0, 1);
  EXPECT_EQ(renderer_.DrawConversion(source, 0, 0, w, h, 0, w, h, true), 0);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);
  std::vector<uint8_t> rgba(w * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int i = 0; i < w * h; ++i) {
    EXPECT_EQ(rgba[i * 4 + 0], bgra[i * 4 + 2]) << i;
    EXPECT_EQ(rgba[i * 4 + 2], bgra[i * 4 + 0]) << i;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

// Each input format converted on the GPU against swscale's RGBA of the same
// testsrc2 frame. GPU filtering is not swscale's: the 25 dB floor of the YUV
// formats leaves room for the chroma upsampling at testsrc2's sharp colour
// edges (bilinear here, swscale's own filter there; measured 26 to 28 dB on
// these small frames); the packed RGB formats must match up to rounding.
TEST_F(EglRendererTest, ConversionsToRgbaMatchSwscale) {
  struct ConversionCase {
    const char* pix_fmt;
    int32_t format;
    int32_t width, height;
    int32_t matrix;  // 1 BT.709, 2 BT.601
    const char* ffmpeg_matrix;
    double floor_db;
  };
  const ConversionCase cases[] = {
      {"rgba", kEffectFormatRgba, 33, 17, 2, "bt601", 60},
      {"bgra", kEffectFormatBgra, 33, 17, 2, "bt601", 60},
      {"rgb24", kEffectFormatRgb, 33, 17, 2, "bt601", 60},
      {"bgr24", kEffectFormatBgr, 33, 17, 2, "bt601", 60},
      {"yuv420p", kEffectFormatI420, 64, 36, 2, "bt601", 25},
      {"yuv420p", kEffectFormatI420, 64, 36, 1, "bt709", 25},
      {"nv12", kEffectFormatNv12, 64, 36, 2, "bt601", 25},
      {"nv12", kEffectFormatNv12, 96, 54, 1, "bt709", 25},
      {"yuyv422", kEffectFormatYuyv, 64, 36, 2, "bt601", 25},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(std::string(c.pix_fmt) + " " + c.ffmpeg_matrix + " " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<uint8_t> frame =
        testing_support::MakeTestFrame(c.width, c.height, c.pix_fmt);
    ASSERT_FALSE(frame.empty());
    std::vector<uint8_t> expected = testing_support::SwscaleRgba(
        frame, c.width, c.height, c.pix_fmt, c.ffmpeg_matrix, "tv");
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.width) * c.height * 4);
    renderer_.SelectProgram(c.format, 1);
    renderer_.SetColorSpace(1, c.matrix);
    const int32_t w = c.width;
    const int32_t h = c.height;
    uint32_t t1 = NewTexture();
    uint32_t t2 = 0;
    uint32_t t3 = 0;
    if (c.format == kEffectFormatI420) {
      t2 = NewTexture();
      t3 = NewTexture();
      renderer_.UpdateTexture(t1, frame.data(), w, h, kEffectFormatPlane8);
      renderer_.UpdateTexture(t2, frame.data() + w * h, w / 2, h / 2,
                              kEffectFormatPlane8);
      renderer_.UpdateTexture(t3, frame.data() + w * h + (w / 2) * (h / 2),
                              w / 2, h / 2, kEffectFormatPlane8);
    } else if (c.format == kEffectFormatNv12) {
      t2 = NewTexture();
      renderer_.UpdateTexture(t1, frame.data(), w, h, kEffectFormatPlane8);
      renderer_.UpdateTexture(t2, frame.data() + w * h, w / 2, h / 2,
                              kEffectFormatPlane88);
    } else {
      renderer_.UpdateTexture(t1, frame.data(), w, h, c.format);
    }
    int32_t result = -1;
    std::vector<uint8_t> rgba = Convert(t1, t2, t3, w, h, &result);
    EXPECT_EQ(result, 0);
    const double psnr = testing_support::PsnrRgb(rgba, expected);
    EXPECT_GE(psnr, c.floor_db);
    // Alpha is opaque everywhere.
    for (size_t i = 3; i < rgba.size(); i += 4)
      ASSERT_EQ(rgba[i], 255) << i;
  }
}

// RGBA into the packed one-channel NV12 and I420 layouts, against libyuv's
// BT.601 limited-range ABGRToNV12 / ABGRToI420 of the same pixels. The GPU
// takes one source pixel per chroma sample where libyuv averages 2 x 2, and
// the I420 layout samples half a chroma row off centre: the chroma floors
// (NV12 30 dB, I420 26 dB) leave room for that.
TEST_F(EglRendererTest, PackedYuvTargetsMatchLibyuv) {
  const int32_t w = 64;
  const int32_t h = 36;
  std::vector<uint8_t> rgba = testing_support::MakeTestFrame(w, h, "rgba");
  ASSERT_EQ(rgba.size(), static_cast<size_t>(w * h * 4));
  uint32_t source = NewTexture();
  renderer_.UpdateTexture(source, rgba.data(), w, h, kEffectFormatRgba);
  const size_t y_size = static_cast<size_t>(w) * h;
  for (int32_t format : {kEffectFormatNv12, kEffectFormatI420}) {
    SCOPED_TRACE(format == kEffectFormatNv12 ? "NV12" : "I420");
    const double chroma_floor = format == kEffectFormatNv12 ? 30 : 26;
    std::vector<uint8_t> expected(y_size * 3 / 2);
    if (format == kEffectFormatNv12) {
      libyuv::ABGRToNV12(rgba.data(), w * 4, expected.data(), w,
                         expected.data() + y_size, w, w, h);
    } else {
      libyuv::ABGRToI420(rgba.data(), w * 4, expected.data(), w,
                         expected.data() + y_size, w / 2,
                         expected.data() + y_size * 5 / 4, w / 2, w, h);
    }
    uint32_t target = NewTexture();
    renderer_.UpdateTexture(target, nullptr, w, h, format);
    renderer_.SelectProgram(1, format);
    renderer_.SetColorSpace(1, 2);
    renderer_.SetTransform(false, true, 0, 2);
    renderer_.SetPackedViewport(true);
    EXPECT_EQ(renderer_.DrawConversion(source, 0, 0, w, h, target, w, h, true),
              0);
    renderer_.SetPackedViewport(false);
    std::vector<uint8_t> packed(y_size * 3 / 2);
    EXPECT_EQ(renderer_.ReadTexture(target, packed.data(), w, h, format), 0);
    EXPECT_GE(testing_support::Psnr(packed.data(), expected.data(), y_size),
              40);
    EXPECT_GE(testing_support::Psnr(packed.data() + y_size,
                                    expected.data() + y_size, y_size / 2),
              chroma_floor);
  }
}

TEST_F(EglRendererTest, SolidMatteKeepsThePersonOverTheColour) {
  const int32_t w = 8;
  const int32_t h = 4;
  std::vector<uint8_t> person(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    person[i * 4 + 0] = 200;
    person[i * 4 + 1] = 100;
    person[i * 4 + 2] = 50;
    person[i * 4 + 3] = 255;
  }
  std::vector<uint8_t> mask(w * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w / 2; ++x)
      mask[y * w + x] = 255;
  }
  uint32_t staging = NewTexture();
  renderer_.UpdateTexture(staging, person.data(), w, h, kEffectFormatRgba);
  uint32_t mask_texture = NewTexture();
  renderer_.UpdateTexture(mask_texture, mask.data(), w, h, kEffectFormatPlane8);
  uint32_t target = NewTexture();
  renderer_.UpdateTexture(target, nullptr, w, h, kEffectFormatRgba);
  EXPECT_EQ(renderer_.DrawMatting(staging, mask_texture, 0, target), -1)
      << "no blend program yet";
  renderer_.UseSolidBackground(0, 1, 0);
  glViewport(0, 0, w, h);
  EXPECT_EQ(renderer_.DrawMatting(staging, mask_texture, 0, target), 0);
  std::vector<uint8_t> out(w * h * 4);
  ASSERT_EQ(renderer_.ReadTexture(target, out.data(), w, h, 1), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &out[(y * w + x) * 4];
      if (x < w / 2) {
        EXPECT_EQ(p[0], 200);
        EXPECT_EQ(p[1], 100);
        EXPECT_EQ(p[2], 50);
      } else {
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 255);
        EXPECT_EQ(p[2], 0);
      }
    }
  }
  EXPECT_EQ(renderer_.DrawMatting(0, mask_texture, 0, target), -1);
  EXPECT_EQ(renderer_.DrawMatting(staging, mask_texture, 0, 0), -1);
}

}  // namespace
}  // namespace vexo
