#include "video/capture/desktop/desktop_configuration_monitor.h"

#include "base/engine/engine_log.h"
#include "video/capture/desktop/display_services.h"

namespace vexo {

DesktopConfigurationMonitor::DesktopConfigurationMonitor() {
  const int32_t error =
      RegisterDisplayReconfigurationCallback(DisplaysReconfigured, this);
  if (error != 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "ScreenCapture")
        << "CGDisplayRegisterReconfigurationCallback error:" << error;
  }
  std::lock_guard<std::recursive_mutex> lock(lock_);
  desktop_configuration_ =
      DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
}

DesktopConfigurationMonitor::~DesktopConfigurationMonitor() {
  const int32_t error =
      RemoveDisplayReconfigurationCallback(DisplaysReconfigured, this);
  if (error != 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "ScreenCapture")
        << "CGDisplayRemoveReconfigurationCallback " << error;
  }
}

void DesktopConfigurationMonitor::AddRef() {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

bool DesktopConfigurationMonitor::Release() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return false;
  }
  return true;
}

DesktopConfiguration DesktopConfigurationMonitor::desktop_configuration() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return desktop_configuration_;
}

void DesktopConfigurationMonitor::DisplaysReconfigured(uint32_t display,
                                                       uint32_t flags,
                                                       void* context) {
  static_cast<DesktopConfigurationMonitor*>(context)->OnDisplaysReconfigured(
      display, flags);
}

void DesktopConfigurationMonitor::OnDisplaysReconfigured(uint32_t display,
                                                         uint32_t flags) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "DisplaysReconfigured",
                   "ScreenCapture")
      << "DisplaysReconfigured: "
      << "DisplayID " << display << "; ChangeSummaryFlags " << flags;
  if (flags & kDisplayBeginConfigurationFlag) {
    reconfiguring_displays_.insert(display);
    return;
  }
  reconfiguring_displays_.erase(display);
  if (reconfiguring_displays_.empty()) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    desktop_configuration_ =
        DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
  }
}

}  // namespace vexo
