#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

#include <cstdlib>
#include <cstring>

namespace vexo {
namespace testing_support {
namespace {

// Before main, so before any EGL display opens.
const bool kShaderCacheOff =
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

}  // namespace

bool MesaShaderCacheDisabled() {
  const char* value = std::getenv("MESA_SHADER_CACHE_DISABLE");
  return kShaderCacheOff && value && std::strcmp(value, "true") == 0;
}

void GlContextTest::SetUp() {
  ASSERT_TRUE(MesaShaderCacheDisabled());
  EglContextHelper::Create(&helper_);
  ASSERT_TRUE(InitEGLContext(&helper_)) << kNoEglContext;
  ASSERT_TRUE(EglContextHelper::MakeCurrent(&helper_)) << kNoEglContext;
}

void GlContextTest::TearDown() {
  if (helper_) {
    EglContextHelper::ClearCurrent(&helper_);
    EglContextHelper::Destroy(&helper_);
  }
}

}  // namespace testing_support
}  // namespace vexo
