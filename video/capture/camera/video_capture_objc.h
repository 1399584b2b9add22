// The capture source of one camera: carries the capture-source interface
// onto VideoCameraInternalObjc, running the camera's work on the serial
// queue that belongs to the device id ("VideoCaptureObjC", shared by every
// source of that device for the life of the process).
#ifndef VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_OBJC_H_
#define VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_OBJC_H_

#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/video/video_capture_source.h"
#include "video/capture/camera/video_camera_internal_objc.h"

namespace vexo {

class TaskQueue;

class VideoCaptureObjC : public VideoCaptureSource {
 public:
  VideoCaptureObjC(const EngineContextRef& engine, const std::string& dev_id);
  ~VideoCaptureObjC() override;

  // The serial queue of `dev_id`, made on first use.
  static std::shared_ptr<TaskQueue> DeviceQueue(const std::string& dev_id);

  int register_source_callback(NBRVideoSourceCallback* callback) override;
  int deregister_source_callback(NBRVideoSourceCallback* callback) override;
  int is_screen() override { return 0; }
  int init(void* context) override;
  int start(const NBRVideoCaptureCapability* capability) override;
  int stop() override;
  int uninit() override;
  int set_event_observer(NBRVideoCaptureEventObserver* observer) override;
  int get_ui_orientation() override;
  int get_device_orientation() override;
  int set_camera_zoom_ratio(float ratio) override;
  float get_camera_zoom_max_ratio() override;
  bool is_camera_zoom_supported() override;
  bool is_camera_torch_supported() override;
  int enable_camera_torch(bool enable) override;
  int enable_follow_gravity(bool enable) override;

  const std::shared_ptr<VideoCameraInternalObjc>& camera() const {
    return camera_;
  }
  const std::shared_ptr<TaskQueue>& queue() const { return queue_; }

 private:
  template <typename Result, typename Fn>
  Result RunSync(Result fallback, Fn fn);

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> queue_;
  std::shared_ptr<VideoCameraInternalObjc> camera_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_VIDEO_CAPTURE_OBJC_H_
