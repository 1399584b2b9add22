#include "video/capture/desktop/display_services.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace vexo {

namespace display_services_internal {

struct Registry {
  std::mutex mutex;
  std::function<std::vector<PlatformScreen>()> screens_override;
  std::vector<std::pair<DisplayReconfigurationCallback, void*>> callbacks;
};
Registry& GetRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// RandR monitors in y-down root coordinates, primary first.
std::vector<PlatformScreen> ReadX11Screens() {
  std::vector<PlatformScreen> screens;
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return screens;
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base)) {
    int count = 0;
    XRRMonitorInfo* monitors =
        XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; monitors && i < count; ++i) {
      PlatformScreen screen;
      screen.number = static_cast<uint32_t>(i + 1);
      screen.x = monitors[i].x;
      screen.y = monitors[i].y;
      screen.width = monitors[i].width;
      screen.height = monitors[i].height;
      screen.backing_scale_factor = 1.0;
      if (monitors[i].primary)
        screens.insert(screens.begin(), screen);
      else
        screens.push_back(screen);
    }
    if (monitors)
      XRRFreeMonitors(monitors);
  }
  if (screens.empty()) {
    // No RandR: the whole root window is the one display.
    PlatformScreen screen;
    screen.number = 1;
    screen.width = DisplayWidth(display, DefaultScreen(display));
    screen.height = DisplayHeight(display, DefaultScreen(display));
    screens.push_back(screen);
  }
  XCloseDisplay(display);
  // To the platform's y-up frame against the primary's bottom edge.
  const double primary_bottom = screens[0].y + screens[0].height;
  for (PlatformScreen& screen : screens)
    screen.y = primary_bottom - (screen.y + screen.height);
  return screens;
}

}  // namespace display_services_internal

std::vector<PlatformScreen> PlatformScreens() {
  std::function<std::vector<PlatformScreen>()> screens;
  {
    auto& registry = display_services_internal::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    screens = registry.screens_override;
  }
  if (screens)
    return screens();
  return display_services_internal::ReadX11Screens();
}

void SetPlatformScreensForTesting(
    std::function<std::vector<PlatformScreen>()> screens) {
  auto& registry = display_services_internal::GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.screens_override = std::move(screens);
}

int32_t RegisterDisplayReconfigurationCallback(
    DisplayReconfigurationCallback callback,
    void* context) {
  if (!callback)
    return -1;
  auto& registry = display_services_internal::GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.callbacks.emplace_back(callback, context);
  return 0;
}

int32_t RemoveDisplayReconfigurationCallback(
    DisplayReconfigurationCallback callback,
    void* context) {
  auto& registry = display_services_internal::GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = std::find(registry.callbacks.begin(), registry.callbacks.end(),
                      std::make_pair(callback, context));
  if (it == registry.callbacks.end())
    return -1;
  registry.callbacks.erase(it);
  return 0;
}

void PostDisplayReconfigurationForTesting(uint32_t display, uint32_t flags) {
  std::vector<std::pair<DisplayReconfigurationCallback, void*>> callbacks;
  {
    auto& registry = display_services_internal::GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    callbacks = registry.callbacks;
  }
  for (const auto& entry : callbacks)
    entry.first(display, flags, entry.second);
}

}  // namespace vexo
