// The platform camera object: drives one camera through a capture session,
// checks the requested capability, picks the closest format and frame-rate
// range, wraps every delivered sample buffer into an NBRVideoFrame without
// copying pixels, and reports start, runtime errors and disconnection to the
// capture event observer. Created and driven by VideoCaptureObjC on the
// device's serial queue.
#ifndef VIDEO_CAPTURE_CAMERA_VIDEO_CAMERA_INTERNAL_OBJC_H_
#define VIDEO_CAPTURE_CAMERA_VIDEO_CAMERA_INTERNAL_OBJC_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/video/video_capture_source.h"
#include "video/capture/camera/av_foundation.h"

namespace vexo {

class TaskQueue;

// Side-data key of the capture timestamp ('vcap').
constexpr uint32_t kVideoCaptureTimestampKey = 1986224496;
// '420v', the pixel format the output asks for.
constexpr uint32_t kCameraPixelFormat420v = 875704438;
// Platform error code of a camera the application may not use.
constexpr int64_t kCameraNotAuthorizedError = -11852;

// One camera log line: text, engine, valid flag (a frame sink was set when
// the line was made) and severity (2 info, 3 warning, 4 error).
struct VideoCaptureLogLine {
  std::ostringstream text;
  EngineContextRef engine;
  bool valid = false;
  int32_t severity = 2;

  VideoCaptureLogLine(const EngineContextRef& engine_in,
                      bool valid_in,
                      int32_t severity_in)
      : engine(engine_in), valid(valid_in), severity(severity_in) {}
};

// Emits a finished line: telemetry when valid, then the engine log line.
void VideoCaptureLog(const VideoCaptureLogLine& line);

// A detected face: bounds in normalised device coordinates, media time.
struct AVMetadataFaceObject {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  CMTime time;
};

class VideoCameraInternalObjc
    : public AVCaptureVideoDataOutputSampleBufferDelegate,
      public std::enable_shared_from_this<VideoCameraInternalObjc> {
 public:
  using SystemLogSink = std::function<void(const std::string&)>;

  static std::shared_ptr<VideoCameraInternalObjc> init_with_dev_id(
      const std::string& dev_id,
      const std::shared_ptr<TaskQueue>& queue,
      const EngineContextRef& ctx);
  ~VideoCameraInternalObjc() override;

  void uninit_video_capture();
  void set_callback(NBRVideoSourceCallback* callback);
  void set_event_observer(NBRVideoCaptureEventObserver* observer);
  void start_with_cap(NBRVideoCaptureCapability capability);
  // Picks the format and frame-rate range; the device is locked.
  void config_capture_format();
  void stop();
  void stop_internal();
  // Posts the handling of `notification` to the device queue.
  void onNotification(const NSNotification& notification);
  // AVCaptureVideoDataOutputSampleBufferDelegate.
  void captureOutput(AVCaptureVideoDataOutput* output,
                     const CMSampleBuffer* sample_buffer) override;
  void captureOutputMetadata(const std::vector<AVMetadataFaceObject>& faces);
  bool updateExposurePointOfInterest(const AVPoint& point);
  void applyCamControls();
  int32_t set_camera_zoom_ratio(float ratio);
  float get_camera_zoom_max_ratio();
  bool is_camera_zoom_supported();
  bool is_camera_torch_supported();
  int32_t enable_camera_torch(bool enable);
  int32_t enable_follow_gravity(bool enable);
  int32_t get_ui_orientation();
  int32_t get_device_orientation();

  // Test seams: the system log of the face-exposure lines, the monotonic
  // millisecond clock, and the session for fault injection.
  void SetSystemLogSinkForTesting(SystemLogSink sink);
  void SetClockForTesting(std::function<int64_t()> now_ms);
  std::shared_ptr<AVCaptureSession> session_for_testing();
  bool running_for_testing();
  // The handling onNotification posts, run on the calling thread.
  void HandleNotificationForTesting(const NSNotification& notification) {
    HandleNotification(notification);
  }
  AVPoint last_ae_point_for_testing();

 private:
  VideoCameraInternalObjc(const std::string& dev_id,
                          const std::shared_ptr<TaskQueue>& queue,
                          const EngineContextRef& ctx);
  void HandleNotification(const NSNotification& notification);
  void ReportError(int32_t code, int32_t sub_code, const std::string& text);
  void Log(int32_t severity, const std::string& text);
  void SystemLog(const std::string& text);
  int64_t NowMs();

  NBRVideoCaptureCapability capability_;
  std::shared_ptr<AVCaptureSession> capture_session_;
  std::shared_ptr<AVCaptureDevice> capture_device_;
  std::shared_ptr<AVCaptureDeviceInput> capture_input_;
  std::shared_ptr<AVCaptureVideoDataOutput> capture_output_;
  NBRVideoSourceCallback* callback_ = nullptr;
  NBRVideoCaptureEventObserver* evt_observer_ = nullptr;
  std::string dev_id_;
  std::shared_ptr<TaskQueue> disp_queue_;
  bool running_ = false;
  bool destroying_ = false;
  EngineContextRef ctx_;
  std::recursive_mutex mutex_;
  CMTime last_AE_time_;
  int64_t last_FD_time_ = 0;
  AVPoint last_AE_pt_;
  SystemLogSink system_log_;
  std::function<int64_t()> now_ms_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_VIDEO_CAMERA_INTERNAL_OBJC_H_
