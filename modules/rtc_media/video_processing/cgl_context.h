// The CGL context lock of the off-screen contexts (ns_opengl_context.h):
// CGLLockContext and CGLUnlockContext take and drop a mutex of the context,
// so that threads that lock the same context use it one at a time.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_CGL_CONTEXT_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_CGL_CONTEXT_H_

#include <cstdint>
#include <mutex>

namespace vexo {

struct CGLContextLock {
  std::recursive_mutex mutex;
};
using CGLContextObj = CGLContextLock*;
using CGLError = int32_t;

constexpr CGLError kCGLNoError = 0;
constexpr CGLError kCGLBadContext = 10006;

// Blocks until the calling thread holds the context's lock.
CGLError CGLLockContext(CGLContextObj context);
// Drops one hold of the calling thread.
CGLError CGLUnlockContext(CGLContextObj context);

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_CGL_CONTEXT_H_
