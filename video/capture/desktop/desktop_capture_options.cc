#include "video/capture/desktop/desktop_capture_options.h"

namespace vexo {

ConfigurationMonitorRef::ConfigurationMonitorRef(
    DesktopConfigurationMonitor* monitor)
    : monitor_(monitor) {
  if (monitor_)
    monitor_->AddRef();
}

ConfigurationMonitorRef::ConfigurationMonitorRef(
    const ConfigurationMonitorRef& other)
    : ConfigurationMonitorRef(other.monitor_) {}

ConfigurationMonitorRef& ConfigurationMonitorRef::operator=(
    const ConfigurationMonitorRef& other) {
  if (other.monitor_)
    other.monitor_->AddRef();
  if (monitor_)
    monitor_->Release();
  monitor_ = other.monitor_;
  return *this;
}

ConfigurationMonitorRef::~ConfigurationMonitorRef() {
  if (monitor_)
    monitor_->Release();
}

DesktopCaptureOptions DesktopCaptureOptions::CreateDefault() {
  DesktopCaptureOptions options;
  options.configuration_monitor =
      ConfigurationMonitorRef(new DesktopConfigurationMonitor());
  return options;
}

}  // namespace vexo
