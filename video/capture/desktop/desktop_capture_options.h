// The options from which screen and window capturers are built.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_OPTIONS_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_OPTIONS_H_

#include "video/capture/desktop/desktop_configuration_monitor.h"
#include "video/capture/desktop/full_screen_window_detector.h"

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

// A counted reference to a FullScreenWindowDetector.
class FullScreenDetectorRef {
 public:
  FullScreenDetectorRef() = default;
  explicit FullScreenDetectorRef(FullScreenWindowDetector* detector);
  FullScreenDetectorRef(const FullScreenDetectorRef& other);
  FullScreenDetectorRef& operator=(const FullScreenDetectorRef& other);
  ~FullScreenDetectorRef();

  FullScreenWindowDetector* get() const { return detector_; }
  FullScreenWindowDetector* operator->() const { return detector_; }
  explicit operator bool() const { return detector_ != nullptr; }

 private:
  FullScreenWindowDetector* detector_ = nullptr;
};

struct DesktopCaptureOptions {
  ConfigurationMonitorRef configuration_monitor;
  FullScreenDetectorRef full_screen_window_detector;
  bool detect_window_moving = true;
  bool use_display_image_capturer = true;
  bool capture_cursor = false;
  int max_width = 1920;
  int max_height = 1080;
  int frame_rate = 15;

  // A new configuration monitor, a new full-screen window detector and the
  // defaults above.
  static DesktopCaptureOptions CreateDefault();
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CAPTURE_OPTIONS_H_
