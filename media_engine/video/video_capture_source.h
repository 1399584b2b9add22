// The interfaces between the video source node and the capture sources: the
// capability a source starts with, the frame sink and the capture event
// observer through which a source reports to the node, and the capture
// source itself. Every source (camera, synthetic source, screen driver)
// implements VideoCaptureSource; the defaults are what a source answers for
// an operation it does not support.
#ifndef MEDIA_ENGINE_VIDEO_VIDEO_CAPTURE_SOURCE_H_
#define MEDIA_ENGINE_VIDEO_VIDEO_CAPTURE_SOURCE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "media_engine/video_frame/nbr_video_frame.h"

namespace vexo {

// Error codes that sources report through on_capture_error.
enum VideoCaptureErrorCode : int32_t {
  kVideoCaptureErrorPermissionDenied = -1000,
  kVideoCaptureErrorDeviceBusy = -1001,
  kVideoCaptureErrorNotSupported = -1002,
  kVideoCaptureErrorDeviceNotFound = -1003,
  kVideoCaptureErrorDeviceGone = -1004,
  kVideoCaptureErrorOther = -1005,
};
// Sub code when the platform gave no error number.
constexpr int32_t kVideoCaptureNoPlatformCode = 32767;

// What a source is asked to deliver. The node zeroes the whole record
// before filling it.
struct NBRVideoCaptureCapability {
  int32_t width = 0;
  int32_t height = 0;
  int32_t max_fps = 0;
  int32_t cam_id = 0;
  int32_t capture_buffer_type = 0;
  uint32_t format = 0;
  bool interlaced = false;
  uint32_t rotate = 0;
  void* context = nullptr;
  bool enable_face_ae = false;
  bool enable_camera2 = false;
  bool enable_dynamic_fps = false;
  int32_t min_dynamic_fps = 0;
};

// The frame sink of a source. The sink may take the frame out of the owner;
// what it leaves there the source destroys.
class NBRVideoSourceCallback {
 public:
  virtual ~NBRVideoSourceCallback() = default;
  virtual void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) = 0;
};

// Capture events of a source; may be called on any thread.
class NBRVideoCaptureEventObserver {
 public:
  virtual ~NBRVideoCaptureEventObserver() = default;
  virtual void on_capture_started() = 0;
  virtual void on_capture_stopped() = 0;
  virtual void on_capture_error(int32_t code,
                                int32_t sub_code,
                                const std::string& text) = 0;
  virtual void on_capture_paused(int32_t reason) = 0;
  virtual void on_capture_resumed() = 0;
  virtual void on_capture_log(int32_t level,
                              const std::string& text,
                              bool report) = 0;
};

// A capture source. Int results are 0 for success. Owned by the node through
// a shared pointer.
class VideoCaptureSource {
 public:
  virtual int register_source_callback(NBRVideoSourceCallback* sink) = 0;
  virtual int deregister_source_callback(NBRVideoSourceCallback* sink) = 0;
  virtual int is_screen() { return 0; }
  virtual int init(void* context) {
    (void)context;
    return 0;
  }
  virtual int start(const NBRVideoCaptureCapability* capability) = 0;
  virtual int stop() = 0;
  virtual int uninit() = 0;
  // Keeps its place in the operation order; never called.
  virtual int reserved_query_a() { return 0; }
  virtual int set_event_observer(NBRVideoCaptureEventObserver* observer) = 0;
  // Keeps its place in the operation order; never called.
  virtual int reserved_query_b() { return 0; }
  virtual int get_ui_orientation() { return 0; }
  virtual int get_device_orientation() { return 0; }
  virtual ~VideoCaptureSource() = default;

  // Camera controls; sources without them answer the defaults.
  virtual int set_camera_zoom_ratio(float ratio) {
    (void)ratio;
    return -1;
  }
  virtual float get_camera_zoom_max_ratio() { return 1.0f; }
  virtual bool is_camera_zoom_supported() { return false; }
  virtual bool is_camera_torch_supported() { return false; }
  virtual int enable_camera_torch(bool on) {
    (void)on;
    return -1;
  }
  virtual int enable_follow_gravity(bool on) {
    (void)on;
    return -1;
  }
  virtual bool is_camera_focus_position_supported() { return false; }
  virtual bool is_camera_exposure_position_supported() { return false; }
  virtual int set_camera_focus_position(float x, float y) {
    (void)x;
    (void)y;
    return -1;
  }
  virtual int set_camera_exposure_position(float x, float y) {
    (void)x;
    (void)y;
    return -1;
  }
  virtual int set_camera_exposure_compensation(float value) {
    (void)value;
    return -1;
  }
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_VIDEO_VIDEO_CAPTURE_SOURCE_H_
