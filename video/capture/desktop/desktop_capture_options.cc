#include "video/capture/desktop/desktop_capture_options.h"

#include "video/capture/desktop/full_screen_application_handlers.h"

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

FullScreenDetectorRef::FullScreenDetectorRef(FullScreenWindowDetector* detector)
    : detector_(detector) {
  if (detector_)
    detector_->AddRef();
}

FullScreenDetectorRef::FullScreenDetectorRef(const FullScreenDetectorRef& other)
    : FullScreenDetectorRef(other.detector_) {}

FullScreenDetectorRef& FullScreenDetectorRef::operator=(
    const FullScreenDetectorRef& other) {
  if (other.detector_)
    other.detector_->AddRef();
  if (detector_)
    detector_->Release();
  detector_ = other.detector_;
  return *this;
}

FullScreenDetectorRef::~FullScreenDetectorRef() {
  if (detector_)
    detector_->Release();
}

DesktopCaptureOptions DesktopCaptureOptions::CreateDefault() {
  DesktopCaptureOptions options;
  options.configuration_monitor =
      ConfigurationMonitorRef(new DesktopConfigurationMonitor());
  options.full_screen_window_detector = FullScreenDetectorRef(
      new FullScreenWindowDetector(CreateFullScreenAppHandler));
  return options;
}

}  // namespace vexo
