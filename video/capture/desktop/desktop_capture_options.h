// The options from which screen and window capturers are built.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_OPTIONS_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_OPTIONS_H_

#include "video/capture/desktop/desktop_configuration.h"

namespace vexo {

// A counted reference to a DesktopConfigurationMonitor.
class ConfigurationMonitorRef {
 public:
  ConfigurationMonitorRef() = default;
  explicit ConfigurationMonitorRef(DesktopConfigurationMonitor* monitor);
  ConfigurationMonitorRef(const ConfigurationMonitorRef& other);
  ConfigurationMonitorRef& operator=(const ConfigurationMonitorRef& other);
  ~ConfigurationMonitorRef();

  DesktopConfigurationMonitor* get() const { return monitor_; }
  DesktopConfigurationMonitor* operator->() const { return monitor_; }
  explicit operator bool() const { return monitor_ != nullptr; }

 private:
  DesktopConfigurationMonitor* monitor_ = nullptr;
};

struct DesktopCaptureOptions {
  ConfigurationMonitorRef configuration_monitor;
  bool detect_window_moving = true;
  bool use_display_image_capturer = true;
  bool capture_cursor = false;
  int max_width = 1920;
  int max_height = 1080;
  int frame_rate = 15;

  // A new configuration monitor and the defaults above.
  static DesktopCaptureOptions CreateDefault();
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_OPTIONS_H_
