#include "video/capture/camera/video_capture_source_factory.h"

#include <cstdio>
#include <limits>

#include "video/capture/camera/av_foundation.h"
#include "video/capture/camera/dummy_video_capture.h"
#include "video/capture/camera/video_capture_objc.h"

namespace vexo {

const char kFakeVideoCaptureDeviceId[] = "fake_video_capture";

VideoCaptureSourceFactory::VideoCaptureSourceFactory(
    const EngineContextRef& engine)
    : engine_(engine) {}

VideoCaptureSourceFactory::~VideoCaptureSourceFactory() = default;

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateCameraSource(const std::string& device_id,
                                              int32_t /*camera_option*/,
                                              bool /*qz_camera*/) {
  if (device_id.empty())
    return nullptr;
  if (device_id == kFakeVideoCaptureDeviceId)
    return std::make_unique<DummyVideoCapture>();
  return std::make_unique<VideoCaptureObjC>(engine_, device_id);
}

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateScreenSource(
    const std::shared_ptr<void>& /*capture_context*/,
    const vexortc::ScreenCaptureSourceInfo& source,
    const ScreenCaptureParams& params,
    const std::shared_ptr<void>& /*capture_helper*/) {
  return std::make_unique<ScreenCapturePc>(source, params);
}

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateKind2Source(const std::string& /*id*/) {
  return nullptr;
}

std::unique_ptr<VideoCaptureSource>
VideoCaptureSourceFactory::CreateKind4Source(const std::string& /*id*/) {
  return nullptr;
}

std::shared_ptr<void> VideoCaptureSourceFactory::GetCaptureHelper() {
  return nullptr;
}

std::vector<VideoCaptureDeviceInfo>
VideoCaptureSourceFactory::ListVideoDevices() {
  std::vector<VideoCaptureDeviceInfo> list;
  const auto devices = AVCaptureDeviceDevicesWithMediaType(AVMediaType::kVideo);
  for (size_t i = 0; i < devices.size(); ++i) {
    VideoCaptureDeviceInfo info;
    info.kind = i == 0 ? 0 : 2;
    info.device_id = devices[i]->uniqueID();
    info.device_name = devices[i]->localizedName();
    info.vendor_id = ParseVendorId(devices[i]->modelID());
    info.product_id = ParseProductId(devices[i]->modelID());
    info.transport_type = false;
    list.push_back(info);
  }
  return list;
}

int64_t ParseNumberAfter(const std::string& text, const std::string& key) {
  if (text.empty() || key.empty())
    return 0;
  const size_t at = text.find(key);
  if (at == std::string::npos)
    return 0;
  int64_t value = 0;
  bool any = false;
  for (size_t i = at + key.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9')
      break;
    const int digit = c - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return 0;
    value = value * 10 + digit;
    any = true;
  }
  return any ? value : 0;
}

int64_t ParseVendorId(const std::string& model_id) {
  return model_id.empty() ? 0 : ParseNumberAfter(model_id, "VendorID_");
}

int64_t ParseProductId(const std::string& model_id) {
  return model_id.empty() ? 0 : ParseNumberAfter(model_id, "ProductID_");
}

int32_t GetVideoDeviceModel(VideoCaptureDeviceDescription* record,
                            const std::string& device_id) {
  for (const auto& device :
       AVCaptureDeviceDevicesWithMediaType(AVMediaType::kVideo)) {
    if (device->uniqueID() != device_id)
      continue;
    const std::string& model_id = device->modelID();
    char text[64];
    std::snprintf(text, sizeof(text), "%04llX_%llX ",
                  static_cast<unsigned long long>(ParseVendorId(model_id)),
                  static_cast<unsigned long long>(ParseProductId(model_id)));
    if (record)
      record->model = text[0] != '\0' ? std::string(text) : model_id;
    return 0;
  }
  return -1;
}

}  // namespace vexo
