// The interface between capture sources and the video source node: the
// capability a source starts with, the frame sink and capture event observer
// a source reports to, and the capture-source interface every source
// implements (camera, synthetic source, screen capture driver).
#ifndef VIDEO_CAPTURE_VIDEO_CAPTURE_SOURCE_H_
#define VIDEO_CAPTURE_VIDEO_CAPTURE_SOURCE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "media_engine/nbr_video_frame.h"

namespace vexo {

// Capture failure codes reported through on_capture_error.
enum VideoCaptureErrorCode : int32_t {
  kVideoCapturePermissionDenied = -1000,
  kVideoCaptureDeviceBusy = -1001,
  kVideoCaptureCapabilityUnsupported = -1002,
  kVideoCaptureDeviceNotFound = -1003,
  kVideoCaptureDeviceDisconnected = -1004,
  kVideoCaptureFailure = -1005,
};
// Sub code of a failure without a platform error code.
constexpr int32_t kVideoCaptureNoSubCode = 32767;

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

// The frame sink: takes the frame out of `*frame` or leaves it there, in
// which case the source destroys it.
class NBRVideoSourceCallback {
 public:
  virtual ~NBRVideoSourceCallback() = default;
  virtual void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) = 0;
};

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

// A capture source. Operations a source does not carry answer the defaults
// below.
class VideoCaptureSource {
 public:
  virtual int register_source_callback(NBRVideoSourceCallback* callback) = 0;
  virtual int deregister_source_callback(NBRVideoSourceCallback* callback) = 0;
  virtual int is_screen() { return 0; }
  virtual int init(void* /*context*/) { return 0; }
  virtual int start(const NBRVideoCaptureCapability* capability) = 0;
  virtual int stop() = 0;
  virtual int uninit() = 0;
  virtual int reserved_query_1() { return 0; }
  virtual int set_event_observer(NBRVideoCaptureEventObserver* observer) = 0;
  virtual int reserved_query_2() { return 0; }
  virtual int get_ui_orientation() { return 0; }
  virtual int get_device_orientation() { return 0; }
  virtual ~VideoCaptureSource() = default;
  virtual int set_camera_zoom_ratio(float /*ratio*/) { return -1; }
  virtual float get_camera_zoom_max_ratio() { return 1.0f; }
  virtual bool is_camera_zoom_supported() { return false; }
  virtual bool is_camera_torch_supported() { return false; }
  virtual int enable_camera_torch(bool /*enable*/) { return -1; }
  virtual int enable_follow_gravity(bool /*enable*/) { return -1; }
  virtual bool is_camera_focus_position_supported() { return false; }
  virtual bool is_camera_exposure_position_supported() { return false; }
  virtual int set_camera_focus_position(float /*x*/, float /*y*/) { return -1; }
  virtual int set_camera_exposure_position(float /*x*/, float /*y*/) {
    return -1;
  }
  virtual int set_camera_exposure_compensation(float /*value*/) { return -1; }
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_VIDEO_CAPTURE_SOURCE_H_
