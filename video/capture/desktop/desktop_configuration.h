// Snapshots of the displays: their areas in points and pixels, in the
// platform's screen order (primary first), and the monitor that keeps the
// current snapshot up to date across display reconfiguration.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CONFIGURATION_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CONFIGURATION_H_

#include <stdint.h>

#include <vector>

#include "video/capture/desktop/desktop_geometry.h"

namespace vexo {

struct DisplayConfiguration {
  uint32_t id = 0;
  DesktopRect bounds;
  DesktopRect pixel_bounds;
  float dip_to_pixel_scale = 1.0f;
  bool is_builtin = false;
};

struct DesktopConfiguration {
  enum Origin { BottomLeftOrigin = 0, TopLeftOrigin = 1 };

  DesktopRect bounds;
  DesktopRect pixel_bounds;
  float dip_to_pixel_scale = 1.0f;
  std::vector<DisplayConfiguration> displays;

  static DesktopConfiguration GetCurrent(Origin origin);
  // Rectangles, scales and display lists equal (the built-in flag aside).
  bool Equals(const DesktopConfiguration& other) const;
  const DisplayConfiguration* FindDisplayConfigurationById(uint32_t id) const;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CONFIGURATION_H_
