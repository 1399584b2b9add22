// The first node of a local stream's video input pipeline. It owns the
// stream's capture source (camera, screen or window, device sources; none
// for frames the application pushes), starts and stops it, receives its
// frames and capture events, turns the events into engine events, telemetry
// and capture session statistics, takes pushed frames and watches whether
// the application keeps pushing, and applies the capture settings of the
// server configuration.
//
// Configuration runs under the shared state's recursive mutex; frames only
// try it (a frame that meets a configuration call is dropped). Capture
// events are handed to the worker queue and run there while the node lives.
#ifndef ENGINE_VIDEO_SOURCE_VIDEO_SOURCE_NODE_H_
#define ENGINE_VIDEO_SOURCE_VIDEO_SOURCE_NODE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_timer.h"
#include "base/rtc/timestamp_aligner.h"
#include "engine/video_source/video_input_pipeline_state.h"
#include "engine/video_source/video_input_pipeline_stats.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/video/video_capture_source.h"
#include "room/shared_observer.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/video_config_keys.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "video/capture/camera/video_capture_source_factory.h"
#include "video/capture/desktop/screen_capture_params.h"

namespace vexo {

// A downstream frame sink of the node (the processor node). What the sink
// leaves in the owner is destroyed after the call.
class VideoFrameSink {
 public:
  virtual ~VideoFrameSink() = default;
  virtual void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) = 0;
};

// Hands the owner's frame to each of `sinks` (a snapshot is taken first, so
// a sink may change the list): every sink but the last gets a shallow copy,
// the last one the frame itself. A shallow copy leaves the metadata list
// behind; with `keep_metadata` every sink gets it, otherwise the last one's
// frame loses it too, so all sinks see the same frame. The owner then holds
// whatever the last sink left in it.
void DeliverFrameToSinks(const std::vector<VideoFrameSink*>& sinks,
                         std::unique_ptr<nbr::NBRVideoFrame>* owner,
                         bool keep_metadata);

// The room layer's view of the capture state: state 1 started, 2 stopped,
// 3 runtime error, 4 paused, 5 resumed; error as in the device records.
class VideoCaptureStateObserver {
 public:
  virtual ~VideoCaptureStateObserver() = default;
  virtual void OnCaptureStateChanged(int32_t state, int32_t error) = 0;
};

// Keys of the video server configuration read by the node.
enum VideoServerConfigKey : int32_t {
  kVideoConfigFaceAE = 0,
  kVideoConfigDynamicFps = 1,
  kVideoConfigCaptureBufferType = 11,
  kVideoConfigCamera2 = 14,
  kVideoConfigQZCamera = 16,
};

// The node's part of the pipeline's parameter record.
struct VideoSourceNodeConfig {
  std::shared_ptr<VideoInputPipelineState> state;
  int32_t source_kind = kVideoSourceCamera;
  int32_t width = 640;
  int32_t height = 360;
  int32_t fps = 15;
  std::optional<std::string> device_id;
  std::optional<int32_t> cam_id;
  std::optional<vexortc::ScreenCaptureSourceInfo> screen_source;
  std::optional<ScreenCaptureParams> screen_params;
  // Its address is the capability's context.
  std::shared_ptr<void> capture_context;
  int32_t camera_option = 0;
  std::shared_ptr<VideoCaptureSourceFactory> source_factory;
  std::shared_ptr<void> capture_helper;
};

// Traces one camera-control call: on destruction logs "VideoCaptureLog:"
// with the API name, parameter and elapsed time, and (unless skipped) writes
// an invoke-status telemetry record with the result.
class InvokeTracer {
 public:
  InvokeTracer(const EngineContextRef& engine,
               const char* api_name,
               std::string parameter,
               bool skip_report = false);
  ~InvokeTracer();
  InvokeTracer(const InvokeTracer&) = delete;
  InvokeTracer& operator=(const InvokeTracer&) = delete;
  void set_result(int32_t result) { result_ = result; }

 private:
  EngineContextRef engine_;
  int32_t result_ = 0;
  bool skip_report_;
  int64_t start_ms_;
  std::string api_name_;
  std::string parameter_;
};

// The geometry that maps a point of the local preview onto the camera frame.
struct ViewPointGeometry {
  int32_t view_width = 0;
  int32_t view_height = 0;
  int32_t target_width = 0;
  int32_t target_height = 0;
  int32_t rotation = 0;
  int32_t render_mode = 0;
  bool mirrored = false;
  int32_t frame_width = 0;
  int32_t frame_height = 0;
};

