// Keeps the current display configuration up to date across display
// reconfiguration.
#ifndef VIDEO_CAPTURE_DESKTOP_DESKTOP_CONFIGURATION_MONITOR_H_
#define VIDEO_CAPTURE_DESKTOP_DESKTOP_CONFIGURATION_MONITOR_H_

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <set>

#include "video/capture/desktop/desktop_configuration.h"

namespace vexo {

// Keeps the current configuration; a new snapshot is taken once every
// display that began reconfiguring has finished. Reference-counted: the
// last Release deletes it.
class DesktopConfigurationMonitor {
 public:
  DesktopConfigurationMonitor();

  void AddRef();
  // Answers whether references remain.
  bool Release();

  DesktopConfiguration desktop_configuration();

  // The platform's reconfiguration notice; `context` is the monitor.
  static void DisplaysReconfigured(uint32_t display,
                                   uint32_t flags,
                                   void* context);

 private:
  ~DesktopConfigurationMonitor();
  void OnDisplaysReconfigured(uint32_t display, uint32_t flags);

  std::atomic<int32_t> ref_count_{0};
  std::recursive_mutex lock_;
  DesktopConfiguration desktop_configuration_;
  std::set<uint32_t> reconfiguring_displays_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_DESKTOP_CONFIGURATION_MONITOR_H_
