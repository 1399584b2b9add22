// Source lists and window queries of screen and window sharing.
#ifndef VIDEO_CAPTURE_DESKTOP_WINDOW_LIST_UTILS_H_
#define VIDEO_CAPTURE_DESKTOP_WINDOW_LIST_UTILS_H_

#include <stdint.h>

#include <functional>
#include <optional>
#include <string>

#include "vexortc/vexo_rtc_video_frame.h"
#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/desktop_capturer.h"
#include "video/capture/desktop/desktop_configuration.h"

namespace vexo {

// Replaces `*sources` by the shareable windows: titled windows under their
// titles, and one entry under the application's name for an application
// whose windows found so far have no title. Always false (no caller reads
// it).
bool GetWindowSourceList(DesktopCapturer::SourceList* sources);
// Replaces `*sources` by the active displays, the primary first; false with
// the list untouched when the displays cannot be read.
bool GetScreenSourceList(DesktopCapturer::SourceList* sources);
// Walks the windows front to back until `on_window` answers false; false
// when there is no window list.
bool GetWindowList(const std::function<bool(const CGWindowRecord&)>& on_window,
                   bool ignore_minimized,
                   bool only_zero_layer,
                   bool only_on_screen);

// A window can be shared when its image is at least 2 x 2 pixels and 20
// pixels on one side.
bool IsWindowShareable(const CGWindowRecord& record);

std::string GetWindowTitle(const CGWindowRecord& record);
std::string GetWindowTitle(uint32_t id);
std::string GetWindowOwnerName(const CGWindowRecord& record);
std::string GetWindowOwnerName(uint32_t id);
int32_t GetWindowOwnerPid(const CGWindowRecord& record);
int32_t GetWindowOwnerPid(uint32_t id);
uint32_t GetWindowId(const CGWindowRecord& record);
DesktopRect GetWindowBounds(const CGWindowRecord& record);
DesktopRect GetWindowBounds(uint32_t id);
bool IsWindowOnScreen(const CGWindowRecord& record);
bool IsWindowOnScreen(uint32_t id);
// The window's bounds equal those of one of the displays.
bool IsWindowFullScreen(const DesktopConfiguration& config, uint32_t id);
bool IsWindowValid(uint32_t id);
// Pixels per point of a captured image of `size` of the window.
float GetWindowScaleFactor(uint32_t id, DesktopSize size);
// The icon of the window's application at width x height as premultiplied
// RGBA, or null; the caller releases it.
vexortc::IVideoFrame* GetWindowIcon(uint32_t id, int32_t width, int32_t height);
float GetScaleFactorAtPosition(const DesktopConfiguration& config,
                               DesktopVector position);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_WINDOW_LIST_UTILS_H_
