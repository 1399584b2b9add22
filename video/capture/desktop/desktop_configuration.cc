#include "video/capture/desktop/desktop_configuration.h"

#include <cmath>

#include "video/capture/desktop/display_services.h"

namespace vexo {

namespace desktop_configuration_internal {

// floor of the origin, ceil of the far edges.
DesktopRect RectFromFrame(double x, double y, double width, double height) {
  return DesktopRect::MakeLTRB(static_cast<int32_t>(std::floor(x)),
                               static_cast<int32_t>(std::floor(y)),
                               static_cast<int32_t>(std::ceil(x + width)),
                               static_cast<int32_t>(std::ceil(y + height)));
}

bool SameDisplay(const DisplayConfiguration& a, const DisplayConfiguration& b) {
  return a.id == b.id && a.bounds == b.bounds &&
         a.pixel_bounds == b.pixel_bounds &&
         a.dip_to_pixel_scale == b.dip_to_pixel_scale;
}

}  // namespace desktop_configuration_internal

DesktopConfiguration DesktopConfiguration::GetCurrent(Origin origin) {
  using desktop_configuration_internal::RectFromFrame;
  DesktopConfiguration config;
  const std::vector<PlatformScreen> screens = PlatformScreens();
  for (size_t i = 0; i < screens.size(); ++i) {
    const PlatformScreen& screen = screens[i];
    DisplayConfiguration display;
    display.id = screen.number;
    display.bounds =
        RectFromFrame(screen.x, screen.y, screen.width, screen.height);
    if (screen.backing_scale_factor) {
      const double scale = *screen.backing_scale_factor;
      display.dip_to_pixel_scale = static_cast<float>(scale);
      display.pixel_bounds =
          RectFromFrame(screen.x * scale, screen.y * scale,
                        screen.width * scale, screen.height * scale);
    } else {
      display.pixel_bounds = display.bounds;
    }
    display.is_builtin = screen.builtin;
    if (i == 0) {
      config.dip_to_pixel_scale = display.dip_to_pixel_scale;
    } else if (origin == TopLeftOrigin) {
      const DisplayConfiguration& primary = config.displays[0];
      const int32_t b = primary.bounds.bottom;
      display.bounds =
          DesktopRect::MakeLTRB(display.bounds.left, b - display.bounds.bottom,
                                display.bounds.right, b - display.bounds.top);
      const int32_t p = static_cast<int32_t>(
          static_cast<float>(primary.pixel_bounds.bottom) *
          (display.dip_to_pixel_scale / primary.dip_to_pixel_scale));
      display.pixel_bounds = DesktopRect::MakeLTRB(
          display.pixel_bounds.left, p - display.pixel_bounds.bottom,
          display.pixel_bounds.right, p - display.pixel_bounds.top);
    }
    config.displays.push_back(display);
    if (display.dip_to_pixel_scale == config.dip_to_pixel_scale) {
      config.bounds.UnionWith(display.bounds);
      config.pixel_bounds.UnionWith(display.pixel_bounds);
    }
  }
  return config;
}

bool DesktopConfiguration::Equals(const DesktopConfiguration& other) const {
  if (!(bounds == other.bounds && pixel_bounds == other.pixel_bounds &&
        dip_to_pixel_scale == other.dip_to_pixel_scale &&
        displays.size() == other.displays.size())) {
    return false;
  }
  for (size_t i = 0; i < displays.size(); ++i) {
    if (!desktop_configuration_internal::SameDisplay(displays[i],
                                                     other.displays[i])) {
      return false;
    }
  }
  return true;
}

const DisplayConfiguration* DesktopConfiguration::FindDisplayConfigurationById(
    uint32_t id) const {
  for (const DisplayConfiguration& display : displays) {
    if (display.id == id)
      return &display;
  }
  return nullptr;
}

}  // namespace vexo
