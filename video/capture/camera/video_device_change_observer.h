// Watches for cameras being connected and disconnected and tells a listener
// (the engine's video manager) with device type 3 and state 10 (added) or
// 11 (removed). Devices of other media types are not reported.
#ifndef VIDEO_CAPTURE_CAMERA_VIDEO_DEVICE_CHANGE_OBSERVER_H_
#define VIDEO_CAPTURE_CAMERA_VIDEO_DEVICE_CHANGE_OBSERVER_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

struct NSNotification;

constexpr int32_t kVideoCaptureDeviceType = 3;
constexpr int32_t kVideoDeviceStateAdded = 10;
constexpr int32_t kVideoDeviceStateRemoved = 11;

class VideoDeviceChangeListener {
 public:
  virtual ~VideoDeviceChangeListener() = default;
  virtual void OnVideoDeviceStateChanged(const std::string& device_id,
                                         int32_t device_type,
                                         int32_t device_state) = 0;
};

class VideoDeviceChangeObserver {
 public:
  explicit VideoDeviceChangeObserver(VideoDeviceChangeListener* listener);
  ~VideoDeviceChangeObserver();

  VideoDeviceChangeObserver(const VideoDeviceChangeObserver&) = delete;
  VideoDeviceChangeObserver& operator=(const VideoDeviceChangeObserver&) =
      delete;

  // Registers for connections and disconnections on the main operation
  // queue; registrations already held are removed first.
  void Start();
  void Stop();

 private:
  struct Shared;
  static void Handle(const std::shared_ptr<Shared>& shared,
                     const NSNotification& notification,
                     int32_t state);

  std::shared_ptr<Shared> shared_;
  int64_t connected_token_ = 0;
  int64_t disconnected_token_ = 0;
};

class VideoDeviceChangeObserverFactory {
 public:
  explicit VideoDeviceChangeObserverFactory(const EngineContextRef& engine);
  virtual ~VideoDeviceChangeObserverFactory();
  virtual std::unique_ptr<VideoDeviceChangeObserver> Create(
      VideoDeviceChangeListener* listener);

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_VIDEO_DEVICE_CHANGE_OBSERVER_H_
