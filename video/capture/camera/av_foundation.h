// Simulated cameras standing in for the platform's camera framework
// (AVFoundation, CoreMedia and the notification centre). Devices are added
// and unplugged by tests; a running session plays a moving test pattern as
// '420v' (NV12) pixel buffers, paced by the device's active frame duration
// on a simulated clock that tests advance. Faults (refused inputs and
// outputs, lock failures, runtime errors) are injected per device or
// process-wide. Only the subset of calls the camera code uses is offered.
#ifndef VIDEO_CAPTURE_CAMERA_AV_FOUNDATION_H_
#define VIDEO_CAPTURE_CAMERA_AV_FOUNDATION_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/main_operation_queue.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace vexo {

class TaskQueue;

struct CMTime {
  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;
  int64_t epoch = 0;
};
constexpr uint32_t kCMTimeFlags_Valid = 1;
CMTime CMTimeMake(int64_t value, int32_t timescale);
// value / timescale; 0 for a time without a timescale.
double CMTimeGetSeconds(const CMTime& time);
CMTime CMTimeSubtract(const CMTime& a, const CMTime& b);

struct AVFrameRateRange {
  double minFrameRate = 0;
  double maxFrameRate = 0;
  CMTime minFrameDuration;
  CMTime maxFrameDuration;
};
// A range whose durations are 1/max_fps and 1/min_fps.
AVFrameRateRange MakeAVFrameRateRange(double min_fps, double max_fps);

struct AVCaptureDeviceFormat {
  int32_t width = 0;
  int32_t height = 0;
  nbr::OSType media_subtype = 0;
  std::vector<AVFrameRateRange> videoSupportedFrameRateRanges;
};

struct NSError {
  int64_t code = 0;
  std::string localizedDescription;
  // Empty when the error carries no failure reason.
  std::string localizedFailureReason;
};

enum class AVMediaType { kVideo, kAudio };

struct AVPoint {
  double x = 0.5;
  double y = 0.5;
};
constexpr int32_t kAVCaptureExposureModeContinuousAutoExposure = 2;

// One simulated device. Thread-safe.
class AVCaptureDevice {
 public:
  AVCaptureDevice(std::string unique_id,
                  std::string localized_name,
                  std::string model_id,
                  AVMediaType media_type,
                  std::vector<AVCaptureDeviceFormat> formats);

  const std::string& uniqueID() const { return unique_id_; }
  const std::string& localizedName() const { return localized_name_; }
  const std::string& modelID() const { return model_id_; }
  // The media type of the active format.
  AVMediaType mediaType() const { return media_type_; }
  const std::vector<AVCaptureDeviceFormat>& formats() const { return formats_; }

  // Index of the active format; -1 before one was chosen.
  int activeFormatIndex() const;
  std::optional<AVCaptureDeviceFormat> activeFormat() const;
  void setActiveFormat(int index);

  // Fails with the injected error while one is set.
  bool lockForConfiguration(NSError* error);
  void unlockForConfiguration();
  bool isLockedForConfiguration() const;

  void setActiveVideoMinFrameDuration(const CMTime& duration);
  void setActiveVideoMaxFrameDuration(const CMTime& duration);
  CMTime activeVideoMinFrameDuration() const;
  CMTime activeVideoMaxFrameDuration() const;

  bool isExposurePointOfInterestSupported() const;
  void setExposurePointOfInterest(const AVPoint& point);
  AVPoint exposurePointOfInterest() const;
  void setExposureMode(int32_t mode);
  int32_t exposureMode() const;
  bool isTorchAvailable() const;

  // Fault and feature injection.
  void SetLockFailureForTesting(std::optional<NSError> error);
  void SetInputFailureForTesting(std::optional<NSError> error);
  std::optional<NSError> input_failure() const;
  void SetTorchAvailableForTesting(bool available);
  void SetExposurePointSupportedForTesting(bool supported);

 private:
  const std::string unique_id_;
  const std::string localized_name_;
  const std::string model_id_;
  const AVMediaType media_type_;
  const std::vector<AVCaptureDeviceFormat> formats_;