// Maps preview point (x, y) in 0..1 onto the frame: false when a size is
// missing or the point lies outside the picture.
bool MapViewPointToFrame(const ViewPointGeometry& geometry,
                         float x,
                         float y,
                         float* xp,
                         float* yp);

// The camera controls of a stream, run on the worker queue.
class CameraControlFace {
 public:
  virtual ~CameraControlFace() = default;
  virtual int32_t SetCameraZoomRatio(float ratio) = 0;
  virtual float GetCameraZoomMaxRatio() = 0;
  virtual bool IsCameraZoomSupported() = 0;
  virtual bool IsCameraTorchSupported() = 0;
  virtual int32_t SetCameraTorch(int32_t state) = 0;
  virtual bool IsCameraFocusPositionSupported() = 0;
  virtual int32_t SetCameraFocusPosition(float x, float y) = 0;
  virtual bool IsCameraExposurePositionSupported() = 0;
  virtual int32_t SetCameraExposurePosition(float x, float y) = 0;
  virtual int32_t SetCameraExposureCompensation(float value) = 0;
};

class VideoSourceNode : public CameraControlFace,
                        public NBRVideoSourceCallback,
                        public NBRVideoCaptureEventObserver,
                        public VpaasConfigObserver {
 public:
  VideoSourceNode(const EngineContextRef& engine,
                  const VideoSourceNodeConfig& config);
  ~VideoSourceNode() override;
  VideoSourceNode(const VideoSourceNode&) = delete;
  VideoSourceNode& operator=(const VideoSourceNode&) = delete;

  void AddSink(VideoFrameSink* sink);
  void RemoveSink(VideoFrameSink* sink);
  int32_t GetCaptureSourceType() const { return source_kind_.load(); }
  std::string GetDeviceId() const;
  int32_t IsStopped() const { return stopped_.load(); }
  std::shared_ptr<VideoCaptureSource> GetCaptureSource();
  void SetCaptureContext(std::shared_ptr<void> context);
  void SetCameraOption(int32_t option);
  int32_t EnableFollowGravity(bool enable);
  bool UpdateCaptureCapability(int32_t width,
                               int32_t height,
                               int32_t fps,
                               bool force);
  void SetCaptureConfig(const vexortc::ScreenCaptureSourceInfo& source,
                        const ScreenCaptureParams& params);
  void SetCaptureStateObserver(VideoCaptureStateObserver* observer);
  void SetRotationOverride(int32_t degrees);
  bool StartCapture();
  void StopCapture();
  void SetCaptureSource(int32_t kind, const std::string& device_id);
  void SelectCaptureDevice(int32_t kind, int32_t device_kind);
  bool SetExternalPush(bool on);
  void SetExternalPushTimeout(int32_t ms);
  bool PushVideoFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame);
  void OnVideoServerConfig(const nbr::NBRMessageFieldMap& config);

  // Camera-control face. Without a worker queue the values without a
  // source (-1, 1.0, false): a vanished queue is no success.
  int32_t SetCameraZoomRatio(float ratio) override;
  float GetCameraZoomMaxRatio() override;
  bool IsCameraZoomSupported() override;
  bool IsCameraTorchSupported() override;
  int32_t SetCameraTorch(int32_t state) override;
  bool IsCameraFocusPositionSupported() override;
  int32_t SetCameraFocusPosition(float x, float y) override;
  bool IsCameraExposurePositionSupported() override;
  int32_t SetCameraExposurePosition(float x, float y) override;
  int32_t SetCameraExposureCompensation(float value) override;
  // The preview geometry of now, read from the state and the last frame.
  ViewPointGeometry CurrentViewGeometry() const;

  // Frame sink face: the frame stays with the caller, each sink gets a
  // shallow copy.
  void on_frame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override;
  // Observer face.
  void on_capture_started() override;
  void on_capture_stopped() override;
  void on_capture_error(int32_t code,
                        int32_t sub_code,
                        const std::string& text) override;
  void on_capture_paused(int32_t reason) override;
  void on_capture_resumed() override;
  void on_capture_log(int32_t level,
                      const std::string& text,
                      bool report) override;
  // Server configuration face.
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override {
    OnVideoServerConfig(config);
  }

  // The size of the last frame taken by on_frame.
  int32_t last_frame_width() const { return last_frame_width_.load(); }
  int32_t last_frame_height() const { return last_frame_height_.load(); }
  int32_t permission_result() const { return permission_result_.load(); }
  int32_t last_error() const { return last_error_; }
  const std::string& device_name() const { return device_name_; }
  VideoInputPipelineStats& statistics() { return statistics_; }

  // The push watch check, run by the push timer each second.
  void CheckPushStall();
  // Seam for tests: the steady clock of the push watch.
  void SetSteadyClockForTesting(std::function<int64_t()> clock) {
    steady_clock_ = std::move(clock);
  }

 private:
  bool create_capture_source();
  bool start_capture();
  void stop_capture();
  void ReleaseSource();
  void SetStopped(int32_t stopped);
  void ReportDeviceState(int32_t device_type, int32_t state, int32_t error);
  void ReportDeviceError(int32_t code,
                         bool device_type_flag,
                         const std::string& device_id);
  void CheckCameraPermission();
  void NotePush();
  // on_frame's work; with `take` the last sink gets the frame itself
  // instead of a copy.
  void DeliverFrame(std::unique_ptr<nbr::NBRVideoFrame>* owner, bool take);
  void PublishPushState(bool push, int64_t elapse_ms);
  void PostToWorker(std::function<void()> task);
  void WriteCaptureLog(const std::string& text);
  int64_t SteadyMs() const;
  // Runs `body` on the worker queue and waits (inline on it); `fallback`
  // when the queue is gone or drops the call.
  template <typename T>
  T RunOnWorker(T fallback, std::function<T()> body);
  // The current source, read under the state mutex.
  std::shared_ptr<VideoCaptureSource> CurrentSource();
  void OnCaptureStartedOnWorker();
  void OnCaptureErrorOnWorker(int32_t code,
                              int32_t sub_code,
                              const std::string& text);

  SharedObserver self_;
  EngineContextRef engine_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::atomic<int32_t> source_kind_;
  int32_t target_width_;
  int32_t target_height_;
  int32_t target_fps_;
  std::optional<std::string> requested_device_id_;
  std::optional<int32_t> cam_id_;
  std::optional<vexortc::ScreenCaptureSourceInfo> screen_source_;
  std::optional<ScreenCaptureParams> screen_params_;
  std::shared_ptr<void> capture_context_;
  int32_t camera_option_;
  int32_t started_width_ = 0;
  int32_t started_height_ = 0;
  int32_t started_fps_ = 0;
  std::string device_id_;
  std::string device_name_;
  std::shared_ptr<VideoCaptureSourceFactory> source_factory_;
  std::shared_ptr<VideoCaptureSource> capture_source_;
  std::shared_ptr<void> capture_helper_;
  std::atomic<int32_t> permission_result_{-1};
  VideoInputPipelineStats statistics_;
  std::atomic<int32_t> stopped_{1};
  std::vector<VideoCaptureDeviceInfo> device_list_;
  bool invalid_timestamp_logged_ = false;
  int32_t last_error_ = 0;
  VideoCaptureStateObserver* capture_state_observer_ = nullptr;
  std::unique_ptr<rtc::TimestampAligner> timestamp_aligner_;
  int64_t last_format_log_us_ = 0;
  std::vector<VideoFrameSink*> sinks_;
  std::atomic<bool> external_push_{false};
  int32_t push_timer_interval_ms_ = 1000;
  std::atomic<int32_t> push_stall_threshold_ms_{5000};
  std::atomic<int64_t> last_push_ms_{0};
  RepeatingTimer push_timer_;
  // The server configuration arrives on the dispatcher's thread while
  // start_capture reads it on the worker queue: atomics.
  std::atomic<bool> qz_camera_{true};
  std::atomic<bool> face_ae_{true};
  std::atomic<int32_t> capture_buffer_type_{0};
  std::atomic<bool> camera2_{true};
  std::atomic<bool> dynamic_fps_enabled_{false};
  std::atomic<int32_t> min_dynamic_fps_{0};
  std::atomic<int32_t> last_frame_width_{1};
  std::atomic<int32_t> last_frame_height_{1};
  std::function<int64_t()> steady_clock_;
  bool registered_with_dispatcher_ = false;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_VIDEO_SOURCE_NODE_H_
