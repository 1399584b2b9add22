#include "video/capture/camera/video_device_change_observer.h"

#include "video/capture/camera/av_foundation.h"

namespace vexo {

// The listener as the handlers on the main queue see it: cleared by Stop
// and destruction under the mutex, so a handler already queued reports
// nothing afterwards.
struct VideoDeviceChangeObserver::Shared {
  std::mutex mutex;
  VideoDeviceChangeListener* listener = nullptr;
  bool active = false;
};

VideoDeviceChangeObserver::VideoDeviceChangeObserver(
    VideoDeviceChangeListener* listener)
    : shared_(std::make_shared<Shared>()) {
  shared_->listener = listener;
}

VideoDeviceChangeObserver::~VideoDeviceChangeObserver() {
  Stop();
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->listener = nullptr;
}

void VideoDeviceChangeObserver::Handle(const std::shared_ptr<Shared>& shared,
                                       const NSNotification& notification,
                                       int32_t state) {
  if (!notification.device)
    return;
  const std::string id = notification.device->uniqueID();
  std::lock_guard<std::mutex> lock(shared->mutex);
  if (!shared->active || !shared->listener)
    return;
  if (notification.device->mediaType() != AVMediaType::kVideo)
    return;
  shared->listener->OnVideoDeviceStateChanged(id, kVideoCaptureDeviceType,
                                              state);
}

void VideoDeviceChangeObserver::Start() {
  Stop();
  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
  std::shared_ptr<TaskQueue> main_queue = MainOperationQueue();
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->active = true;
  }
  connected_token_ = center.addObserverForName(
      kAVCaptureDeviceWasConnectedNotification, nullptr, main_queue,
      [shared](const NSNotification& notification) {
        Handle(shared, notification, kVideoDeviceStateAdded);
      });
  disconnected_token_ = center.addObserverForName(
      kAVCaptureDeviceWasDisconnectedNotification, nullptr, main_queue,
      [shared](const NSNotification& notification) {
        Handle(shared, notification, kVideoDeviceStateRemoved);
      });
}

void VideoDeviceChangeObserver::Stop() {
  NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
  if (connected_token_) {
    center.removeObserverToken(connected_token_);
    connected_token_ = 0;
  }
  if (disconnected_token_) {
    center.removeObserverToken(disconnected_token_);
    disconnected_token_ = 0;
  }
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->active = false;
}

VideoDeviceChangeObserverFactory::VideoDeviceChangeObserverFactory(
    const EngineContextRef& engine)
    : engine_(engine) {}

VideoDeviceChangeObserverFactory::~VideoDeviceChangeObserverFactory() = default;

std::unique_ptr<VideoDeviceChangeObserver>
VideoDeviceChangeObserverFactory::Create(VideoDeviceChangeListener* listener) {
  return std::make_unique<VideoDeviceChangeObserver>(listener);
}

}  // namespace vexo
