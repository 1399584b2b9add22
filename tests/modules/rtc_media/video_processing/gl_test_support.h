// The GL tests' common ground: Mesa's shader disk cache is off in every test
// process (a cached source is reported compiled, hiding compile failures),
// and a fixture that makes the effect context current on the test thread or
// fails the test saying that EGL gave none.
#ifndef TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_TEST_SUPPORT_H_
#define TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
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

constexpr char kNoEglContext[] =
    "EGL gave no OpenGL context: the GL tests need Mesa's surfaceless "
    "platform (Debian packages libegl-mesa0 and libgl1-mesa-dri)";

}  // namespace testing_support
}  // namespace vexo

#endif  // TESTS_MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_TEST_SUPPORT_H_
