// The platform's display services as the desktop capture code sees them,
// standing in for the screen list and display reconfiguration callbacks of
// the platform: on X11 the displays are the RandR monitors of the display
// DISPLAY names (primary first). X11 has one pixel per point, so every
// screen reports a backing scale of 1.0. Tests replace the screen list
// through a seam and deliver reconfiguration notices themselves.
#ifndef VIDEO_CAPTURE_DESKTOP_DISPLAY_SERVICES_H_
#define VIDEO_CAPTURE_DESKTOP_DISPLAY_SERVICES_H_

#include <stdint.h>

#include <functional>
#include <optional>
#include <vector>

namespace vexo {

// One screen: its number and frame in the platform's y-up coordinates
// (origin at the primary display's bottom-left corner), in points.
struct PlatformScreen {
  uint32_t number = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  // Absent when the screen cannot convert to backing coordinates.
  std::optional<double> backing_scale_factor = 1.0;
  bool builtin = false;
};

// The screens, primary first. Empty without a display.
std::vector<PlatformScreen> PlatformScreens();
// Replaces the screen list for tests; an empty function restores the
// display's.
void SetPlatformScreensForTesting(
    std::function<std::vector<PlatformScreen>()> screens);

// Begin-configuration flag of a reconfiguration notice.
constexpr uint32_t kDisplayBeginConfigurationFlag = 1;

using DisplayReconfigurationCallback = void (*)(uint32_t display,
                                                uint32_t flags,
                                                void* context);
// 0 on success. The callback runs on the display services' event thread.
int32_t RegisterDisplayReconfigurationCallback(
    DisplayReconfigurationCallback callback,
    void* context);
int32_t RemoveDisplayReconfigurationCallback(
    DisplayReconfigurationCallback callback,
    void* context);
// Delivers one notice to every registered callback on the calling thread.
void PostDisplayReconfigurationForTesting(uint32_t display, uint32_t flags);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DISPLAY_SERVICES_H_
