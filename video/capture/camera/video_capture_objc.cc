#include "video/capture/camera/video_capture_objc.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {

namespace video_capture_objc_internal {

struct DeviceQueues {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<TaskQueue>> queues;
};
DeviceQueues& Queues() {
  static DeviceQueues* queues = new DeviceQueues();
  return *queues;
}

}  // namespace video_capture_objc_internal

std::shared_ptr<TaskQueue> VideoCaptureObjC::DeviceQueue(
    const std::string& dev_id) {
  auto& registry = video_capture_objc_internal::Queues();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::shared_ptr<TaskQueue>& queue = registry.queues[dev_id];
  if (!queue) {
    queue = std::make_shared<TaskQueue>(-1, "VideoCaptureObjC");
    queue->Start();
  }
  return queue;
}

VideoCaptureObjC::VideoCaptureObjC(const EngineContextRef& engine,
                                   const std::string& dev_id)
    : engine_(engine), queue_(DeviceQueue(dev_id)) {
  camera_ = VideoCameraInternalObjc::init_with_dev_id(dev_id, queue_, engine_);
}

VideoCaptureObjC::~VideoCaptureObjC() = default;

template <typename Result, typename Fn>
Result VideoCaptureObjC::RunSync(Result fallback, Fn fn) {
  Result result = fallback;
  queue_->PostTaskAndWait(VEXO_FROM_HERE, [&] { result = fn(); });
  return result;
}

int VideoCaptureObjC::register_source_callback(
    NBRVideoSourceCallback* callback) {
  std::shared_ptr<VideoCameraInternalObjc> camera = camera_;
  queue_->PostTask(VEXO_FROM_HERE,
                   [camera, callback] { camera->set_callback(callback); });
  return 0;
}

int VideoCaptureObjC::deregister_source_callback(
    NBRVideoSourceCallback* /*callback*/) {
  std::shared_ptr<VideoCameraInternalObjc> camera = camera_;
  queue_->PostTask(VEXO_FROM_HERE, [camera] { camera->set_callback(nullptr); });
  return 0;
}

int VideoCaptureObjC::init(void* /*context*/) {
  return 0;
}

int VideoCaptureObjC::start(const NBRVideoCaptureCapability* capability) {
  NBRVideoCaptureCapability copy;
  if (capability)
    copy = *capability;
  std::shared_ptr<VideoCameraInternalObjc> camera = camera_;
  queue_->PostTaskAndWait(VEXO_FROM_HERE,
                          [camera, copy] { camera->start_with_cap(copy); });
  return 0;
}

int VideoCaptureObjC::stop() {
  // Detached here, under the camera's lock, so nothing reaches the node once
  // stop returns.
  camera_->set_callback(nullptr);
  camera_->set_event_observer(nullptr);
  std::shared_ptr<VideoCameraInternalObjc> camera = camera_;
  queue_->PostTask(VEXO_FROM_HERE, [camera] { camera->stop(); });
  return 0;
}

int VideoCaptureObjC::uninit() {
  camera_->uninit_video_capture();
  return 0;
}

int VideoCaptureObjC::set_event_observer(
    NBRVideoCaptureEventObserver* observer) {
  std::shared_ptr<VideoCameraInternalObjc> camera = camera_;
  queue_->PostTask(VEXO_FROM_HERE, [camera, observer] {
    camera->set_event_observer(observer);
  });
  return 0;
}

int VideoCaptureObjC::get_ui_orientation() {
  return camera_->get_ui_orientation();
}

int VideoCaptureObjC::get_device_orientation() {
  return camera_->get_device_orientation();
}

int VideoCaptureObjC::set_camera_zoom_ratio(float ratio) {
  return RunSync<int>(-1,
                      [&] { return camera_->set_camera_zoom_ratio(ratio); });
}

float VideoCaptureObjC::get_camera_zoom_max_ratio() {
  return RunSync<float>(1.0f,
                        [&] { return camera_->get_camera_zoom_max_ratio(); });
}

bool VideoCaptureObjC::is_camera_zoom_supported() {
  return RunSync<bool>(false,
                       [&] { return camera_->is_camera_zoom_supported(); });
}

bool VideoCaptureObjC::is_camera_torch_supported() {
  return RunSync<bool>(false,
                       [&] { return camera_->is_camera_torch_supported(); });
}

int VideoCaptureObjC::enable_camera_torch(bool enable) {
  return RunSync<int>(-1, [&] { return camera_->enable_camera_torch(enable); });
}

int VideoCaptureObjC::enable_follow_gravity(bool enable) {
  return RunSync<int>(-1,
                      [&] { return camera_->enable_follow_gravity(enable); });
}

}  // namespace vexo
