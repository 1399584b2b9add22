// The GL tests' common ground: Mesa's shader disk cache is off in every test
// process (a cached source is reported compiled, hiding compile failures),
// and a fixture that makes the effect context current on the test thread or
// fails the test saying that EGL gave none.
#ifndef TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_TEST_SUPPORT_H_
#define TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules/rtc_media/video_processing/egl_context_helper.h"

namespace vexo {
namespace testing_support {

// True once MESA_SHADER_CACHE_DISABLE=true is in the environment.
bool MesaShaderCacheDisabled();

class GlContextTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  EglContextHelper* helper_ = nullptr;
};

// One testsrc2 frame as raw `pix_fmt` octets (effect_frames.sh); empty
// with a test failure when ffmpeg fails.
std::vector<uint8_t> MakeTestFrame(int32_t width,
                                   int32_t height,
                                   const char* pix_fmt);
// swscale's RGBA of a raw frame, reading YUV with `matrix` and `range`.
std::vector<uint8_t> SwscaleRgba(const std::vector<uint8_t>& frame,
                                 int32_t width,
                                 int32_t height,
                                 const char* pix_fmt,
                                 const char* matrix,
                                 const char* range);
// A testsrc2 PNG of the size with the alpha (0..1) everywhere, written to a
// new temporary file; its path, empty when ffmpeg failed.
std::string MakeTestPng(int32_t width, int32_t height, double alpha);
// ffmpeg's overlay of `png` at x, y on the yuv420p `frame`.
std::vector<uint8_t> FfmpegOverlay(const std::vector<uint8_t>& frame,
                                   int32_t width,
                                   int32_t height,
                                   const std::string& png,
                                   int32_t x,
                                   int32_t y);
// PSNR in dB of two buffers of `size` octets; 99 for identical data.
double Psnr(const uint8_t* a, const uint8_t* b, size_t size);
// PSNR of the R, G and B octets of two RGBA buffers (alpha left out).
double PsnrRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

constexpr char kNoEglContext[] =
    "EGL gave no OpenGL context: the GL tests need Mesa's surfaceless "
    "platform (Debian packages libegl-mesa0 and libgl1-mesa-dri)";

}  // namespace testing_support
}  // namespace vexo

#endif  // TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_TEST_SUPPORT_H_
