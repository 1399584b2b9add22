#include "video/capture/camera/video_capture_source_factory.h"

#include "base/engine/not_available.h"

namespace vexo {

VideoCaptureSourceFactory::VideoCaptureSourceFactory(
    const EngineContextRef& engine)
    : engine_(engine) {}

VideoCaptureSourceFactory::~VideoCaptureSourceFactory() = default;

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateCameraSource(const std::string& device_id,
                                              int32_t camera_option,
                                              bool qz_camera) {
  (void)camera_option;
  (void)qz_camera;
  if (device_id.empty())
    return nullptr;
  ReportNotAvailable("VideoCaptureSourceFactory", "CreateCameraSource");
  return nullptr;
}

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateScreenSource(
    const std::shared_ptr<void>& capture_context,
    const vexortc::ScreenCaptureSourceInfo& source,
    const ScreenCaptureParams& params,
    const std::shared_ptr<void>& capture_helper) {
  (void)capture_context;
  (void)source;
  (void)params;
  (void)capture_helper;
  ReportNotAvailable("VideoCaptureSourceFactory", "CreateScreenSource");
  return nullptr;
}

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateKind2Source(const std::string& device_id) {
  (void)device_id;
  return nullptr;
}

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateKind4Source(const std::string& device_id) {
  (void)device_id;
  return nullptr;
}

std::shared_ptr<void> VideoCaptureSourceFactory::GetCaptureHelper() {
  return nullptr;
}

std::vector<VideoCaptureDeviceInfo>
VideoCaptureSourceFactory::ListVideoDevices() {
  ReportNotAvailable("VideoCaptureSourceFactory", "ListVideoDevices");
  return {};
}

int32_t GetVideoDeviceModel(VideoCaptureDeviceDescription* record,
                            const std::string& device_id) {
  (void)record;
  (void)device_id;
  return NotAvailable<int32_t>("VideoCaptureSourceFactory",
                               "GetVideoDeviceModel");
}

}  // namespace vexo
