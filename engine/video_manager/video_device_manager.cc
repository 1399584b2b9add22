#include "engine/video_manager/video_device_manager.h"

#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_api_params.h"
#include "engine/kit/kit_operation.h"
#include "engine/video_manager/dar_evuro_manager.h"
#include "room/manager/device_collection.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/video_capture_report.h"

namespace vexo {
namespace video_device_manager {

constexpr int32_t kApiEnumerateVideoCaptureDevices = 137;
constexpr int32_t kApiSetVideoCaptureDevice = 138;
constexpr int32_t kApiGetVideoCaptureDevice = 139;

// At most 511 characters and a NUL in a field of 512.
void CopyBounded(char* out, const std::string& text) {
  const size_t n = text.size() < static_cast<size_t>(vexortc::kDeviceTextSize)
                       ? text.size()
                       : static_cast<size_t>(vexortc::kDeviceTextSize);
  std::memcpy(out, text.data(), n);
  if (n < static_cast<size_t>(vexortc::kDeviceTextSize))
    out[n] = '\0';
  out[vexortc::kDeviceTextSize - 1] = '\0';
}

void ReportApiCall(const EngineContextRef& engine,
                   int32_t api_id,
                   const std::string& params) {
  ReportRtcSdkApiCall(engine, KitRoomKey(engine), ApiIdName(api_id), 0, params);
}

}  // namespace video_device_manager

namespace vdm = video_device_manager;

std::string VideoDeviceListText(
    const std::vector<vexortc::VideoDeviceInfo>& devices) {
  std::string text = "{";
  for (size_t i = 0; i < devices.size(); ++i) {
    const vexortc::VideoDeviceInfo& d = devices[i];
    if (i > 0)
      text += ", ";
    text += "{name: ";
    text += d.device_name;
    text += ", guid: ";
    text += d.device_id;
    text += ", vid: " + std::to_string(d.vid);
    text += ", pid: " + std::to_string(d.pid);
    text += ", transportType: " + std::to_string(d.transport_type) + "}";
  }
  text += "}";
  return text;
}

VideoDeviceManager::VideoDeviceManager(const EngineContextRef& engine,
                                       VideoDeviceManagerOwner* owner,
                                       CameraDeviceEnumerator cameras)
    : engine_(engine), owner_(owner), cameras_(std::move(cameras)) {}

VideoDeviceManager::~VideoDeviceManager() {
  // A posted camera choice that runs from here on does nothing; one in
  // progress has returned.
  Invalidate();
}

vexortc::IDeviceCollection* VideoDeviceManager::enumerateVideoCaptureDevices() {
  std::vector<vexortc::VideoDeviceInfo> devices;
  if (cameras_)
    devices = cameras_();
  // Each text is cut to its first 511 characters.
  for (vexortc::VideoDeviceInfo& d : devices) {
    d.device_id[vexortc::kDeviceTextSize - 1] = '\0';
    d.device_name[vexortc::kDeviceTextSize - 1] = '\0';
  }
  auto* collection = new DeviceCollection(devices);
  const std::string list = VideoDeviceListText(devices);
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE,
                   "enumerateVideoCaptureDevices", "Media")
      << "EnumerateVideoCaptureDevices : " << list;
  vdm::ReportApiCall(engine_, vdm::kApiEnumerateVideoCaptureDevices,
                     FormatApiParamString("VideoCaptureDevices", list));
  return collection;
}

int VideoDeviceManager::setVideoCaptureDevice(const char* device_id) {
  const std::string id = device_id ? device_id : "";
  ReportDarEvuroDevice(engine_, id, std::string());
  vdm::ReportApiCall(engine_, vdm::kApiSetVideoCaptureDevice,
                     FormatApiParamString("guid", id));
  if (id.empty())
    return -1;
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (queue) {
    VideoDeviceManagerOwner* owner = owner_;
    queue->PostTask(VEXO_FROM_HERE, Wrap([owner, id] {
                      // The result is not used: an id that names no camera
                      // is the video manager's to handle.
                      owner->ApplyCameraById(id);
                    }));
  }
  return 0;
}

int VideoDeviceManager::getVideoCaptureDevice(
    char device_id[vexortc::kDeviceTextSize]) {
  if (!device_id)
    return -1;
  std::string id;
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (queue) {
    VideoDeviceManagerOwner* owner = owner_;
    // Inline when called on the worker queue; a stopped queue leaves the id
    // empty.
    queue->PostTaskAndWait(VEXO_FROM_HERE, Wrap([owner, &id] {
                             id = owner->GetCurrentCameraId();
                           }));
  }
  vdm::CopyBounded(device_id, id);
  vdm::ReportApiCall(engine_, vdm::kApiGetVideoCaptureDevice,
                     FormatApiParamString("guid", id));
  return 0;
}

std::unique_ptr<VideoDeviceManager> CreateVideoDeviceManager(
    const EngineContextRef& engine,
    DarEvuroManager* video_manager) {
  CameraDeviceEnumerator cameras = [video_manager] {
    return video_manager->ListCameraDevices();
  };
  return std::make_unique<VideoDeviceManager>(engine, video_manager,
                                              std::move(cameras));
}

}  // namespace vexo
