// Source lists and window queries of screen and window sharing.
#ifndef VIDEO_CAPTURE_DESKTOP_WINDOW_LIST_UTILS_H_
#define VIDEO_CAPTURE_DESKTOP_WINDOW_LIST_UTILS_H_

#include "video/capture/desktop/desktop_capturer.h"

namespace vexo {

// Replaces `*sources` by the active displays, the primary first; false with
// the list untouched when the displays cannot be read.
bool GetScreenSourceList(DesktopCapturer::SourceList* sources);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_WINDOW_LIST_UTILS_H_
