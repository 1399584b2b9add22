#include "modules/rtc_media/video_processing/cgl_context.h"

namespace vexo {

CGLError CGLLockContext(CGLContextObj context) {
  if (!context)
    return kCGLBadContext;
  context->mutex.lock();
  return kCGLNoError;
}

CGLError CGLUnlockContext(CGLContextObj context) {
  if (!context)
    return kCGLBadContext;
  context->mutex.unlock();
  return kCGLNoError;
}

}  // namespace vexo