  mutable std::mutex mutex_;
  int active_format_ = -1;
  int lock_count_ = 0;
  CMTime min_frame_duration_;
  CMTime max_frame_duration_;
  AVPoint exposure_point_;
  int32_t exposure_mode_ = 0;
  bool torch_available_ = false;
  bool exposure_point_supported_ = true;
  std::optional<NSError> lock_failure_;
  std::optional<NSError> input_failure_;
};

// The platform's device list, in the order devices were plugged in.
std::vector<std::shared_ptr<AVCaptureDevice>>
AVCaptureDeviceDevicesWithMediaType(AVMediaType media_type);
// Adds a device and posts AVCaptureDeviceWasConnectedNotification.
void AVCaptureDevicePlugIn(const std::shared_ptr<AVCaptureDevice>& device);
// Removes a device and posts AVCaptureDeviceWasDisconnectedNotification.
void AVCaptureDeviceUnplug(const std::string& unique_id);
// Removes every device without notifications; for tests.
void AVCaptureDeviceRemoveAllForTesting();

// Notification names.
extern const char kAVCaptureSessionRuntimeErrorNotification[];
extern const char kAVCaptureSessionDidStartRunningNotification[];
extern const char kAVCaptureDeviceWasConnectedNotification[];
extern const char kAVCaptureDeviceWasDisconnectedNotification[];

struct NSNotification {
  std::string name;
  // The sender: a session or a device.
  const void* object = nullptr;
  std::shared_ptr<AVCaptureDevice> device;
  // AVCaptureSessionErrorKey of the user info.
  std::optional<NSError> error;
};

// The process-wide notification centre. Handlers of `addObserver` run on
// the posting thread; those of `addObserverForName` on the given queue.
class NSNotificationCenter {
 public:
  using Handler = std::function<void(const NSNotification&)>;

  static NSNotificationCenter& defaultCenter();

  // `object` null matches any sender. Answers a registration token.
  int64_t addObserver(const void* observer,
                      Handler handler,
                      const std::string& name,
                      const void* object);
  int64_t addObserverForName(const std::string& name,
                             const void* object,
                             const std::shared_ptr<TaskQueue>& queue,
                             Handler handler);
  // Removes every registration of `observer`.
  void removeObserver(const void* observer);
  void removeObserverToken(int64_t token);
  void postNotification(const NSNotification& notification);
  size_t ObserverCountForTesting();

 private:
  struct Registration {
    int64_t token;
    const void* observer;
    std::string name;
    const void* object;
    std::weak_ptr<TaskQueue> queue;
    bool has_queue;
    std::shared_ptr<Handler> handler;
  };
  std::mutex mutex_;
  int64_t next_token_ = 1;
  std::vector<Registration> registrations_;
};

class AVCaptureDeviceInput {
 public:
  // Null with `*error` filled when the device refuses (injected failure).
  static std::shared_ptr<AVCaptureDeviceInput> deviceInputWithDevice(
      const std::shared_ptr<AVCaptureDevice>& device,
      NSError* error);
  const std::shared_ptr<AVCaptureDevice>& device() const { return device_; }

  explicit AVCaptureDeviceInput(std::shared_ptr<AVCaptureDevice> device)
      : device_(std::move(device)) {}

 private:
  std::shared_ptr<AVCaptureDevice> device_;
};

// A delivered sample: a retained pixel buffer and its presentation time.
class CMSampleBuffer {
 public:
  CMSampleBuffer(nbr::CVPixelBufferRef image, CMTime pts);
  ~CMSampleBuffer();
  CMSampleBuffer(const CMSampleBuffer&) = delete;
  CMSampleBuffer& operator=(const CMSampleBuffer&) = delete;
  nbr::CVPixelBufferRef image_buffer() const { return image_; }
  const CMTime& presentation_time() const { return pts_; }

 private:
  nbr::CVPixelBufferRef image_;
  CMTime pts_;
};
nbr::CVPixelBufferRef CMSampleBufferGetImageBuffer(
    const CMSampleBuffer* buffer);
CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBuffer* buffer);

// The NV12 test pattern of frame `index`: luma (x + 2y + 3 * index) & 255,
// Cb (2x + index) & 255, Cr (2y + index) & 255 at chroma position (x, y).
void FillNV12TestPattern(nbr::CVPixelBufferRef buffer, int64_t index);

