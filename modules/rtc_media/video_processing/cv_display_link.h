// A display link in the shape of CoreVideo's CVDisplayLink: a tick source
// calling its output callback once per display refresh (60 per second) on
// a thread of its own while it runs. There is no display here: the
// display-selection calls are accepted and change nothing. Tests tick a
// link themselves: with manual ticks on, a started link runs no thread and
// CVDisplayLinkTickForTesting calls the callback on the caller's thread.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_CV_DISPLAY_LINK_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_CV_DISPLAY_LINK_H_

#include <cstdint>

#include "modules/rtc_media/video_processing/cgl_context.h"

namespace vexo {

struct CVDisplayLinkImpl;
using CVDisplayLinkRef = CVDisplayLinkImpl*;
using CVDisplayLinkReturn = int32_t;
constexpr CVDisplayLinkReturn kCVDisplayLinkSuccess = 0;
constexpr CVDisplayLinkReturn kCVDisplayLinkError = -6660;

// (link, user context) -> kCVDisplayLinkSuccess.
using CVDisplayLinkOutputCallback = CVDisplayLinkReturn (*)(CVDisplayLinkRef,
                                                            void*);

CVDisplayLinkReturn CVDisplayLinkCreateWithActiveCGDisplays(
    CVDisplayLinkRef* link_out);
CVDisplayLinkReturn CVDisplayLinkSetOutputCallback(
    CVDisplayLinkRef link,
    CVDisplayLinkOutputCallback callback,
    void* user_context);
CVDisplayLinkReturn CVDisplayLinkSetCurrentCGDisplayFromOpenGLContext(
    CVDisplayLinkRef link,
    CGLContextObj context,
    void* pixel_format);
CVDisplayLinkReturn CVDisplayLinkStart(CVDisplayLinkRef link);
CVDisplayLinkReturn CVDisplayLinkStop(CVDisplayLinkRef link);
bool CVDisplayLinkIsRunning(CVDisplayLinkRef link);
// Stops the link (waiting for a tick in progress, unless called from the
// tick itself) and frees it.
void CVDisplayLinkRelease(CVDisplayLinkRef link);

// Process-wide: while on, started links run no thread.
void CVDisplayLinkSetManualTicksForTesting(bool manual);
// One tick of a started link on the calling thread; false when the link is
// not running.
bool CVDisplayLinkTickForTesting(CVDisplayLinkRef link);

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_CV_DISPLAY_LINK_H_
