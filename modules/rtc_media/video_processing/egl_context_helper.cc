#include "modules/rtc_media/video_processing/egl_context_helper.h"

#include "base/engine/engine_log.h"
#include "modules/rtc_media/video_processing/effect_core_logger.h"
#include "modules/rtc_media/video_processing/effect_gl.h"

namespace vexo {
namespace {

constexpr char kContextModule[] = "egl_context_helper";

const NSOpenGLPixelFormatAttribute kEffectPixelFormat[] = {
    NSOpenGLPFADoubleBuffer,
    NSOpenGLPFADepthSize,
    24,
    NSOpenGLPFAAllowOfflineRenderers,
    NSOpenGLPFAOpenGLProfile,
    NSOpenGLProfileVersion3_2Core,
    NSOpenGLPFAAllowOfflineRenderers,
    0};

}  // namespace

void EglContextHelper::Create(EglContextHelper** holder) {
  if (holder)
    *holder = new EglContextHelper();
}

void EglContextHelper::Destroy(EglContextHelper** holder) {
  if (!holder || !*holder)
    return;
  EglContextHelper* record = *holder;
  if (record->initialised) {
    if (record->locked)
      ClearCurrent(holder);
    ReleaseEGLContext(holder);
  }
  record->context.reset();
  record->pixel_format.reset();
  delete record;
  *holder = nullptr;
}

bool InitEGLContext(EglContextHelper** holder) {
  if (!holder || !*holder)
    return false;
  EglContextHelper* record = *holder;
  if (record->initialised) {
    EFFECT_LOG(kContextModule, 0,
               "u already have glContext, u need ReleaseEGLContext before "
               "InitEGLContext");
    return false;
  }
  record->pixel_format =
      NSOpenGLPixelFormat::initWithAttributes(kEffectPixelFormat);
  if (!record->pixel_format) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "InitEGLContext", "Media")
        << "No OpenGL pixel format";
  }
  record->context =
      NSOpenGLContext::initWithFormat(record->pixel_format, nullptr);
  if (!record->context)
    return false;
  record->context->makeCurrentContext();
  if (!NSOpenGLContext::currentContext())
    return false;
  NSOpenGLContext::clearCurrentContext();
  record->initialised = true;
  EFFECT_LOG(kContextModule, 0, "initialize success!");
  return true;
}

bool ReleaseEGLContext(EglContextHelper** holder) {
  if (!holder || !*holder || !(*holder)->initialised)
    return false;
  EglContextHelper* record = *holder;
  if (record->locked)
    EglContextHelper::ClearCurrent(holder);
  else
    NSOpenGLContext::clearCurrentContext();
  record->context.reset();
  record->pixel_format.reset();
  record->initialised = false;
  return true;
}

bool EglContextHelper::MakeCurrent(EglContextHelper** holder) {
  if (!holder || !*holder || !(*holder)->context)
    return false;
  EglContextHelper* record = *holder;
  if (NSOpenGLContext::currentContext() == record->context.get())
    return true;
  record->context->makeCurrentContext();
  if (!record->locked) {
    CGLLockContext(record->context->cglContextObj());
    record->locked = true;
  }
  return NSOpenGLContext::currentContext() != nullptr;
}

void EglContextHelper::ClearCurrent(EglContextHelper** holder) {
  NSOpenGLContext::clearCurrentContext();
  if (!holder || !*holder)
    return;
  EglContextHelper* record = *holder;
  if (record->locked && record->context) {
    CGLUnlockContext(record->context->cglContextObj());
    record->locked = false;
  }
}

int32_t EglContextHelper::GetVersion(EglContextHelper** holder) {
  return holder && *holder ? (*holder)->version : 2;
}

uint32_t CheckGLError(const char* /*file*/, int32_t /*line*/) {
  return glGetError();
}

void* CreatePlatformHook(void* /*owner*/) {
  return nullptr;
}

void ReleasePlatformHook(void* /*hook*/) {}

}  // namespace vexo
