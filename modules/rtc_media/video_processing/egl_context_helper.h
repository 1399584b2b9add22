// EglContextHelper: the off-screen OpenGL context of an effect engine (and
// of other processors that render off screen on a worker thread of their
// own). It makes the context with a fixed pixel format (double buffer, depth
// 24, 3.2 core profile) and no sharing, makes it current and locks it for
// the worker thread, and releases it.
//
// All operations run on the owner's worker thread. The context is current
// on that thread only between MakeCurrent and ClearCurrent and holds its
// context lock for that span; a MakeCurrent that finds the context already
// current takes no second lock.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EGL_CONTEXT_HELPER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EGL_CONTEXT_HELPER_H_

#include <cstdint>
#include <memory>

#include "modules/rtc_media/video_processing/ns_opengl_context.h"

namespace vexo {

struct EglContextHelper {
  int32_t version = 2;
  bool initialised = false;
  std::shared_ptr<NSOpenGLContext> context;
  std::shared_ptr<NSOpenGLPixelFormat> pixel_format;
  bool locked = false;  // this record holds its context's lock

  // Makes the record {version 2, not initialised} in `holder`.
  static void Create(EglContextHelper** holder);
  // Releases an initialised context, drops what a failed init left and
  // frees the record; `holder` becomes null.
  static void Destroy(EglContextHelper** holder);
  // True when the context is current on the calling thread afterwards (it
  // was already, or it was made current and locked).
  static bool MakeCurrent(EglContextHelper** holder);
  // Clears the current context and drops the context lock.
  static void ClearCurrent(EglContextHelper** holder);
  static int32_t GetVersion(EglContextHelper** holder);
};

// Makes the context; true when a usable one exists afterwards. A second call
// without a release logs and answers false, keeping the first context. No
// context is current afterwards.
bool InitEGLContext(EglContextHelper** holder);
// True when the record was initialised; it then is not.
bool ReleaseEGLContext(EglContextHelper** holder);

// Reads (and so clears) one pending GL error; the location only labels.
uint32_t CheckGLError(const char* file, int32_t line);

// Application-state hooks of the platform; this platform has none: null.
void* CreatePlatformHook(void* owner);
void ReleasePlatformHook(void* hook);

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EGL_CONTEXT_HELPER_H_
