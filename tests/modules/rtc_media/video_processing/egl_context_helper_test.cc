#include "modules/rtc_media/video_processing/egl_context_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "modules/rtc_media/video_processing/effect_gl.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/modules/rtc_media/video_processing/gl_test_support.h"

namespace vexo {
namespace {

using testing_support::kNoEglContext;

TEST(EglContextHelperTest, InitLeavesNothingCurrentUntilMakeCurrent) {
  ASSERT_TRUE(testing_support::MesaShaderCacheDisabled());
  testing_support::EffectLogCapture log;
  EglContextHelper* helper = nullptr;
  EglContextHelper::Create(&helper);
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(EglContextHelper::GetVersion(&helper), 2);
  ASSERT_TRUE(InitEGLContext(&helper)) << kNoEglContext;
  EXPECT_EQ(log.Count("initialize success!"), 1);
  EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);

  ASSERT_TRUE(EglContextHelper::MakeCurrent(&helper));
  EXPECT_EQ(NSOpenGLContext::currentContext(), helper->context.get());
  // A core profile of at least 3.2 on desktop OpenGL.
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
  glGetIntegerv(0x821C /* GL_MINOR_VERSION */, &minor);
  EXPECT_GE(major * 10 + minor, 32);
  GLint mask = 0;
  glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &mask);
  EXPECT_NE(mask & 0x1 /* core */, 0);
  // Current already: true, no second lock.
  EXPECT_TRUE(EglContextHelper::MakeCurrent(&helper));

  // A second init without a release keeps the first context.
  auto* first = helper->context.get();
  EXPECT_FALSE(InitEGLContext(&helper));
  EXPECT_EQ(log.Count("u already have glContext"), 1);
  EXPECT_EQ(helper->context.get(), first);

  EglContextHelper::ClearCurrent(&helper);
  EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);
  EXPECT_TRUE(ReleaseEGLContext(&helper));
  EXPECT_FALSE(helper->initialised);
  EXPECT_EQ(helper->context, nullptr);
  // Init after release makes a fresh context.
  ASSERT_TRUE(InitEGLContext(&helper));
  EXPECT_NE(helper->context, nullptr);
  EXPECT_NE(helper->pixel_format, nullptr);
  EglContextHelper::Destroy(&helper);
  EXPECT_EQ(helper, nullptr);
}

TEST(EglContextHelperTest, ReleaseWithoutInitChangesNothing) {
  EglContextHelper* helper = nullptr;
  EglContextHelper::Create(&helper);
  EXPECT_FALSE(ReleaseEGLContext(&helper));
  EXPECT_FALSE(helper->initialised);
  EXPECT_FALSE(EglContextHelper::MakeCurrent(&helper));
  EglContextHelper::Destroy(&helper);
  EXPECT_EQ(helper, nullptr);
  EglContextHelper::Destroy(&helper);  // null holder: nothing
}

TEST(EglContextHelperTest, ContextLockKeepsOtherThreadsOut) {
  EglContextHelper* helper = nullptr;
  EglContextHelper::Create(&helper);
  ASSERT_TRUE(InitEGLContext(&helper)) << kNoEglContext;
  ASSERT_TRUE(EglContextHelper::MakeCurrent(&helper));
  CGLContextObj lock = helper->context->cglContextObj();
  std::atomic<bool> entered{false};
  std::thread other([&] {
    CGLLockContext(lock);
    entered = true;
    CGLUnlockContext(lock);
  });
  // The other thread cannot take the lock while this thread holds it; it
  // enters only after ClearCurrent dropped it.
  EXPECT_FALSE(entered.load());
  EglContextHelper::ClearCurrent(&helper);
  other.join();
  EXPECT_TRUE(entered.load());
  EglContextHelper::Destroy(&helper);
}

TEST(NSOpenGLPixelFormatTest, UnknownAttributesGiveNoPixelFormat) {
  const NSOpenGLPixelFormatAttribute unknown[] = {777, 0};
  EXPECT_EQ(NSOpenGLPixelFormat::initWithAttributes(unknown), nullptr);
  const NSOpenGLPixelFormatAttribute bad_profile[] = {NSOpenGLPFAOpenGLProfile,
                                                      0x9999, 0};
  EXPECT_EQ(NSOpenGLPixelFormat::initWithAttributes(bad_profile), nullptr);
  EXPECT_EQ(NSOpenGLContext::initWithFormat(nullptr, nullptr), nullptr);
  EXPECT_EQ(CGLLockContext(nullptr), kCGLBadContext);
}

TEST(EglContextHelperTest, CheckGLErrorClearsOnePendingError) {
  EglContextHelper* helper = nullptr;
  EglContextHelper::Create(&helper);
  ASSERT_TRUE(InitEGLContext(&helper)) << kNoEglContext;
  ASSERT_TRUE(EglContextHelper::MakeCurrent(&helper));
  glBindTexture(0x1234, 1);  // not a target: GL_INVALID_ENUM
  EXPECT_EQ(CheckGLError(__FILE__, __LINE__),
            static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(CheckGLError(__FILE__, __LINE__),
            static_cast<uint32_t>(GL_NO_ERROR));
  EXPECT_EQ(CreatePlatformHook(helper), nullptr);
  ReleasePlatformHook(nullptr);
  EglContextHelper::Destroy(&helper);
}

}  // namespace
}  // namespace vexo
