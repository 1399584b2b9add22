// The application's video device manager: lists the cameras of the machine
// (through the camera list the video capture layer provides), chooses the
// main stream's camera by device id on the worker queue and reports which
// camera that stream uses. The video manager owns it.
#ifndef ENGINE_VIDEO_MANAGER_VIDEO_DEVICE_MANAGER_H_
#define ENGINE_VIDEO_MANAGER_VIDEO_DEVICE_MANAGER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_video_device_manager.h"

namespace vexo {

class DarEvuroManager;

// What the device manager asks of the video manager.
class VideoDeviceManagerOwner {
 public:
  virtual ~VideoDeviceManagerOwner() = default;
  virtual bool ApplyCameraById(const std::string& device_id) = 0;
  // Empty when the main stream has no camera.
  virtual std::string GetCurrentCameraId() = 0;
};

// The cameras in the platform's order.
using CameraDeviceEnumerator =
    std::function<std::vector<vexortc::VideoDeviceInfo>()>;

// The list text of an enumeration: "{", per device "{name: N, guid: G, vid:
// V, pid: P, transportType: T}" separated by ", ", then "}".
std::string VideoDeviceListText(
    const std::vector<vexortc::VideoDeviceInfo>& devices);

class VideoDeviceManager : public vexortc::IVideoDeviceManager,
                           public LifetimeGuard {
 public:
  // `owner` outlives the manager.
  VideoDeviceManager(const EngineContextRef& engine,
                     VideoDeviceManagerOwner* owner,
                     CameraDeviceEnumerator cameras);
  ~VideoDeviceManager() override;
  VideoDeviceManager(const VideoDeviceManager&) = delete;
  VideoDeviceManager& operator=(const VideoDeviceManager&) = delete;

  vexortc::IDeviceCollection* enumerateVideoCaptureDevices() override;
  int setVideoCaptureDevice(const char* device_id) override;
  int getVideoCaptureDevice(char device_id[vexortc::kDeviceTextSize]) override;

 private:
  EngineContextRef engine_;
  VideoDeviceManagerOwner* owner_;
  CameraDeviceEnumerator cameras_;
};

// The video manager's device manager over the camera list of the video
// manager's track factory.
std::unique_ptr<VideoDeviceManager> CreateVideoDeviceManager(
    const EngineContextRef& engine,
    DarEvuroManager* video_manager);

}  // namespace vexo

#endif  // ENGINE_VIDEO_MANAGER_VIDEO_DEVICE_MANAGER_H_