class AVCaptureVideoDataOutput;

class AVCaptureVideoDataOutputSampleBufferDelegate {
 public:
  virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
  virtual void captureOutput(AVCaptureVideoDataOutput* output,
                             const CMSampleBuffer* sample_buffer) = 0;
};

struct AVVideoSettings {
  nbr::OSType pixel_format = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string scaling_mode;
};
extern const char kAVVideoScalingModeResizeAspectFill[];

class AVCaptureVideoDataOutput {
 public:
  void setVideoSettings(const AVVideoSettings& settings);
  AVVideoSettings videoSettings() const;
  // A null delegate detaches; the delegate is called on `queue`.
  void setSampleBufferDelegate(
      const std::shared_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>&
          delegate,
      const std::shared_ptr<TaskQueue>& queue);
  // Posts one sample to the delegate's queue; false without a delegate.
  bool Deliver(const std::shared_ptr<CMSampleBuffer>& sample);

 private:
  mutable std::mutex mutex_;
  AVVideoSettings settings_;
  std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate> delegate_;
  std::weak_ptr<TaskQueue> queue_;
};

// Process-wide faults of sessions made by the code under test.
struct AVCaptureSessionFaults {
  bool refuse_input = false;
  bool refuse_output = false;
};
void SetAVCaptureSessionFaultsForTesting(const AVCaptureSessionFaults& faults);

class AVCaptureScreenInput;

class AVCaptureSession : public std::enable_shared_from_this<AVCaptureSession> {
 public:
  static std::shared_ptr<AVCaptureSession> Create();
  ~AVCaptureSession();

  bool canAddInput(const std::shared_ptr<AVCaptureDeviceInput>& input) const;
  void addInput(const std::shared_ptr<AVCaptureDeviceInput>& input);
  void removeInput(const std::shared_ptr<AVCaptureDeviceInput>& input);
  bool canAddOutput(
      const std::shared_ptr<AVCaptureVideoDataOutput>& output) const;
  void addOutput(const std::shared_ptr<AVCaptureVideoDataOutput>& output);
  void removeOutput(const std::shared_ptr<AVCaptureVideoDataOutput>& output);
  // A display as the input (the screen-input capturer's session). A running
  // session starts delivering from a screen input as soon as it is added.
  bool canAddInput(const std::shared_ptr<AVCaptureScreenInput>& input) const;
  void addInput(const std::shared_ptr<AVCaptureScreenInput>& input);
  void removeInput(const std::shared_ptr<AVCaptureScreenInput>& input);
  std::shared_ptr<AVCaptureScreenInput> screenInput() const;
  bool hasInputs() const;
  // The video data output, or null.
  std::shared_ptr<AVCaptureVideoDataOutput> firstOutput() const;
  // Input changes take effect as they are made; the pair only brackets them.
  void beginConfiguration() {}
  void commitConfiguration() {}
  // Starts delivery (paced on the simulated clock) and posts
  // AVCaptureSessionDidStartRunningNotification.
  void startRunning();
  void stopRunning();
  bool isRunning() const;

  // Posts AVCaptureSessionRuntimeErrorNotification with `error`.
  void PostRuntimeErrorForTesting(const NSError& error);
  // Produces the samples due at `now_ns` of the simulated clock.
  void PumpAt(int64_t now_ns);

 private:
  AVCaptureSession() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<AVCaptureDeviceInput> input_;
  std::shared_ptr<AVCaptureScreenInput> screen_input_;
  std::shared_ptr<AVCaptureVideoDataOutput> output_;
  bool running_ = false;
  int64_t next_due_ns_ = 0;
  int64_t frame_index_ = 0;
};

// The simulated clock that paces running sessions. Advancing it produces
// every sample due up to the new time, in order.
class SimulatedCameraClock {
 public:
  static int64_t NowNs();
  static void AdvanceNs(int64_t delta_ns);
  // Every session made since the last reset, still alive.
  static std::vector<std::shared_ptr<AVCaptureSession>> LiveSessions();
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_AV_FOUNDATION_H_
